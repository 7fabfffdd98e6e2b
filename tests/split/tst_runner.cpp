// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "split/EncoderRun.h"
#include "split/Progress.h"
#include "split/SplitJob.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

namespace {

// Answers each overwrite question from the front of answers and records the path asked about. Once
// answers runs out, every question is answered No.
class ScriptedHost : public SplitHost
{
public:
    QList<bool> answers;
    QStringList asked;
    bool ConfirmOverwrite(const QString& path) override
    {
        asked += path;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

// A job over the fake encoder with a 60-second source, the range 0 to `end`.
struct JobFixture
{
    // Members are built in declaration order, so app and host exist before job takes their paths
    // and address.
    TempAppDir app;
    ScriptedHost host;
    SplitJob job{app.Paths(), &host};
    SplitRequest request;

    // A null script installs no fake encoder, which is how missingEncoder gets a job with nothing
    // to run. The 60 s source is cut from 0 to 30 s into three equal sections of 10 s. So section
    // 2 runs with -ss 10.0 -t 10, as wholeJob expects. A profile file named p is written for the
    // profile the request names.
    explicit JobFixture(const QByteArray& script, const QString& end = "0:0:30")
    {
        if (!script.isNull()) {
            app.InstallFakeEncoder(script);
        }
        request.sourcePath = app.WriteFile("in/trip.avi", "video");
        request.startText = "0:0:0";
        request.endText = end;
        request.sectionQtyText = "3";
        request.equalSections = true;
        request.profileName = "p";
        request.profileArgs = " -f avi";
        request.outputExt = ".avi";
        request.outputDirText = app.Path("out");
        request.sourceDurationMs = 60000;
        app.WriteFile("Profiles/p.apf", "[Main]\n");
        QDir().mkpath(request.outputDirText);
    }

    // The clip name joins the source's base name, "_Clip", the section number and the extension.
    // For example, Clip(2) gives out/trip_Clip2.avi.
    QString Clip(int i) const { return app.Path("out/trip_Clip" + QString::number(i) + ".avi"); }
};

// Signal 0 only checks that the process exists and can be signalled. Requiring pid > 0 keeps kill
// away from process groups, which it would target for 0 or negative ids.
bool ProcessAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Alive and not a zombie waiting to be reaped.
bool ProcessRunning(qint64 pid)
{
    // In /proc/<pid>/stat the state letter comes two characters after the ')' that closes the
    // command name. The search uses the last ')' because the name itself may contain one. "Z"
    // marks a zombie.
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!ProcessAlive(pid) || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

} // namespace

class TestRunner : public QObject
{
    Q_OBJECT
private slots:
    // Registering Outcome lets QSignalSpy store finished()'s argument and lets value<Outcome>()
    // read it back.
    void initTestCase() { qRegisterMetaType<SplitJob::Outcome>(); }

    // Each row gives the encoder time and section percent already reached, the chunk, the
    // section's length in seconds, and section i of n. The total is (100*(i-1) + current) / n,
    // rounded half to even.
    void applyChunk_data()
    {
        QTest::addColumn<double>("last");
        QTest::addColumn<int>("currentBefore");
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("lastAfter");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        // 3 sections of 60 s, section 2 at 30 s: current 50 %, total (50 + 100) / 3 = 50 %.
        QTest::newRow("worked example") << 0.0 << 0 << QByteArray("frame=1 time=30.00 bitrate")
                                        << 60.0 << 2 << 3 << 30.0 << 50 << 50;
        // Only the first "time" counts: 6 of 60 s is 10 %.
        QTest::newRow("first time only")
            << 0.0 << 0 << QByteArray("time=6 x time=30 ") << 60.0 << 1 << 1 << 6.0 << 10 << 10;
        QTest::newRow("any character after time")
            << 0.0 << 0 << QByteArray("time:12 ") << 60.0 << 1 << 1 << 12.0 << 20 << 20;
        // Without a character after the number, the value does not count as complete and is not
        // read.
        QTest::newRow("value cut off by the chunk end")
            << 0.0 << 0 << QByteArray("time=12.5") << 60.0 << 1 << 1 << 0.0 << 0 << 0;
        QTest::newRow("clock text does not read")
            << 0.0 << 0 << QByteArray("time=00:00:04.00 bitrate") << 60.0 << 1 << 1 << 0.0 << 0
            << 0;
        // 20 is below the last time of 30, so 50 % stays. The total for section 1 of 2 is 50 / 2 =
        // 25.
        QTest::newRow("smaller value kept out")
            << 30.0 << 50 << QByteArray("time=20 ") << 60.0 << 1 << 2 << 30.0 << 50 << 25;
        QTest::newRow("equal value kept out")
            << 30.0 << 50 << QByteArray("time=30 ") << 60.0 << 1 << 1 << 30.0 << 50 << 50;
        QTest::newRow("10^9 kept out")
            << 1.0 << 2 << QByteArray("time=1000000000 ") << 60.0 << 1 << 1 << 1.0 << 2 << 2;
        // 90 of 60 s is held at 100 %. The total is (200 + 100) / 3 = 100.
        QTest::newRow("past the section end held at 100")
            << 0.0 << 0 << QByteArray("time=90 ") << 60.0 << 3 << 3 << 90.0 << 100 << 100;
        // With no time, the total still counts the two finished sections: 200 / 3 = 66.7, rounded
        // to 67.
        QTest::newRow("no time: total from finished sections")
            << 0.0 << 0 << QByteArray("Input #0, avi") << 60.0 << 3 << 3 << 0.0 << 0 << 67;
        // The time is still recorded, but with no duration the percent stays at 40.
        QTest::newRow("zero duration keeps the bar")
            << 0.0 << 40 << QByteArray("time=5 ") << 0.0 << 1 << 1 << 5.0 << 40 << 40;
        QTest::newRow("text after a zero byte ignored")
            << 0.0 << 0 << QByteArray("abc\0time=30 ", 13) << 60.0 << 1 << 1 << 0.0 << 0 << 0;
        QTest::newRow("half to even")
            << 0.0 << 0 << QByteArray("time=1.5 ") << 60.0 << 1 << 1 << 1.5 << 2 << 2;
        // 3 of 60 s is 5 %. The total for section 1 of 2 is 2.5, which rounds to 2.
        QTest::newRow("total half to even")
            << 0.0 << 0 << QByteArray("time=3 ") << 60.0 << 1 << 2 << 3.0 << 5 << 2;
    }
    void applyChunk()
    {
        QFETCH(double, last);
        QFETCH(int, currentBefore);
        QFETCH(QByteArray, chunk);
        QFETCH(double, duration);
        QFETCH(int, i);
        QFETCH(int, n);
        QFETCH(double, lastAfter);
        QFETCH(int, current);
        QFETCH(int, total);
        // The third field, the total, starts at 0, so each row's total comes from ApplyChunk
        // alone.
        const ChunkProgress after = ApplyChunk({last, currentBefore, 0}, chunk, duration, i, n);
        QCOMPARE(after.lastEncoderTime, lastAfter);
        QCOMPARE(after.current, current);
        QCOMPARE(after.total, total);
    }

    // Remaining time is elapsed * (100 - percent) / percent, so 30 * 75 / 25 = 90. At 0 % the
    // result is 0 rather than a division by zero. At 40 %, 1 * 60 / 40 = 1.5, which rounds to 2.
    void remaining_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("30 s at 25 %") << qint64(30) << 25 << qint64(90);
        QTest::newRow("nothing yet") << qint64(30) << 0 << qint64(0);
        QTest::newRow("done") << qint64(30) << 100 << qint64(0);
        QTest::newRow("half to even") << qint64(1) << 40 << qint64(2); // 1.5
    }
    void remaining()
    {
        QFETCH(qint64, elapsed);
        QFETCH(int, percent);
        QFETCH(qint64, remaining);
        QCOMPARE(RemainingSeconds(elapsed, percent), remaining);
    }

    // Output arrives in pieces of at most 4095 bytes, and a "time" cut by a piece's end is lost.
    void chunksOf4095()
    {
        TempAppDir app;
        // The printed output is 4093 + 7 = 4100 bytes. It cannot fit one chunk of 4095, so "time=5
        // " lies near the chunk boundary.
        app.InstallFakeEncoder("print " + QByteArray(4093, 'a') + "time=5 \n");
        EncoderRun run;
        QList<QByteArray> chunks;
        connect(&run, &EncoderRun::chunk, this, [&](const QByteArray& c) { chunks += c; });
        QSignalSpy ended(&run, &EncoderRun::outputEnded);
        run.Start(app.Paths().EncoderPath(), {});
        QVERIFY(ended.wait(EventWaitMs));
        QVERIFY(chunks.size() >= 2);
        for (const QByteArray& c : chunks) {
            QVERIFY(c.size() <= EncoderRun::ChunkSize);
        }
        QCOMPARE(chunks.join(), QByteArray(4093, 'a') + "time=5 ");
        ChunkProgress p;
        for (const QByteArray& c : chunks) {
            p = ApplyChunk(p, c, 10, 1, 1);
        }
        // If the first chunk is full, it ends in "ti" and the time is lost, leaving 0 %. Otherwise
        // 5 of 10 s reads as 50 %.
        QCOMPARE(p.current, chunks.first().size() == 4095 ? 0 : 50);
    }

    // The fake encoder reports 5 s, then 10 s, of each 10 s section. Start returns no failure and
    // State is 1 while the job runs.
    void wholeJob()
    {
        JobFixture f(
            "print frame=1\nsleep 30\nprint time=5.0 \nsleep 30\nprint time=10.00 \ntouch\n");
        QList<QPair<int, int>> seen;
        QStringList labels;
        connect(&f.job, &SplitJob::progress, this, [&](int c, int t) { seen += {c, t}; });
        connect(&f.job, &SplitJob::sectionStarted, this,
                [&](const SectionPlan& s, qint32) { labels += s.label; });
        QSignalSpy finished(&f.job, &SplitJob::finished);
        QCOMPARE(f.job.Start(f.request), std::nullopt);
        QCOMPARE(f.job.State(), 1);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Completed);
        QCOMPARE(f.job.State(), 0);
        QCOMPARE(labels, (QStringList{"Splitting: Section 1", "Splitting: Section 2",
                                      "Splitting: Section 3"}));
        // Sections of 10 s: 50 % then 100 % of each, the total climbing to 100.
        QVERIFY(seen.contains(qMakePair(50, 17)));
        QVERIFY(seen.contains(qMakePair(100, 67)));
        QCOMPARE(seen.last(), qMakePair(100, 100));
        const auto runs = f.app.RecordedRuns();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[1], (QStringList{"-y", "-i", f.request.sourcePath, "-ss", "10.0", "-t", "10",
                                       "-f", "avi", f.Clip(2)}));
        // No clip existed beforehand, so the host was never asked about overwriting.
        QVERIFY(f.host.asked.isEmpty());
    }

    // A failed section does not stop the job, but the job ends reporting it.
    void failingEncoderStillGoesOn()
    {
        // Every section's encoder exits with code 1, yet all three run and each sectionEnded is
        // emitted.
        JobFixture f("print frame=1\\n\nerr Unknown encoder 'nosuchcodec'\\n\nprint time=1 \\n\n"
                     "exit 1\n");
        QSignalSpy finished(&f.job, &SplitJob::finished);
        QSignalSpy ended(&f.job, &SplitJob::sectionEnded);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(ended.size(), 3);
        QCOMPARE(f.app.RecordedRuns().size(), 3);
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(),
                 SplitJob::Outcome::SectionsFailed);
        const QList<SectionFailure> failures = f.job.Failures();
        QCOMPARE(failures.size(), 3);
        // Failures number sections from 1, so the second entry is section 2.
        QCOMPARE(failures[1].index, 2);
        QCOMPARE(failures[1].outputPath, f.Clip(2));
        QCOMPARE(failures[1].reason, QStringLiteral("The encoder exited with code 1."));
        // The stored last lines leave out progress lines containing "time=".
        QCOMPARE(failures[1].lastLines,
                 (QStringList{"frame=1", "Unknown encoder 'nosuchcodec'"})); // no "time="
        const QString report = SplitJob::FailureReport(failures, 3);
        QVERIFY2(report.startsWith("3 of 3 clips were not written correctly."), qPrintable(report));
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(report.contains(f.Clip(i) + "\nThe encoder exited with code 1.\n    frame=1"));
        }
        // The third argument limits the report to one detailed failure. The other two are summed
        // up in one closing line.
        QCOMPARE(SplitJob::FailureReport(failures, 3, 1).count("Unknown encoder"), 1);
        QVERIFY(SplitJob::FailureReport(failures, 3, 1).endsWith("... and 2 more."));
    }

    // How one section's end is judged: the exit code, a signal that was not ours, the clip.
    void sectionVerdict_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("emptyClipBefore"); // an empty clip is there to be replaced
        QTest::addColumn<QString>("reason");       // empty: the section succeeded
        QTest::newRow("clip and exit 0") << QByteArray("touch\nexit 0\n") << false << QString();
        QTest::newRow("clip but exit 3")
            << QByteArray("touch\nexit 3\n") << false << "The encoder exited with code 3.";
        QTest::newRow("exit 0 but no clip")
            << QByteArray("print time=1 \nexit 0\n") << false << "The encoder wrote no clip.";
        QTest::newRow("exit 0 but the clip is empty")
            << QByteArray("exit 0\n") << true << "The encoder wrote no clip.";
        QTest::newRow("killed by someone else")
            << QByteArray("touch\nsignal 9\n") << false << "The encoder was ended by signal 9.";
    }
    // With equalSections off, the job writes only trip_Clip1, so a failure list here holds at most
    // one entry. When overwrite is set, the empty clip is replaced without a question. A script
    // without touch leaves the clip empty, which counts as no clip.
    void sectionVerdict()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, emptyClipBefore);
        QFETCH(QString, reason);
        JobFixture f(script);
        f.request.equalSections = false;
        if (emptyClipBefore) {
            f.request.overwrite = true;
            f.app.WriteFile("out/trip_Clip1.avi", "");
        }
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(60000));
        const auto outcome = finished.first().first().value<SplitJob::Outcome>();
        if (reason.isEmpty()) {
            QCOMPARE(outcome, SplitJob::Outcome::Completed);
            QVERIFY(f.job.Failures().isEmpty());
        } else {
            QCOMPARE(outcome, SplitJob::Outcome::SectionsFailed);
            QCOMPARE(f.job.Failures().size(), 1);
            QCOMPARE(f.job.Failures().first().reason, reason);
        }
    }

    // Only the sections that ran count: a job whose failed section was skipped completes.
    void skippedSectionIsNoFailure()
    {
        // Clip 2 exists and the empty answer queue declines it. Only sections 1 and 3 run, and the
        // job still completes.
        JobFixture f("touch\nexit 0\n");
        f.app.WriteFile("out/trip_Clip2.avi", "old");
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Completed);
        QCOMPARE(f.app.RecordedRuns().size(), 2);
    }

    // What an encoder leaves behind in its group when it exits is stopped with it.
    void leftBehindChildrenStopped()
    {
        // "spawn" leaves a child in the encoder's group and writes its pid to the .pids file. The
        // child is checked with ProcessRunning because a stopped child may linger as a zombie.
        JobFixture f("spawn\ntouch\nexit 0\n");
        f.request.equalSections = false;
        QSignalSpy finished(&f.job, &SplitJob::finished);
        QSignalSpy gone(&f.job, &SplitJob::encodersGone);
        f.job.Start(f.request);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Completed);
        QFile pids(f.app.Paths().EncoderPath() + ".pids");
        QTRY_VERIFY_WITH_TIMEOUT(pids.size() > 0, 60000);
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const qint64 child = pids.readAll().trimmed().toLongLong();
        QVERIFY(child > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessRunning(child), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(f.job.EncodersAlive(), 0, 60000);
        QVERIFY(gone.size() >= 1);
    }

    // A stop is one signal, however the job is stopped and torn down afterwards.
    void stopSignalsOnce_data()
    {
        QTest::addColumn<bool>("destroyAtOnce");
        QTest::newRow("cancel, then the job waits") << false;
        QTest::newRow("cancel, then the job is destroyed") << true;
    }
    // The test uses its own job so that it can be destroyed early; f.job is never started. Waiting
    // for a progress signal makes sure the encoder is running and has printed "ready" before
    // Cancel.
    void stopSignalsOnce()
    {
        QFETCH(bool, destroyAtOnce);
        JobFixture f("count-term\nprint ready\nsleep 1500\ntouch\nexit 0\n");
        auto job = std::make_unique<SplitJob>(f.app.Paths(), &f.host);
        QSignalSpy chunk(job.get(), &SplitJob::progress);
        QSignalSpy gone(job.get(), &SplitJob::encodersGone);
        job->Start(f.request);
        QVERIFY(chunk.wait(60000));
        job->Cancel();
        // Cancel sets the state to idle at once, before the encoder is gone.
        QCOMPARE(job->State(), 0);
        if (destroyAtOnce) {
            job.reset(); // waits for the stopped encoder, without a second signal
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 60000);
        }
        QFile record(f.app.Paths().EncoderPath() + ".signals");
        QVERIFY(record.open(QIODevice::ReadOnly));
        // count-term records every SIGTERM it receives, so one "TERM" line means the stop was sent
        // once.
        QCOMPARE(record.readAll(), QByteArray("TERM\n"));
        QCOMPARE(f.app.RecordedRuns().size(), 1);
    }

    void missingEncoder()
    {
        // A null script installs no encoder, so the job fails as a whole rather than per section.
        JobFixture f(QByteArray{});
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Failed);
        QCOMPARE(SplitJob::FailureMessage(),
                 QStringLiteral("Error. Please re-install Brindle Video Splitter"));
        QCOMPARE(f.job.State(), 0);
    }

    void cancelWhileSilent()
    {
        JobFixture f("hang\n");
        QSignalSpy started(&f.job, &SplitJob::sectionStarted);
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(started.wait(EventWaitMs));
        // Waiting for the recorded run makes sure the encoder really started before Cancel.
        QTRY_COMPARE(f.app.RecordedRuns().size(), 1);
        // Acted on at once: finished() has come before Cancel() returns, with no event handled
        // in between, while the encoder is still silent.
        f.job.Cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Cancelled);
        QCOMPARE(f.job.State(), 0);
        // A further section could only start from the encoder's end: once it is gone and the
        // events it caused are handled, none has.
        QTRY_COMPARE(f.job.EncodersAlive(), 0);
        // Handles events queued by the encoder's end, so a section started by them would show in
        // the run count.
        QCoreApplication::processEvents();
        QCOMPARE(f.app.RecordedRuns().size(), 1); // no further section
    }

    // An encoder that survives SIGTERM is killed after the kill delay, without waiting for it.
    void hangingEncoderKilled()
    {
        TempAppDir app;
        // Takes SIGTERM, writes it down and goes on.
        app.InstallFakeEncoder("count-term\nprint ready\nhang\n");
        // The run has no parent. The guard below checks that it deletes itself once its process
        // ends.
        auto* run = new EncoderRun;
        run->SetKillDelay(2000);
        QSignalSpy chunk(run, &EncoderRun::chunk);
        run->Start(app.Paths().EncoderPath(), {});
        // The "ready" chunk means the fake encoder is running before Stop is sent.
        QVERIFY(chunk.wait(EventWaitMs));
        const qint64 pid = run->ProcessId();
        QVERIFY(ProcessAlive(pid));
        QPointer<EncoderRun> guard(run);
        run->Stop();
        // The encoder lived on after the SIGTERM: it wrote it down.
        const QString record = app.Paths().EncoderPath() + ".signals";
        auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("TERM");
        };
        QTRY_VERIFY(recorded());
        QTRY_VERIFY_WITH_TIMEOUT(!guard, EventWaitMs); // gone once the process is
        QVERIFY(!ProcessAlive(pid));
    }

    // The host is asked about clips 1 and 3 in order, and the empty answer queue declines both.
    // The single run writes clip 2, its last argument.
    void existingClips()
    {
        // Equal sections: No skips clips 1 and 3; only section 2 runs.
        JobFixture f("touch\nexit 0\n");
        f.app.WriteFile("out/trip_Clip1.avi", "old");
        f.app.WriteFile("out/trip_Clip3.avi", "old");
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(f.host.asked, (QStringList{f.Clip(1), f.Clip(3)}));
        const auto runs = f.app.RecordedRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].last(), f.Clip(2));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Completed);
    }

    // Answering Yes for clip 1 lets all three sections run. In the second job, the overwrite flag
    // skips the question entirely.
    void existingClipsYesAndOverwrite()
    {
        JobFixture f("exit 0\n");
        f.app.WriteFile("out/trip_Clip1.avi", "old");
        f.host.answers = {true};
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(f.app.RecordedRuns().size(), 3);

        JobFixture g("exit 0\n");
        g.app.WriteFile("out/trip_Clip2.avi", "old");
        g.request.overwrite = true;
        QSignalSpy finished2(&g.job, &SplitJob::finished);
        g.job.Start(g.request);
        QVERIFY(finished2.wait(EventWaitMs));
        QVERIFY(g.host.asked.isEmpty());
        QCOMPARE(g.app.RecordedRuns().size(), 3);
    }

    // With equalSections off, the only clip is declined. The job ends Declined and runs nothing,
    // while everySectionDeclinedStillCompletes shows that declining all equal sections still
    // counts as Completed.
    void oneClipDeclined()
    {
        JobFixture f("exit 0\n");
        f.request.equalSections = false;
        f.app.WriteFile("out/trip_Clip1.avi", "old");
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Declined);
        QCOMPARE(f.app.RecordedRuns().size(), 0);
        // The 3 bytes are the "old" text written above.
        QCOMPARE(QFile(f.Clip(1)).size(), 3); // the old clip is untouched
    }

    void everySectionDeclinedStillCompletes()
    {
        JobFixture f("exit 0\n");
        for (int i = 1; i <= 3; ++i) {
            f.app.WriteFile("out/trip_Clip" + QString::number(i) + ".avi", "old");
        }
        QSignalSpy finished(&f.job, &SplitJob::finished);
        f.job.Start(f.request);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(finished.first().first().value<SplitJob::Outcome>(), SplitJob::Outcome::Completed);
        QCOMPARE(f.app.RecordedRuns().size(), 0);
    }

    // With 0 sections, Start succeeds and emits begun before it returns, while finished comes only
    // later, from the event loop.
    void zeroSectionsCompleteAtOnce()
    {
        JobFixture f("exit 0\n");
        f.request.sectionQtyText = "0";
        QSignalSpy begun(&f.job, &SplitJob::begun);
        QSignalSpy finished(&f.job, &SplitJob::finished);
        QCOMPARE(f.job.Start(f.request), std::nullopt);
        QCOMPARE(begun.size(), 1);
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(f.app.RecordedRuns().size(), 0);
    }

    // An end time equal to the start fails the check. Start returns the failure with its caption,
    // emits no begun and leaves the job idle.
    void failedCheckChangesNothing()
    {
        JobFixture f("exit 0\n");
        f.request.endText = "0:0:0";
        QSignalSpy begun(&f.job, &SplitJob::begun);
        const auto failure = f.job.Start(f.request);
        QVERIFY(failure.has_value());
        QCOMPARE(failure->caption, QStringLiteral("Invalid End Time"));
        QCOMPARE(begun.size(), 0);
        QCOMPARE(f.job.State(), 0);
    }
};

BRINDLE_TEST_CLASS(TestRunner)
#include "tst_runner.moc"
