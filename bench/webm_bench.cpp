// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the WebM profile against the MP4 profile at their default settings: the time each
// takes for the same section (target: WebM within 3x the MP4 time), the quality of each clip as
// PSNR against the source, and the clips' sizes.
// The sources: 640x360 at 30 frames a second, one of FFmpeg's test pictures and a zoom into the
// Mandelbrot set (fine detail that changes in every frame), each stored losslessly in 4:2:0 as
// cameras and phones record.
// Usage: webm_bench [seconds-of-section (default 10) [rounds (default 1)]]. Needs build/Brindle
// and ffmpeg.
#include "app/AppPaths.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

// The average PSNR of a clip's video against the source's first `seconds`, in dB; -1 when
// FFmpeg could not tell.
double Psnr(const QString& clip, const QString& source, double seconds)
{
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-hide_banner", "-i", clip, "-t", QString::number(seconds), "-i",
                       source, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    if (!p.waitForFinished(-1)) {
        return -1;
    }
    const QString text = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("average:([0-9.]+|inf)")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const double length = argc > 1 ? QString(argv[1]).toDouble() : 10.0;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 1;
    const AppPaths paths(QStringLiteral(BRINDLE_APPDIR));
    QTemporaryDir dir;
    const QString d = QString::number(length);
    const struct
    {
        const char* name;
        QString lavfi;
    } contents[] = {
        {"test picture", "testsrc2=size=640x360:rate=30:duration=" + d},
        {"mandelbrot zoom", "mandelbrot=size=640x360:rate=30,trim=duration=" + d},
    };
    std::printf("section: %.0f s of 640x360 at 30 frames/s, default settings, best of %d\n", length,
                rounds);
    std::printf("%-16s %-6s %9s %9s %10s %10s\n", "source", "clip", "time (s)", "x MP4",
                "PSNR (dB)", "size (kB)");
    for (const auto& content : contents) {
        const QString source = dir.filePath(QStringLiteral("source-%1.mkv").arg(content.name[0]));
        std::fprintf(stderr, "making the %s...\n", content.name);
        if (!Run("ffmpeg", {"-v",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            content.lavfi,
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=duration=" + d,
                            "-c:v",
                            "libx264",
                            "-preset",
                            "veryfast",
                            "-qp",
                            "0",
                            "-pix_fmt",
                            "yuv420p",
                            "-c:a",
                            "flac",
                            "-shortest",
                            source})) {
            return 1;
        }
        double mp4 = 0;
        for (const char* profile : {"MP4 (H.264 + AAC)", "WebM (VP9 + Opus)"}) {
            const QString out = dir.filePath(QStringLiteral("%1-%2")
                                                 .arg(content.name[0])
                                                 .arg(QString::fromLatin1(profile).left(4)));
            QDir().mkpath(out);
            double best = 1e9;
            for (int round = 0; round < rounds; ++round) {
                best = std::min(best, Seconds([&] {
                                    return Run(paths.AppDir() + "brindle-split",
                                               {"-p", profile, "-s", "0", "-e", d, "-o", out,
                                                "--overwrite", "-q", source});
                                }));
            }
            const QFileInfoList clips = QDir(out).entryInfoList(QDir::Files);
            if (clips.isEmpty()) {
                return 1;
            }
            const QString clip = clips.first().absoluteFilePath();
            if (mp4 == 0) {
                mp4 = best;
            }
            std::printf("%-16s %-6s %9.2f %9.2f %10.2f %10.0f\n", content.name,
                        qPrintable(clips.first().suffix()), best, best / mp4,
                        Psnr(clip, source, length), double(clips.first().size()) / 1024);
        }
    }
    std::printf("target: WebM within 3x the MP4 time\n");
    return 0;
}
