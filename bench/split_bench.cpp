// SPDX-License-Identifier: GPL-3.0-or-later
// Measures, in one run:
//  1. a 10-section split by brindle-split against the same ten FFmpeg runs started directly
//     (target: 1.02 or less), and against the same split with -ss after -i (output seeking);
//  2. the longest stall of the event loop while a split job runs in-process (target: under
//     20 ms).
// Usage: split_bench [seconds-of-source (default 60) [rounds (default 3)]]. Needs build/Brindle and
// ffmpeg.
#include "base/AppPaths.h"
#include "bench/BenchSupport.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileStore.h"
#include "split/EncoderContract.h"
#include "split/SplitJob.h"
#include "tests/GeneratedClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>

namespace {

// The one profile every timed variant uses; the direct FFmpeg runs below get the arguments built
// from this same profile, so each variant does the same encoding work.
const QString Profile = QStringLiteral("MP4 (H.264 + AAC)");
// Every variant writes this many clips of length / Sections seconds each, e.g. 6 s for the default
// 60 s source.
constexpr int Sections = 10;

// Answers yes to every overwrite question, so the in-process job never stops to wait for a user.
class NoQuestions : public SplitHost
{
public:
    bool ConfirmOverwrite(const QString&) override { return true; }
};

} // namespace

// Times three ways of writing the same ten clips, each best of `rounds`, then runs one split job
// in this process while a timer watches the event loop, and prints all of it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const double length = argc > 1 ? QString(argv[1]).toDouble() : 60.0;
    const AppPaths paths(QStringLiteral(BRINDLE_APPDIR));
    QTemporaryDir dir;
    // MPEG-4 video with MP3 sound at 1280x720, so the MP4 profile has to re-encode both streams
    // rather than copy them.
    const QString source = dir.filePath("source.avi");
    // The length as text for the end mark, e.g. 60 gives "0:0:60".
    const QString d = QString::number(length);
    if (!Run("ffmpeg", GeneratedClips::ClipCommand(
                           source, length, {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame"},
                           "1280x720"))) {
        return 1;
    }
    // The profile is loaded and its arguments are built here as brindle-split would build them,
    // then split into a list the direct FFmpeg runs can append.
    ProfileStore store;
    LoadProfile(paths.ProfilePath(Profile), store);
    QString profileArgs;
    BuildProfileArgs(paths.ProfilePath(Profile), store, profileArgs);
    const QStringList extra = SplitCommandLine(profileArgs);
    // Length of one section in seconds; section i starts at i * section, e.g. 6 s, 12 s, ... for a
    // 60 s source.
    const double section = length / Sections;

    // Each variant writes into its own folder, so no run finds or replaces another variant's
    // clips.
    QDir(dir.path()).mkdir("a");
    QDir(dir.path()).mkdir("b");
    QDir(dir.path()).mkdir("c");
    QDir(dir.path()).mkdir("d");

    // Each variant runs `rounds` times, interleaved, and its fastest run counts: the first run
    // of anything pays for cold caches, and the machine's other load comes and goes.
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 3;
    // Start high so the first round's time always replaces them; with 0 rounds they are printed as
    // 1e9.
    double viaSplit = 1e9, direct = 1e9, literal = 1e9;
    for (int round = 0; round < rounds; ++round) {
        // The whole program, including its own process start, profile reading and planning,
        // against which the bare FFmpeg runs are compared.
        viaSplit = std::min(viaSplit, Seconds([&] {
                                return Run(paths.AppDir() + "brindle-split",
                                           {"-p", Profile, "-n", QString::number(Sections), "-e",
                                            "0:0:" + d, "-o", dir.filePath("a"), "--overwrite",
                                            "-q", source});
                            }));
        // Input seeking: -ss before -i lets FFmpeg jump near the start instead of decoding from
        // the beginning.
        direct = std::min(direct, Seconds([&] {
                              for (int i = 0; i < Sections; ++i) {
                                  QStringList args{"-v",       "error",
                                                   "-nostdin", "-y",
                                                   "-ss",      FormatSectionStart(i * section),
                                                   "-i",       source,
                                                   "-t",       FormatSectionDuration(section)};
                                  // The profile's arguments come after the input and range and
                                  // before the output path, as in a command brindle-split runs.
                                  args += extra;
                                  args += dir.filePath("b/clip" + QString::number(i) + ".mp4");
                                  if (!Run("ffmpeg", args)) {
                                      return false;
                                  }
                              }
                              return true;
                          }));
        // Output seeking: with -ss after -i FFmpeg decodes and discards everything before the
        // start, so later sections cost more.
        literal = std::min(literal, Seconds([&] {
                               for (int i = 0; i < Sections; ++i) {
                                   QStringList args{"-v",       "error",
                                                    "-nostdin", "-y",
                                                    "-i",       source,
                                                    "-ss",      FormatSectionStart(i * section),
                                                    "-t",       FormatSectionDuration(section)};
                                   args += extra;
                                   args += dir.filePath("c/clip" + QString::number(i) + ".mp4");
                                   if (!Run("ffmpeg", args)) {
                                       return false;
                                   }
                               }
                               return true;
                           }));
    }

    // The event loop during an in-process job: a 1 ms timer notes the longest gap.
    NoQuestions host;
    SplitJob job(paths, &host);
    // The request mirrors the brindle-split command above: the same source, range, ten equal
    // sections, profile and overwrite.
    SplitRequest request;
    request.sourcePath = source;
    request.startText = "0:0:0";
    request.endText = "0:0:" + d;
    request.equalSections = true;
    request.sectionQtyText = QString::number(Sections);
    request.profileName = Profile;
    request.profileArgs = profileArgs;
    request.outputExt = store.OutputExt();
    request.outputDirText = dir.filePath("d");
    request.overwrite = true;
    // The known source length in milliseconds, e.g. 60 s gives 60000.
    request.sourceDurationMs = qint64(length * 1000);
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    // Each tick records the time since the previous tick and restarts the clock; a tick delayed by
    // work on this thread shows up as a long gap, and `longest` keeps the largest in nanoseconds.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    // The loop entered below only ends when the job reports it is finished.
    QObject::connect(&job, &SplitJob::finished, &app, [&] { app.quit(); });
    gap.start();
    tick.start();
    const double inProcess = Seconds([&] {
        // A true result from Start ends the measurement at once without entering the event loop.
        if (job.Start(request)) {
            return false;
        }
        // Runs the event loop, with the timer ticking and the job running on it, until the
        // finished signal quits it.
        app.exec();
        return true;
    });

    std::printf("source: %.0f s of 1280x720, %d sections, profile %s, best of %d\n", length,
                Sections, qPrintable(Profile), rounds);
    std::printf("brindle-split                  %8.3f s\n", viaSplit);
    // Ratio above 1 means brindle-split is slower, e.g. 10.2 s against 10.0 s gives 1.020, just on
    // the target.
    std::printf("ffmpeg direct (input seeking)  %8.3f s   ratio %.3f (target <= 1.02)\n", direct,
                viaSplit / direct);
    std::printf("ffmpeg, -ss after -i           %8.3f s   ratio %.3f\n", literal,
                viaSplit / literal);
    std::printf("in-process job                 %8.3f s   longest event-loop stall %.1f ms "
                "(target < 20 ms)\n",
                inProcess, double(longest) / 1e6);
    return 0;
}
