// SPDX-License-Identifier: GPL-3.0-or-later
// brindle-split from end to end: the real front end over the real FFmpeg.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

const QString ProgramDir = QStringLiteral(BRINDLE_APPDIR);

// Holds what ProbeClip reads back from ffprobe; the text fields stay empty and the durations stay
// -1 when ffprobe reports nothing for them.
struct Probe
{
    // ffprobe's format_name, which is a comma list for a demuxer that covers several formats, such
    // as "mov,mp4,m4a,3gp,3g2,mj2" for both MP4 and MOV.
    QString format;
    QString video; // codec names; empty when the stream is missing
    QString audio;
    // Stays -1 when there is no video stream or its frame rate cannot be read, so a length check
    // fails rather than passing on zero.
    double videoSeconds = -1; // frames / frame rate
    // Taken from the audio stream's own duration, or from the container's duration when the stream
    // gives none.
    double audioSeconds = -1;
};

// If ffprobe prints nothing parseable, fromJson yields a null document and an empty object, so
// every field keeps its default.
Probe ProbeClip(const QString& path)
{
    QByteArray out;
    // -count_frames makes ffprobe decode the stream and report nb_read_frames, so the video length
    // is measured from frames actually present rather than from header values.
    RunProgram("ffprobe",
               {"-v", "error", "-count_frames", "-show_entries",
                "stream=codec_type,codec_name,nb_read_frames,r_frame_rate,duration:format=format_"
                "name,duration",
                "-of", "json", path},
               &out);
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    Probe p;
    p.format = root["format"].toObject()["format_name"].toString();
    const double formatSeconds = root["format"].toObject()["duration"].toString().toDouble();
    // With more than one stream of a kind, the last one listed sets the fields.
    for (const QJsonValue& s : root["streams"].toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream["codec_type"] == "video") {
            p.video = stream["codec_name"].toString();
            const QStringList rate = stream["r_frame_rate"].toString().split('/');
            // r_frame_rate is a fraction such as "30/1", giving 30; a clip with 45 counted frames
            // then measures 45 / 30 = 1.5 s.
            const double fps = rate.size() == 2 ? rate[0].toDouble() / rate[1].toDouble() : 0;
            p.videoSeconds = fps > 0 ? stream["nb_read_frames"].toString().toDouble() / fps : -1;
        } else if (stream["codec_type"] == "audio") {
            p.audio = stream["codec_name"].toString();
            const QString d = stream["duration"].toString();
            // Some containers give the audio stream no duration, so the whole file's duration
            // stands in for it.
            p.audioSeconds = d.isEmpty() ? formatSeconds : d.toDouble();
        }
    }
    return p;
}

// What decoding the clip prints: nothing for a whole clip.
QByteArray DecodeErrors(const QString& clip)
{
    // Returns a message instead of an empty result, so a QCOMPARE against an empty array fails and
    // shows why.
    if (!QFile::exists(clip)) {
        return "no clip " + clip.toUtf8();
    }
    QByteArray out;
    QByteArray err;
    // "-f null -" decodes every packet and throws the frames away, and "-v error" keeps stderr
    // empty unless decoding hits an error.
    const int status =
        RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, &out, &err);
    // A nonzero exit is prefixed with "exit N: ", so a failed decode never compares equal to
    // empty, even when it printed nothing.
    return status == 0 ? err : "exit " + QByteArray::number(status) + ": " + err;
}

// Reads each /proc entry's cmdline and reports whether any process has text as a substring of its
// arguments; entries whose cmdline cannot be opened are skipped.
bool ProcessMentions(const QString& text)
{
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8())) {
            return true;
        }
    }
    return false;
}

// A program folder of its own with the real front end and the shipped profiles.
struct Program : SplitProgram
{
    // Runs the front end at split, inherited from SplitProgram, with the caller's working
    // directory.
    int Run(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr) const
    {
        return RunProgram(split, args, out, err);
    }

    // Runs it from folder, stdout and stderr apart; -1 when it did not end.
    int RunIn(const QString& folder, const QStringList& args, QByteArray* out,
              QByteArray* err = nullptr) const
    {
        // Uses QProcess directly, not RunProgram, because only this path sets a working directory.
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(split, args);
        // If the program does not start within EventWaitMs, the result is -1.
        if (!p.waitForStarted(EventWaitMs)) {
            return -1;
        }
        // Closing stdin gives the program end of input, so anything that tries to read an answer
        // from it gets no answer instead of waiting.
        p.closeWriteChannel();
        // On timeout the process is killed and reaped before returning -1, so no run outlives the
        // test.
        if (!p.waitForFinished(EventWaitMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *out = p.readAllStandardOutput();
        if (err) {
            *err = p.readAllStandardError();
        }
        // A crash or kill gives -1 rather than whatever exit code Qt reports for it.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

// SkipEmptyParts drops the empty piece after a trailing newline, so "a\nb\n" gives two lines, not
// three.
QStringList Lines(const QByteArray& text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Each test builds its own Program folder, while m_sources holds the source clips made once in
// initTestCase and shared by every test.
class TestSplitCli : public QObject
{
    Q_OBJECT
    TempAppDir m_sources;
    // Path of the 4-second source clip; empty if MakeClip failed, which initTestCase checks.
    QString m_avi;

private slots:
    // Runs once before all tests. MPEG-4 video with MP3 audio in AVI is exactly what the
    // "lossless" row of everyProfile expects back when the source's own settings are kept.
    void initTestCase()
    {
        // Every frame a key frame, so that even a stream copy cuts where it is told.
        m_avi = MakeClip(m_sources.Path("source clip.avi"), 4.0,
                         {"-c:v", "mpeg4", "-g", "1", "-q:v", "5", "-c:a", "libmp3lame"});
        QVERIFY(!m_avi.isEmpty());
    }

    // 0.5 s to 3.5 s split three ways gives 1 s per clip; each clip may be off by one 1/30 s
    // frame, 0.05 s of start rounding, and 1e-6 of float slack.
    void threeSections()
    {
        Program program;
        QByteArray out;
        QByteArray err;
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "-n", "3", "-s", "0:0:0.5", "-e",
                              "0:0:3.5", "-o", program.app.Path("out"), "--overwrite", m_avi},
                             &out, &err),
                 0);
        // Progress and the success line go to stderr, leaving stdout for the clip paths alone.
        QVERIFY2(err.contains("Splitting is completed successfully."), err.constData());
        QVERIFY2(err.contains("Section 3/3  current 100%  total 100%"), err.constData());
        // stdout has the clips written, one path a line, and nothing else.
        QStringList clips;
        for (int i = 1; i <= 3; ++i) {
            // Clips are named from the source's base name, space included, plus "_Clip" and the
            // section number, with the profile's extension.
            clips << program.app.Path("out/source clip_Clip" + QString::number(i) + ".mp4");
        }
        QCOMPARE(Lines(out), clips);
        for (const QString& clip : clips) {
            const Probe p = ProbeClip(clip);
            QCOMPARE(p.video, QStringLiteral("h264"));
            QCOMPARE(p.audio, QStringLiteral("aac"));
            QVERIFY2(qAbs(p.videoSeconds - 1.0) <= 1.0 / 30 + 0.05 + 1e-6,
                     qPrintable(clip + ": " + QString::number(p.videoSeconds)));
        }
    }

    // Each row gives a profile name, the extension of its clip, ffprobe's format_name, and the
    // video and audio codec names; the audio-only row expects no video stream, so its video is
    // empty.
    void everyProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("audio");
        QTest::newRow("lossless") << "Settings of the source file."
                                  << ".avi"
                                  << "avi"
                                  << "mpeg4"
                                  << "mp3";
        QTest::newRow("mp4") << "MP4 (H.264 + AAC)"
                             << ".mp4"
                             << "mov,mp4,m4a,3gp,3g2,mj2"
                             << "h264"
                             << "aac";
        QTest::newRow("mkv") << "MKV (H.264 + AAC)"
                             << ".mkv"
                             << "matroska,webm"
                             << "h264"
                             << "aac";
        QTest::newRow("mov") << "MOV (H.264 + AAC)"
                             << ".mov"
                             << "mov,mp4,m4a,3gp,3g2,mj2"
                             << "h264"
                             << "aac";
        QTest::newRow("webm") << "WebM (VP9 + Opus)"
                              << ".webm"
                              << "matroska,webm"
                              << "vp9"
                              << "opus";
        QTest::newRow("avi") << "AVI (MPEG-4 + MP3)"
                             << ".avi"
                             << "avi"
                             << "mpeg4"
                             << "mp3";
        QTest::newRow("mpeg-2") << "MPEG-2 (DVD-style MPG)"
                                << ".mpg"
                                << "mpeg"
                                << "mpeg2video"
                                << "mp2";
        QTest::newRow("wmv") << "WMV (WMV2 + WMA2)"
                             << ".wmv"
                             << "asf"
                             << "wmv2"
                             << "wmav2";
        QTest::newRow("mp3") << "MP3 (audio only)"
                             << ".mp3"
                             << "mp3"
                             << ""
                             << "mp3";
    }
    // Cuts 1 s to 2.5 s, a 1.5 s clip, with every profile.
    void everyProfile()
    {
        QFETCH(QString, profile);
        QFETCH(QString, ext);
        QFETCH(QString, format);
        QFETCH(QString, video);
        QFETCH(QString, audio);
        Program program;
        QByteArray err;
        QCOMPARE(program.Run({"-p", profile, "-s", "0:0:1", "-e", "0:0:2.5", "-o",
                              program.app.Path("out"), "--overwrite", "-q", m_avi},
                             nullptr, &err),
                 0);
        const QString clip = program.app.Path("out/source clip_Clip1" + ext);
        // err is printed on failure because it is where the front end reports why no clip was
        // written.
        QVERIFY2(QFile::exists(clip), err.constData());
        const Probe p = ProbeClip(clip);
        QCOMPARE(p.format, format);
        QCOMPARE(p.video, video);
        QCOMPARE(p.audio, audio);
        // One frame, plus the 0.05 s the start's rounding may move; sound may end one audio
        // frame (at most 2048 samples) later.
        if (!video.isEmpty()) {
            QVERIFY2(qAbs(p.videoSeconds - 1.5) <= 1.0 / 30 + 0.05 + 1e-6,
                     qPrintable(QString::number(p.videoSeconds)));
        } else {
            // The audio bound is 2048 / 44100 ≈ 0.046 s plus 0.05 s, about 0.096 s in all.
            QVERIFY2(qAbs(p.audioSeconds - 1.5) <= 2048.0 / 44100 + 0.05,
                     qPrintable(QString::number(p.audioSeconds)));
        }
    }

    // Exit codes pinned here: 1 for a failed check, 2 for usage errors, 3 for a missing encoder,
    // and 4 when the one clip is kept.
    void exitCodes()
    {
        Program program;
        QByteArray err;
        // A failed check: caption and message, exit 1.
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "-s", "0:0:9", "-o",
                              program.app.Path("out"), m_avi},
                             nullptr, &err),
                 1);
        QCOMPARE(err.trimmed(), QByteArray("brindle-split: Invalid Start Time: Please varify the "
                                           "Start Time you selected."));
        // An unknown profile is reported with the output-path caption; the test pins the exact
        // text.
        QCOMPARE(program.Run({"-p", "No such profile", "-o", program.app.Path("out"), m_avi},
                             nullptr, &err),
                 1);
        QCOMPARE(err.trimmed(), QByteArray("brindle-split: Invalid Output Path: Please select a "
                                           "valid output profile."));
        // Usage errors: 2, each told in the form of other tools, with the program's name.
        const QList<QStringList> usage{
            {},
            {"--bogus", m_avi},
            {"-n"},
            {"--set", "Nonexistent=1", "-p", "MP4 (H.264 + AAC)", m_avi},
            {"--set", "novalue", "-p", "MP4 (H.264 + AAC)", m_avi},
            {"--overwrite", "--no-overwrite", m_avi},
        };
        for (const QStringList& args : usage) {
            QByteArray out;
            QCOMPARE(program.Run(args, &out, &err), 2);
            // Each usage error must be a single line on stderr that starts with the program's
            // name.
            QVERIFY2(err.startsWith("brindle-split: ") && Lines(err).size() == 1, err.constData());
            QVERIFY(out.isEmpty());
        }
        // Repeated for one case to pin the full wording of a usage message.
        QCOMPARE(program.Run({"--bogus", m_avi}, nullptr, &err), 2);
        QCOMPARE(err.trimmed(), QByteArray("brindle-split: Unknown option 'bogus'."));
        // No in the one-clip mode: 4, and the old clip stays.
        const QString old = program.app.WriteFile("out/source clip_Clip1.mp4", "old");
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "-o", program.app.Path("out"),
                              "--no-overwrite", m_avi}),
                 4);
        QCOMPARE(QFile(old).size(), 3);
        // No encoder: 3.
        QFile::remove(program.app.Paths().EncoderPath());
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "-o", program.app.Path("out"),
                              "--overwrite", m_avi},
                             nullptr, &err),
                 3);
        QVERIFY(err.contains("brindle-split: Error. Please re-install Brindle Video Splitter"));
    }

    // --help tells the time forms, the exit codes and two examples that work.
    void help()
    {
        Program program;
        QByteArray out;
        // Help goes to stdout and exits 0.
        QCOMPARE(program.Run({"--help"}, &out), 0);
        for (const char* part : {"Usage:", "--dry-run", "TIME", "90.5", "1:30", "00:01:30.5",
                                 "Exit status:", "130", "Examples:"}) {
            QVERIFY2(out.contains(part), part);
        }
        // The exit-status table is checked by its layout, a new line, two spaces, the code, and
        // two spaces; 130 is checked only as text above.
        for (int code : {0, 1, 2, 3, 4}) {
            QVERIFY2(out.contains("\n  " + QByteArray::number(code) + "  "), out.constData());
        }
    }

    // Times as FFmpeg takes them are taken as well as the program's own.
    void times_data()
    {
        // start and end are passed as given, and cut is the "-ss ... -t ..." text expected in the
        // dry-run command.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("cut"); // what the front end is told, or "" for a refusal
        QTest::newRow("program's") << "0:0:1"
                                   << "0:0:2.5"
                                   << "-ss 1.0 -t 1.5 ";
        QTest::newRow("seconds") << "1"
                                 << "2.5"
                                 << "-ss 1.0 -t 1.5 ";
        // 1.25 s is printed as -ss 1.3, rounded to one decimal, while the length 3 - 1.25 = 1.75
        // keeps the exact start.
        QTest::newRow("m:s") << "0:1.25"
                             << "0:03"
                             << "-ss 1.3 -t 1.75 ";
        QTest::newRow("hh:mm:ss") << "00:00:00.5"
                                  << "00:00:03.5"
                                  << "-ss 0.5 -t 3 ";
        QTest::newRow("trailing dot") << "1."
                                      << "3"
                                      << "-ss 1.0 -t 2 ";
        QTest::newRow("four fields") << "0:0:0:1"
                                     << "3"
                                     << "";
        QTest::newRow("letters") << "1s"
                                 << "3"
                                 << "";
        QTest::newRow("negative") << "-1"
                                  << "3"
                                  << "";
    }
    // All refusals give exit 1 with the start-time message; accepted forms must put the cut right
    // after the quoted input path and before the codec options.
    void times()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, cut);
        Program program;
        QByteArray out;
        QByteArray err;
        const int code = program.Run({"-p", "MP4 (H.264 + AAC)", "-s", start, "-e", end, "-o",
                                      program.app.Path("out"), "--dry-run", m_avi},
                                     &out, &err);
        if (cut.isEmpty()) {
            QCOMPARE(code, 1);
            QCOMPARE(err.trimmed(), QByteArray("brindle-split: Invalid Start Time: Please varify "
                                               "the Start Time you selected."));
        } else {
            QCOMPARE(code, 0);
            // The leading quote closes the input path, so the cut must be the first option after
            // it.
            QVERIFY2(out.contains("\" " + cut.toUtf8() + "-c:v libx264"), out.constData());
        }
    }

    // Without Preferences.ini the clips go to the current folder; with one, where it says.
    void defaultOutputFolder()
    {
        // RunIn runs from "here" with no -o, so the clip must land in that working folder.
        Program program;
        QDir().mkpath(program.app.Path("here"));
        QByteArray out;
        QCOMPARE(program.RunIn(program.app.Path("here"), {"-p", "MP4 (H.264 + AAC)", m_avi}, &out),
                 0);
        const QString clip = program.app.Path("here/source clip_Clip1.mp4");
        QCOMPARE(Lines(out), QStringList{clip});
        QVERIFY(QFile::exists(clip));
        QByteArray error;
        // A clip that decodes with no errors shows the encode finished.
        RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, &error);
        QVERIFY2(error.isEmpty(), error.constData());
        // Preferences with the fixed folder on: that folder, wherever it is run from.
        program.app.WriteFile("Preferences.ini", "[Main]\nAptotic=1\nOutput Dir=" +
                                                     program.app.Path("out/").toUtf8() + "\n");
        QCOMPARE(program.RunIn(program.app.Path("here"),
                               {"-p", "MP4 (H.264 + AAC)", "--dry-run", m_avi}, &out),
                 0);
        // The dry-run line ends with the quoted output path, which must be in out/ even though the
        // run starts in "here".
        QVERIFY2(out.trimmed().endsWith(
                     QString("\"" + program.app.Path("out/source clip_Clip1.mp4") + "\"").toUtf8()),
                 out.constData());
    }

    // A dry run settles existing clips as a run would, asking nothing: a skipped section is
    // not printed, a one-clip run that keeps its clip ends with 4.
    void dryRunExistingClips_data()
    {
        // Each row gives extra options, an optional Preferences.ini, the section count, the
        // expected exit code, and the sections whose commands are printed.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("preferences"); // "" for none
        QTest::addColumn<int>("sections");           // 1: one clip
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QList<int>>("printed");
        const QByteArray keep = "[Main]\nOverwrite=0\n";
        const QByteArray replace = "[Main]\nOverwrite=1\n";
        // With no preference, --no-overwrite keeps the one clip, so nothing is printed and the
        // exit is 4.
        QTest::newRow("one, --no-overwrite")
            << QStringList{"--no-overwrite"} << QByteArray() << 1 << 4 << QList<int>{};
        QTest::newRow("one, --overwrite")
            << QStringList{"--overwrite"} << keep << 1 << 0 << QList<int>{1};
        QTest::newRow("one, preference keep") << QStringList{} << keep << 1 << 4 << QList<int>{};
        QTest::newRow("one, preference replace")
            << QStringList{} << replace << 1 << 0 << QList<int>{1};
        // With no flag and no preferences, the one-clip run replaces the existing clip.
        QTest::newRow("one, no preferences")
            << QStringList{} << QByteArray() << 1 << 0 << QList<int>{1};
        // The flag wins over the preference: "replace" in the file, but --no-overwrite skips
        // section 2.
        QTest::newRow("three, --no-overwrite")
            << QStringList{"--no-overwrite"} << replace << 3 << 0 << QList<int>{1, 3};
        QTest::newRow("three, preference keep")
            << QStringList{} << keep << 3 << 0 << QList<int>{1, 3};
        QTest::newRow("three, --overwrite")
            << QStringList{"--overwrite"} << keep << 3 << 0 << QList<int>{1, 2, 3};
    }
    // One "old" clip is placed, and the dry run must print only the sections that would be
    // written.
    void dryRunExistingClips()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, preferences);
        QFETCH(int, sections);
        QFETCH(int, exitCode);
        QFETCH(QList<int>, printed);
        Program program;
        if (!preferences.isEmpty()) {
            program.app.WriteFile("Preferences.ini", preferences);
        }
        // The clip of section 1 in the one-clip mode, of section 2 of three.
        const int existing = sections == 1 ? 1 : 2;
        const QString old = program.app.WriteFile(
            "out/source clip_Clip" + QByteArray::number(existing) + ".mp4", "old");
        QStringList args{"-p", "MP4 (H.264 + AAC)", "-o", program.app.Path("out"), "--dry-run"};
        if (sections > 1) {
            args << "-n" << QString::number(sections);
        }
        QByteArray out;
        QByteArray err;
        // The source path goes last, after any per-row options.
        QCOMPARE(program.Run(args + options + QStringList{m_avi}, &out, &err), exitCode);
        QStringList outputs;
        for (const QString& line : Lines(out)) {
            // Every stdout line must be an encoder command line, not a bare path.
            QVERIFY2(line.startsWith(program.app.Paths().EncoderPath() + " -y -i "),
                     qPrintable(line));
            // Takes the text between the last two quotes, the output path: for '... "in.avi" -ss
            // 1.0 "out/x.mp4"' it is out/x.mp4.
            outputs << line.section(u'"', -2, -2);
        }
        QStringList expected;
        for (int i : printed) {
            expected << program.app.Path("out/source clip_Clip" + QString::number(i) + ".mp4");
        }
        QCOMPARE(outputs, expected);
        QCOMPARE(QFile(old).size(), 3); // a dry run writes nothing
        // The keeping message must appear exactly when the section with the existing clip is not
        // printed.
        QCOMPARE(err.contains("brindle-split: keeping the existing " + old.toUtf8()),
                 !printed.contains(existing));
    }

    // 0 s to 2 s in two sections gives 1 s each, so the second command starts at 1.0 and lasts 1.
    void setAndDryRun()
    {
        Program program;
        QByteArray out;
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "--set", "Video Size=Custom Size", "--set",
                              "Video Size=160x120", "--set", "Audio Bitrate=192k", "-n", "2", "-e",
                              "0:0:2", "-o", program.app.Path("out"), "--dry-run", m_avi},
                             &out),
                 0);
        // One line per section.
        const QStringList lines = QString::fromUtf8(out).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        // The whole command is pinned, showing where each --set value lands among the profile's
        // options.
        QCOMPARE(lines[1], program.app.Paths().EncoderPath() + " -y -i \"" + m_avi +
                               "\" -ss 1.0 -t 1 -c:v libx264 -s 160x120 -crf 23 -c:a aac -b:a 192k "
                               "-preset veryfast -pix_fmt yuv420p -movflags +faststart \"" +
                               program.app.Path("out/source clip_Clip2.mp4") + "\"");
        // A dry run writes no clips.
        QVERIFY(!QFile::exists(program.app.Path("out/source clip_Clip1.mp4")));
        // The bit rate of an H.264 profile takes effect once Quality leaves the constant rate.
        QCOMPARE(program.Run({"-p", "MP4 (H.264 + AAC)", "--set", "Quality=By Bit Rate", "--set",
                              "Bit Rate=2000k", "-o", program.app.Path("out"), "--dry-run", m_avi},
                             &out),
                 0);
        // Once Quality is By Bit Rate, -b:v replaces -crf.
        QVERIFY2(out.contains(" -c:v libx264 -b:v 2000k -c:a aac") && !out.contains("-crf"),
                 out.constData());
    }

    // SIGINT stops the encoder, which closes the clip written so far: it decodes, and nothing
    // is left running.
    void interrupted()
    {
        Program program;
        // A 20 s clip, built without "-g 1", gives the encoder time to be interrupted mid-section.
        const QString longer = MakeClip(m_sources.Path("long.avi"), 20.0,
                                        {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame"});
        QVERIFY(!longer.isEmpty());
        QProcess split;
        // Paced at the video's own speed, so the stop falls within the section on any machine.
        split.start(program.split, {"-p", "MP4 (H.264 + AAC)", "--set", "Deinterlace=realtime",
                                    "-o", program.app.Path("out"), "--overwrite", longer});
        QVERIFY(split.waitForStarted());
        const QString clip = program.app.Path("out/long_Clip1.mp4");
        QByteArray err;
        // Well into the section: the clip's file exists and progress has been reported.
        QTRY_VERIFY2_WITH_TIMEOUT((err += split.readAllStandardError()).contains("current") &&
                                      QFile(clip).size() > 0,
                                  err.constData(), 120000);
        ::kill(pid_t(split.processId()), SIGINT);
        QVERIFY(split.waitForFinished(120000));
        // 130 is 128 plus SIGINT's number 2, the usual exit code for an interrupt.
        QCOMPARE(split.exitCode(), 130);
        // Checked before decoding, so no encoder is still writing the file the decode reads.
        QVERIFY(!ProcessMentions(clip)); // no FFmpeg of ours is left writing the clip
        QCOMPARE(DecodeErrors(clip), QByteArray());
    }

    // A section FFmpeg could not write: its clip and FFmpeg's message on standard error, no
    // success line, exit 5.
    void failures_data()
    {
        // Any one of the listed messages passes, because the wording depends on how the failure
        // was caused.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("messages"); // one of them is printed
        QTest::newRow("rejected option") << "option" << QStringList{"nosuchcodec"};
        QTest::newRow("unwritable folder")
            << "unwritable" << QStringList{"Read-only file system", "Permission denied"};
        QTest::newRow("full disk") << "full" << QStringList{"No space left on device"};
        QTest::newRow("missing ffmpeg") << "ffmpeg" << QStringList{"ffmpeg was not found"};
        QTest::newRow("nothing left after the clamp") << "clamp" << QStringList{"nothing to cut"};
    }
    // Two sections from 0 s to 2 s with the AVI profile; each cause breaks the run in its own way,
    // and every case must exit 5.
    void failures()
    {
        QFETCH(QString, cause);
        QFETCH(QStringList, messages);
        Program program;
        const QString out = program.app.Path("out");
        std::optional<TmpfsMount> mount;
        std::optional<ScopedPath> path;
        QStringList args{"-p", "AVI (MPEG-4 + MP3)", "-n", "2", "-e", "0:0:2", "-o",
                         out,  "--overwrite",        m_avi};
        if (cause == "option") {
            // The bad codec is prepended so it applies before the profile's other settings.
            args = QStringList{"--set", "Video Codec=nosuchcodec"} + args;
        } else if (cause == "unwritable" && ::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
        } else if (cause == "unwritable" || cause == "full") {
            // 16 KB fills up at once; "ro" makes the mount read-only. The test skips if mounting
            // is not possible.
            mount.emplace(out, cause == "full" ? "size=16k" : "ro,size=16k");
            if (!mount->Mounted()) {
                QSKIP(qPrintable(mount->Reason()));
            }
        } else if (cause == "ffmpeg") {
            path.emplace(program.app.Path("Profiles").toUtf8()); // a PATH without ffmpeg
        } else if (cause == "clamp") {
            // From -5 s to 2 s, 7 s in all, split into two 3.5 s sections.
            args = QStringList{"-s", "0:0:-5"} + args; // sections -5 to -1.5 and -1.5 to 2
        }
        QByteArray stdOut;
        QByteArray err;
        // Exit 5 even in the clamp case, where one clip was written.
        QCOMPARE(program.Run(args, &stdOut, &err), 5);
        QVERIFY2(!err.contains("completed successfully"), err.constData());
        const QString clip1 = out + "/source clip_Clip1.avi";
        const QString clip2 = out + "/source clip_Clip2.avi";
        // The failed clip's path is named on stderr along with FFmpeg's message.
        QVERIFY2(err.contains(clip1.toUtf8()), err.constData());
        QVERIFY2(std::any_of(messages.begin(), messages.end(),
                             [&](const QString& m) { return err.contains(m.toUtf8()); }),
                 err.constData());
        if (cause == "clamp") {
            // The second section, -1.5 to 2 s, is the part from 0 to 2 s.
            QVERIFY2(!err.contains(clip2.toUtf8()), err.constData());
            // stdout lists only clips actually written.
            QCOMPARE(stdOut.trimmed(), clip2.toUtf8()); // the one clip written
            QCOMPARE(DecodeErrors(clip2), QByteArray());
            // The clamped section covers 0 s to 2 s, so its clip is 2 s long.
            QVERIFY2(qAbs(ProbeClip(clip2).videoSeconds - 2.0) <= 1.0 / 30 + 0.05 + 1e-6,
                     qPrintable(QString::number(ProbeClip(clip2).videoSeconds)));
        } else {
            // Section 2 is attempted and named too, showing one failed section does not stop the
            // job.
            QVERIFY2(err.contains(clip2.toUtf8()), err.constData()); // the job went on
            QCOMPARE(stdOut, QByteArray()); // no clip is said to be written
        }
        // Restores the owner's write permission removed at the start of the "unwritable" case.
        if (cause == "unwritable" && !mount) {
            QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Paths that FFmpeg would read as a protocol or an option are local files all the same.
    void pathsAreFiles()
    {
        // The input named "concat:trip.avi" looks like an FFmpeg protocol and the folder "-out"
        // looks like an option; both are given as relative paths from the working folder.
        Program program;
        QDir work(program.app.Path(""));
        QVERIFY(QFile::copy(m_avi, work.filePath("concat:trip.avi")));
        QVERIFY(work.mkpath("-out"));
        QProcess split;
        split.setWorkingDirectory(work.path());
        split.start(program.split, {"-p", "MKV (H.264 + AAC)", "-e", "0:0:1", "-o", "-out",
                                    "--overwrite", "-q", "concat:trip.avi"});
        QVERIFY(split.waitForFinished(120000));
        QVERIFY2(split.exitCode() == 0, split.readAllStandardError().constData());
        // The clip keeps the "concat:trip" base name inside "-out".
        const QString clip = work.filePath("-out/concat:trip_Clip1.mkv");
        QCOMPARE(DecodeErrors(clip), QByteArray());
        QCOMPARE(ProbeClip(clip).video, QStringLiteral("h264"));
    }
};

BRINDLE_TEST_CLASS(TestSplitCli)
#include "tst_split_cli.moc"
