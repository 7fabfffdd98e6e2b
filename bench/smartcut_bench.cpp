// SPDX-License-Identifier: GPL-3.0-or-later
// Measures a lossless split (frames re-encoded only between the marks and their key frames)
// against:
//  (a) FFmpeg's one-pass segment muxer copying the same source (-c copy -f segment), the floor
//      of any stream copy,
//  (c) the same sections as separate "ffmpeg -ss START -i SOURCE -t LENGTH -c copy" runs
//      (target: with marks on key frames, the lossless split takes at most 1.2 times these), and
//  (b) re-encoding the same sections with the MP4 profile (target: with marks inside groups of
//      pictures, the lossless split takes at most 0.1 of this).
// The source: H.264 with B-frames and a key frame every 10 s, AAC sound, 640x360.
// Usage: smartcut_bench [seconds-of-source (default 600) [sections (default 10) [rounds
// (default 1)]]]. Needs build/Brindle and ffmpeg.
#include "base/AppPaths.h"
#include "bench/BenchSupport.h"
#include "tests/GeneratedClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const double length = argc > 1 ? QString(argv[1]).toDouble() : 600.0;
    const int sections = argc > 2 ? QString(argv[2]).toInt() : 10;
    const int rounds = argc > 3 ? QString(argv[3]).toInt() : 1;
    const AppPaths paths(QStringLiteral(BRINDLE_APPDIR));
    QTemporaryDir dir;
    const QString source = dir.filePath("source.mp4");
    std::fprintf(stderr, "making the source...\n");
    if (!Run("ffmpeg", GeneratedClips::ClipCommand(source, length,
                                                   {"-c:v", "libx264", "-preset", "veryfast", "-g",
                                                    "300", "-keyint_min", "300", "-sc_threshold",
                                                    "0", "-bf", "3", "-c:a", "aac"},
                                                   "640x360"))) {
        return 1;
    }
    for (const char* sub : {"a", "b", "c", "d", "e"}) {
        QDir(dir.path()).mkdir(sub);
    }
    const QString end = QStringLiteral("0:0:%1").arg(length);
    auto split = [&](const QString& profile, const QString& out, const QString& from,
                     const QString& to) {
        return Run(paths.AppDir() + "brindle-split",
                   {"-p", profile, "-n", QString::number(sections), "-s", from, "-e", to, "-o",
                    dir.filePath(out), "--overwrite", "-q", source});
    };
    // Marks 3 s inside both ends: no section boundary falls on a key frame, so every section
    // re-encodes a head and a tail.
    const QString offStart = QStringLiteral("0:0:3");
    const QString offEnd = QStringLiteral("0:0:%1").arg(length - 3);

    // The sections brindle-split makes of 0 s to the end: marks on key frames.
    auto separateCopies = [&] {
        const double step = length / sections;
        for (int i = 0; i < sections; ++i) {
            if (!Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-ss", QString::number(i * step),
                                "-i", source, "-t", QString::number(step), "-map", "0", "-c",
                                "copy", dir.filePath(QStringLiteral("e/clip%1.mp4").arg(i))})) {
                return false;
            }
        }
        return true;
    };

    double segment = 1e9, separate = 1e9, lossless = 1e9, between = 1e9, reencode = 1e9;
    for (int round = 0; round < rounds; ++round) {
        segment = std::min(segment, Seconds([&] {
                               return Run("ffmpeg",
                                          {"-v", "error", "-nostdin", "-y", "-i", source, "-map",
                                           "0", "-c", "copy", "-f", "segment", "-segment_time",
                                           QString::number(length / sections), "-reset_timestamps",
                                           "1", dir.filePath("a/clip%02d.mp4")});
                           }));
        separate = std::min(separate, Seconds(separateCopies));
        lossless = std::min(lossless, Seconds([&] {
                                return split("Settings of the source file.", "b", "0:0:0", end);
                            }));
        between = std::min(between, Seconds([&] {
                               return split("Settings of the source file.", "d", offStart, offEnd);
                           }));
        reencode = std::min(reencode,
                            Seconds([&] { return split("MP4 (H.264 + AAC)", "c", "0:0:0", end); }));
    }
    std::printf("source: %.0f s of 640x360 H.264, key frame every 10 s, %d sections, best of %d\n",
                length, sections, rounds);
    std::printf("ffmpeg -c copy -f segment (a)      %8.3f s\n", segment);
    std::printf("ffmpeg -ss -t -c copy, each (c)    %8.3f s\n", separate);
    std::printf("MP4 profile, re-encoded (b)        %8.3f s\n", reencode);
    std::printf("lossless, marks on key frames      %8.3f s   %.2f x (a)   %.2f x (c) (target <= "
                "1.2)\n",
                lossless, lossless / segment, lossless / separate);
    std::printf("lossless, marks inside groups      %8.3f s   %.2f x (a)   %.3f of (b) (target <= "
                "0.1)\n",
                between, between / segment, between / reencode);
    return 0;
}
