// SPDX-License-Identifier: GPL-3.0-or-later
// brindle-split over the real front end and FFmpeg: sections by length and by chapter, several
// sources in one call, sources that cannot be read, and Ctrl+C in a batch and in a dry run.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace {

const QString Reencode = QStringLiteral("MP4 (H.264 + AAC)");
const QString Lossless = QStringLiteral("Settings of the source file.");

// Frame N of the generated sources is a flat grey of brightness N * LumaStep, so a clip's first
// picture tells which source frame it is.
constexpr int LumaStep = 6;
constexpr int Rate = 10;

// A source of `seconds` with a tone, every frame a key frame; with chapters from an
// ffmetadata text when one is given. Empty when FFmpeg failed.
QString MakeCountingSource(const QString& path, double seconds, const QByteArray& metadata = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString d = QString::number(seconds);
    QStringList args{"-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("nullsrc=size=64x48:rate=%1:duration=%2,geq=lum=N*%3:cb=128:"
                                    "cr=128,format=yuv420p")
                         .arg(Rate)
                         .arg(d)
                         .arg(LumaStep),
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(d)};
    QString metaPath;
    if (!metadata.isEmpty()) {
        metaPath = path + ".meta";
        QFile meta(metaPath);
        if (!meta.open(QIODevice::WriteOnly) || meta.write(metadata) != metadata.size()) {
            return {};
        }
        meta.close();
        args += {"-i", metaPath, "-map_chapters", "2"};
    }
    args +=
        {"-map", "0", "-map", "1", "-c:v", "libx264", "-g", "1", "-c:a", "aac", "-shortest", path};
    QByteArray error;
    const int status = RunProgram("ffmpeg", args, nullptr, &error);
    if (!metaPath.isEmpty()) {
        QFile::remove(metaPath);
    }
    if (status != 0) {
        qWarning("ffmpeg: %s", error.constData());
        return {};
    }
    return path;
}

// The source frame a clip begins with, from its first picture's brightness; -1 when it has none.
int FirstFrame(const QString& clip)
{
    QByteArray picture;
    // The clips' own pixel format: its brightness plane comes first, as it is, unscaled.
    RunProgram(
        "ffmpeg",
        {"-v", "error", "-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
        &picture);
    if (picture.size() < 64 * 48) {
        return -1;
    }
    picture.truncate(64 * 48);
    qint64 sum = 0;
    for (const char c : picture) {
        sum += quint8(c);
    }
    return qRound(double(sum) / double(picture.size()) / LumaStep);
}

// The clip's video length: frames counted, over the frame rate; -1 without video.
double VideoSeconds(const QString& clip)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=nb_read_frames", "-of", "default=nokey=1:noprint_wrappers=1", clip},
               &out);
    bool ok = false;
    const int frames = out.trimmed().toInt(&ok);
    return ok ? double(frames) / Rate : -1;
}

// What decoding the clip prints: nothing for a whole clip.
QByteArray DecodeErrors(const QString& clip)
{
    if (!QFile::exists(clip)) {
        return "no clip " + clip.toUtf8();
    }
    QByteArray err;
    const int status =
        RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, &err);
    return status == 0 ? err : "exit " + QByteArray::number(status) + ": " + err;
}

QStringList Lines(const QByteArray& text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

const QByteArray ThreeChapters = ";FFMETADATA1\n"
                                 "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                                 "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\n"
                                 "title=Main part\n"
                                 "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=4000\n"
                                 "title=Credits\n";

// Waits (far beyond any need) until err, read from p as it comes, holds text.
bool WaitForError(QProcess& p, QByteArray& err, const QByteArray& text)
{
    QDeadlineTimer deadline(120000);
    while (!(err += p.readAllStandardError()).contains(text)) {
        if (deadline.hasExpired() || p.state() == QProcess::NotRunning) {
            return false;
        }
        p.waitForReadyRead(1000);
    }
    return true;
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT
    TempAppDir m_sources;
    QString m_plain;    // 4 s, no chapters
    QString m_chapters; // 4 s: Intro 0-1.5, Main part 1.5-3, Credits 3-4

private slots:
    void initTestCase()
    {
        m_plain = MakeCountingSource(m_sources.Path("plain.mp4"), 4.0);
        m_chapters = MakeCountingSource(m_sources.Path("chapters.mp4"), 4.0, ThreeChapters);
        QVERIFY(!m_plain.isEmpty());
        QVERIFY(!m_chapters.isEmpty());
    }

    // Sections by length: 0.5 to 4 s in 1.5 s parts, the last shorter; and by chapter over
    // 0.5 to 4 s, the first chapter cut to the range.
    void sections_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QList<int>>("firstFrames");
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<QStringList>("titles");
        const QStringList every{"--every", "1.5"};
        const QList<int> everyFrames{5, 20, 35};
        const QList<double> everySeconds{1.5, 1.5, 0.5};
        const QStringList chapters{"--chapters"};
        const QList<int> chapterFrames{5, 15, 30};
        const QList<double> chapterSeconds{1.0, 1.5, 1.0};
        const QStringList titles{"Intro", "Main part", "Credits"};
        QTest::newRow("every, re-encoded")
            << Reencode << every << everyFrames << everySeconds << QStringList{};
        QTest::newRow("every, lossless")
            << Lossless << every << everyFrames << everySeconds << QStringList{};
        QTest::newRow("chapters, re-encoded")
            << Reencode << chapters << chapterFrames << chapterSeconds << titles;
        QTest::newRow("chapters, lossless")
            << Lossless << chapters << chapterFrames << chapterSeconds << titles;
    }
    void sections()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, mode);
        QFETCH(QList<int>, firstFrames);
        QFETCH(QList<double>, seconds);
        QFETCH(QStringList, titles);
        SplitProgram program({profile});
        const QString out = program.app.Path("out");
        const QStringList args = QStringList{"-p", profile, "-s", "0.5", "-o", out, "-q"} + mode +
                                 QStringList{m_chapters};
        QStringList clips;
        for (int i = 1; i <= 3; ++i) {
            clips << out + "/chapters_Clip" + QString::number(i) + ".mp4";
        }

        // The dry run names each clip, with its chapter's title beside it.
        QByteArray stdOut;
        QByteArray err;
        QCOMPARE(RunProgram(program.split, args + QStringList{"--dry-run"}, &stdOut, &err), 0);
        QCOMPARE(Lines(stdOut).size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(Lines(stdOut)[i].endsWith('"' + clips[i] + '"'), stdOut.constData());
            if (!titles.isEmpty()) {
                QVERIFY2(err.contains((clips[i] + "  \"" + titles[i] + '"').toUtf8()),
                         err.constData());
            }
        }

        QCOMPARE(RunProgram(program.split, args, &stdOut, &err), 0);
        QCOMPARE(Lines(stdOut), clips);
        QVERIFY2(err.contains("Splitting is completed successfully."), err.constData());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(DecodeErrors(clips[i]), QByteArray());
            QCOMPARE(FirstFrame(clips[i]), firstFrames[i]);
            QVERIFY2(qAbs(VideoSeconds(clips[i]) - seconds[i]) <= 1.0 / Rate + 1e-6,
                     qPrintable(clips[i] + ": " + QString::number(VideoSeconds(clips[i]))));
            if (!titles.isEmpty()) {
                QVERIFY2(err.contains((clips[i] + "  \"" + titles[i] + '"').toUtf8()),
                         err.constData());
            }
        }
    }

    void noChapters_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("message");
        QTest::newRow("source without chapters") << "plain"
                                                 << "The source has no chapters.";
        QTest::newRow("range before the chapters")
            << "early"
            << "No chapter of the source lies in the marked range.";
    }
    void noChapters()
    {
        QFETCH(QString, range);
        QFETCH(QString, message);
        SplitProgram program({Reencode});
        QStringList args{"-p", Reencode, "-o", program.app.Path("out"), "--chapters"};
        if (range == "early") {
            // The one chapter begins at 3 s (MP4 would move it to 0, Matroska keeps it).
            const QString late = MakeCountingSource(
                program.app.Path("late.mkv"), 4.0,
                ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=4000\ntitle=Late\n");
            QVERIFY(!late.isEmpty());
            args += {"-e", "2", late};
        } else {
            args += m_plain;
        }
        QByteArray err;
        QCOMPARE(RunProgram(program.split, args, nullptr, &err), 1);
        QCOMPARE(err.trimmed(), "brindle-split: Invalid Section: " + message.toUtf8());
        QVERIFY(QDir(program.app.Path("out")).isEmpty());
    }

    // A source that cannot be read says so, whatever times were given, before they are checked.
    void unreadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString unreadable =
            "cannot be read as a video (empty, damaged, cut short or not a video at all).";
        QTest::newRow("empty file") << "empty" << unreadable;
        QTest::newRow("text named .mp4") << "text" << unreadable;
        QTest::newRow("MP4 cut off before its index") << "cut" << unreadable;
        QTest::newRow("still picture named .mp4") << "picture"
                                                  << "has no duration, so there is nothing to cut.";
    }
    void unreadable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        SplitProgram program({Reencode});
        QByteArray content;
        if (kind == "text") {
            content = "not a video\n";
        } else if (kind == "cut") {
            QFile whole(m_plain);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            content = whole.readAll();
            // FFmpeg writes the index at the end: the first half has none.
            QVERIFY(content.indexOf("moov") >= content.size() / 2);
            content.truncate(content.size() / 2);
        } else if (kind == "picture") {
            const QString png = program.app.Path("picture.png");
            QCOMPARE(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=red:s=32x32",
                                           "-frames:v", "1", png}),
                     0);
            QFile picture(png);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            content = picture.readAll();
        }
        const QString source = program.app.WriteFile("bad.mp4", content);
        for (const QStringList& times : {QStringList{}, QStringList{"-s", "0:0:1", "-e", "2"}}) {
            QByteArray err;
            QCOMPARE(RunProgram(program.split,
                                QStringList{"-p", Reencode, "-o", program.app.Path("out")} + times +
                                    QStringList{source},
                                nullptr, &err),
                     6);
            QCOMPARE(err.trimmed(), "brindle-split: " + source.toUtf8() + ": " + message.toUtf8());
        }
    }

    // Three sources, the middle one unreadable: the others are written all the same, and the
    // exit code tells of the one that was not.
    void batchWithUnreadableSource()
    {
        SplitProgram program({Reencode});
        const QString out = program.app.Path("out");
        const QString first = program.app.Path("first.mp4");
        const QString last = program.app.Path("last.mp4");
        QVERIFY(QFile::copy(m_plain, first));
        QVERIFY(QFile::copy(m_chapters, last));
        const QString bad = program.app.WriteFile("middle.mp4", "not a video\n");
        QByteArray stdOut;
        QByteArray err;
        QCOMPARE(RunProgram(program.split,
                            {"-p", Reencode, "--every", "2", "-o", out, "-q", first, bad, last},
                            &stdOut, &err),
                 6);
        const QStringList clips{out + "/first_Clip1.mp4", out + "/first_Clip2.mp4",
                                out + "/last_Clip1.mp4", out + "/last_Clip2.mp4"};
        QCOMPARE(Lines(stdOut), clips);
        for (const QString& clip : clips) {
            QCOMPARE(DecodeErrors(clip), QByteArray());
        }
        QCOMPARE(FirstFrame(clips[3]), 20);
        QVERIFY2(err.contains("brindle-split: " + bad.toUtf8() + ": cannot be read"),
                 err.constData());
        QVERIFY2(err.contains("Source 3/3: " + last.toUtf8()), err.constData());
        QVERIFY2(err.contains("2 of 3 sources split:\n  " + first.toUtf8() + ": done\n  " +
                              bad.toUtf8() + ": cannot be read\n  " + last.toUtf8() + ": done"),
                 err.constData());
    }

    // The exit code of a batch is the worst of its sources'.
    void worstOfTheSources_data()
    {
        QTest::addColumn<QStringList>("sources"); // good, unreadable or missing
        QTest::addColumn<bool>("failing");        // every section fails
        QTest::addColumn<int>("code");
        QTest::newRow("all written") << QStringList{"good", "good"} << false << 0;
        QTest::newRow("a failed check") << QStringList{"missing", "good"} << false << 1;
        QTest::newRow("unreadable beats a failed check")
            << QStringList{"missing", "unreadable", "good"} << false << 6;
        QTest::newRow("a failed section beats an unreadable source")
            << QStringList{"unreadable", "good"} << true << 5;
    }
    void worstOfTheSources()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, failing);
        QFETCH(int, code);
        const QString profile = QStringLiteral("AVI (MPEG-4 + MP3)");
        SplitProgram program({profile});
        QStringList args{"-p", profile, "-e", "1", "-o", program.app.Path("out"), "-q"};
        if (failing) {
            args += {"--set", "Video Codec=nosuchcodec"};
        }
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QString path = program.app.Path(QString::number(i) + ".mp4");
            if (sources[i] == "good") {
                QVERIFY(QFile::copy(m_plain, path));
            } else if (sources[i] == "unreadable") {
                program.app.WriteFile(QString::number(i) + ".mp4", "not a video\n");
            }
            args << path;
        }
        QByteArray err;
        QCOMPARE(RunProgram(program.split, args, nullptr, &err), code);
        // Every source had its turn.
        QVERIFY2(err.contains("Source " + QByteArray::number(sources.size()) + "/"),
                 err.constData());
    }

    // Ctrl+C in a batch: the running section stops with its clip closed, and no further source
    // runs.
    void interruptedBatch()
    {
        SplitProgram program({Reencode});
        const QString out = program.app.Path("out");
        const QString first = MakeCountingSource(program.app.Path("one.mp4"), 20.0);
        QVERIFY(!first.isEmpty());
        const QString second = program.app.Path("two.mp4");
        QVERIFY(QFile::copy(first, second));
        QProcess split;
        // Paced at the video's own speed, so the stop falls within the section on any machine.
        split.start(program.split, {"-p", Reencode, "--set", "Deinterlace=realtime", "-o", out,
                                    "--overwrite", first, second});
        QVERIFY(split.waitForStarted());
        const QString clip = out + "/one_Clip1.mp4";
        QByteArray err;
        QVERIFY2(WaitForError(split, err, "current"), err.constData());
        QTRY_VERIFY(QFile(clip).size() > 0);
        ::kill(pid_t(split.processId()), SIGINT);
        QVERIFY(split.waitForFinished(120000));
        err += split.readAllStandardError();
        QCOMPARE(split.exitStatus(), QProcess::NormalExit);
        QCOMPARE(split.exitCode(), 130);
        QVERIFY(!AnyProcessMentions(clip));
        QCOMPARE(DecodeErrors(clip), QByteArray());
        QVERIFY2(!err.contains("Source 2/2"), err.constData());
        QVERIFY(!QFile::exists(out + "/two_Clip1.mp4"));
        QVERIFY2(err.contains("0 of 2 sources split:\n  " + first.toUtf8() + ": stopped\n  " +
                              second.toUtf8() + ": not run"),
                 err.constData());
    }

    // --help shows the new modes, each with an example, and the exit code of an unreadable
    // source.
    void help()
    {
        SplitProgram program({Reencode});
        QByteArray out;
        QCOMPARE(RunProgram(program.split, {"--help"}, &out), 0);
        for (const char* part :
             {"--every <DURATION>", "--chapters", "SOURCE [SOURCE...]", "\n  6    ",
              "brindle-split --every ", "brindle-split --chapters ", "*.mp4"}) {
            QVERIFY2(out.contains(part), part);
        }
    }

    void modesExcludeEachOther_data()
    {
        QTest::addColumn<QStringList>("modes");
        QTest::newRow("-n and --every") << QStringList{"-n", "2", "--every", "1"};
        QTest::newRow("-n and --chapters") << QStringList{"-n", "2", "--chapters"};
        QTest::newRow("--every and --chapters") << QStringList{"--every", "1", "--chapters"};
    }
    void modesExcludeEachOther()
    {
        QFETCH(QStringList, modes);
        SplitProgram program({Reencode});
        QByteArray err;
        QCOMPARE(RunProgram(program.split,
                            QStringList{"-p", Reencode, "-o", program.app.Path("out")} + modes +
                                QStringList{m_chapters},
                            nullptr, &err),
                 2);
        QCOMPARE(err.trimmed(),
                 QByteArray("brindle-split: -n, --every and --chapters exclude each other."));
    }

    // A dry run of a count typed by mistake ends at once on Ctrl+C or SIGTERM.
    void interruptedDryRun_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void interruptedDryRun()
    {
        QFETCH(int, signal);
        SplitProgram program({Reencode});
        QProcess split;
        split.start(program.split, {"-p", Reencode, "-n", "2147483647", "-o",
                                    program.app.Path("out"), "--dry-run", m_plain});
        QVERIFY(split.waitForStarted());
        QByteArray listed;
        QDeadlineTimer deadline(120000);
        while (Lines(listed).size() < 100 && !deadline.hasExpired() &&
               split.state() == QProcess::Running) {
            split.waitForReadyRead(1000);
            listed += split.readAllStandardOutput();
        }
        QVERIFY2(Lines(listed).size() >= 100, split.readAllStandardError().constData());
        ::kill(pid_t(split.processId()), signal);
        // Reading on, so that the listing never waits on a full pipe.
        QVERIFY(split.waitForFinished(120000));
        QCOMPARE(split.exitStatus(), QProcess::NormalExit);
        QCOMPARE(split.exitCode(), 130);
    }
};

BRINDLE_TEST_CLASS(TestBatch)
#include "tst_batch.moc"
