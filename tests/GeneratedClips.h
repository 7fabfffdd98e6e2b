// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg inputs that generated clips are made of, for the tests and the benchmarks alike:
// a moving test picture and a steady tone from FFmpeg's lavfi sources.
#pragma once

#include <QString>
#include <QStringList>

namespace GeneratedClips {

// "-f lavfi -i testsrc2=...": the test picture at a size ("320x240"), a rate and a length.
inline QStringList PictureInput(const QString& size, double rate, double seconds)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3")
                .arg(size)
                .arg(QString::number(rate))
                .arg(QString::number(seconds))};
}

// "-f lavfi -i sine=...": a tone of a frequency at 44.1 kHz for a length.
inline QStringList ToneInput(double seconds, int frequency = 440)
{
    return {"-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                .arg(frequency)
                .arg(QString::number(seconds))};
}

// The command line of ffmpeg that writes a clip of picture and tone: quiet, replacing what is
// at path, the output options (codecs) before the path, and cut to the shorter stream.
inline QStringList ClipCommand(const QString& path, double seconds, const QStringList& outputArgs,
                               const QString& size = QStringLiteral("320x240"), double rate = 30)
{
    return QStringList{"-v", "error", "-y"} + PictureInput(size, rate, seconds) +
           ToneInput(seconds) + outputArgs + QStringList{"-shortest", path};
}

} // namespace GeneratedClips
