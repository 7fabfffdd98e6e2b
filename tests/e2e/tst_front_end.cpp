// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder front end ("wmaspi.dll") over the real FFmpeg.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

const QString FrontEnd = QStringLiteral(BRINDLE_APPDIR "/wmaspi.dll");

} // namespace

class TestFrontEnd : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;
    QString m_source;

    QString m_long;

    QString LongSource()
    {
        if (m_long.isEmpty()) {
            m_long = MakeClip(m_dir.Path("long.avi"), 20.0, {"-c:v", "mpeg4", "-c:a", "libmp3lame"},
                              "640x480");
        }
        return m_long;
    }

private slots:
    void initTestCase()
    {
        m_source = MakeClip(m_dir.Path("src.avi"), 3.0, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
        QVERIFY(!m_source.isEmpty());
    }

    // The contract's command line: progress as "time=<seconds> ", FFmpeg's exit status.
    void contractForm()
    {
        QByteArray out;
        QByteArray err;
        const QString clip = m_dir.Path("out.mkv");
        QCOMPARE(RunProgram(FrontEnd,
                            {"-y", "-i", m_source, "-ss", "1.0", "-t", "1.5", "-c:v", "libx264",
                             "-preset", "ultrafast", clip},
                            &out, &err),
                 0);
        QVERIFY2(out.startsWith("time="), out.constData());
        QList<QByteArray> reports = out.split('\n');
        reports.removeAll(QByteArray());
        for (const QByteArray& r : reports) {
            QVERIFY2(r.startsWith("time=") && r.endsWith(' ') && !r.contains('-'), r.constData());
        }
        QVERIFY(reports.last().startsWith("time=1.5"));
        QVERIFY(!err.contains("time=")); // FFmpeg's own status line is left out
        // A failing encode returns FFmpeg's status and its message.
        QVERIFY(RunProgram(FrontEnd,
                           {"-y", "-i", m_dir.Path("none.avi"), "-ss", "0.0", "-t", "1", clip},
                           &out, &err) != 0);
        QVERIFY(err.contains("No such file or directory"));
    }

    void otherFormsUnchanged()
    {
        QByteArray out;
        QCOMPARE(RunProgram(FrontEnd, {"-version"}, &out), 0);
        QVERIFY(out.startsWith("ffmpeg version"));
    }

    void ffmpegMissing()
    {
        const QString copy = m_dir.Path("alone/wmaspi.dll");
        QDir().mkpath(m_dir.Path("alone"));
        QVERIFY(QFile::copy(FrontEnd, copy));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", m_dir.Path("alone"));
        p.setProcessEnvironment(env);
        p.start(copy, {"-version"});
        QVERIFY(p.waitForFinished(EventWaitMs));
        QCOMPARE(p.exitCode(), 127);
        QVERIFY(p.readAllStandardError().contains("ffmpeg was not found"));
    }

    // Stopped at any of several moments, FFmpeg still closes the clip: every partial clip
    // decodes. Each row is one container and one delay after the clip's first bytes, so a
    // failure names both and runs again the same way.
    void stoppedClipsDecode_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("delayMs");
        const struct
        {
            const char* name;
            QStringList options;
            const char* ext;
        } containers[] = {
            {"mp4 +faststart",
             {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-movflags", "+faststart"},
             "mp4"},
            {"mkv", {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac"}, "mkv"},
            {"webm",
             {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"},
             "webm"},
        };
        for (const auto& c : containers) {
            for (const int delayMs : {0, 250, 700, 1400}) {
                QTest::addRow("%s, after %d ms", c.name, delayMs)
                    << c.options << QString::fromLatin1(c.ext) << delayMs;
            }
        }
    }
    void stoppedClipsDecode()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, ext);
        QFETCH(int, delayMs);
        const QString longer = LongSource();
        QVERIFY(!longer.isEmpty());
        const QString clip = m_dir.Path(QStringLiteral("stopped%1.").arg(delayMs) + ext);
        QProcess p;
        // In a group of its own, stopped as the program stops it: SIGTERM to the group.
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
        // Paced at the video's own speed, so the stop falls within the section.
        p.start(FrontEnd,
                QStringList{"-y", "-i", longer, "-ss", "0.0", "-t", "20", "-vf", "realtime"} +
                    options + QStringList{clip});
        QVERIFY(p.waitForStarted());
        QByteArray seen;
        QTRY_VERIFY2_WITH_TIMEOUT((seen += p.readAllStandardOutput()).contains("time=") &&
                                      QFile(clip).size() > 0,
                                  (seen + p.readAllStandardError()).constData(), 120000);
        QTest::qWait(delayMs);
        ::kill(-pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(120000));
        QByteArray err;
        QCOMPARE(
            RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, &err), 0);
        QCOMPARE(err, QByteArray());
    }

    // The section's times as FFmpeg needs them: a negative start clamped with the duration
    // shortened by as much, a duration in exponent form written out, nothing to cut refused.
    void sectionTimes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<double>("seconds"); // the clip's length; -1: refused
        QTest::newRow("negative start") << "-1.0"
                                        << "2" << 1.0;
        QTest::newRow("exponent duration") << "0.5"
                                           << "1E0" << 1.0;
        QTest::newRow("tiny but valid") << "0.5"
                                        << "5E-6" << 0.0;
        QTest::newRow("shorter than a microsecond") << "0.5"
                                                    << "9.31322575049159E-10" << -1.0;
        QTest::newRow("before the video") << "-2.0"
                                          << "1.5" << -1.0;
    }
    void sectionTimes()
    {
        QFETCH(QString, start);
        QFETCH(QString, duration);
        QFETCH(double, seconds);
        const QString clip = m_dir.Path("times.mkv");
        QFile::remove(clip);
        QByteArray out;
        QByteArray err;
        const int status = RunProgram(FrontEnd,
                                      {"-y", "-i", m_source, "-ss", start, "-t", duration, "-c:v",
                                       "libx264", "-preset", "ultrafast", "-an", clip},
                                      &out, &err);
        if (seconds < 0) {
            QCOMPARE(status, 1);
            QVERIFY2(err.contains("nothing to cut"), err.constData());
            QVERIFY(!QFile::exists(clip));
            return;
        }
        QVERIFY2(status == 0, err.constData());
        QByteArray frames;
        RunProgram("ffprobe",
                   {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                    "stream=nb_read_frames", "-of", "csv=p=0", clip},
                   &frames);
        // 30 frames a second, give or take the frame a cut may fall on; a section shorter than
        // a frame still gets the one frame it touches.
        const int expected = qMax(1, int(seconds * 30 + 0.5));
        QVERIFY2(qAbs(frames.trimmed().toInt() - expected) <= 1, frames.constData());
    }

    // A source cut short (while the job ran, say): FFmpeg writes what there is and exits with
    // 0; the section fails, saying why. The whole source still cuts as it always did.
    void sourceEndedEarly_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("ts") << "ts" << QStringList{"-c:v", "mpeg4", "-c:a", "mp2"};
        QTest::newRow("mkv") << "mkv" << QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    }
    void sourceEndedEarly()
    {
        QFETCH(QString, ext);
        QFETCH(QStringList, options);
        const QString whole = MakeClip(m_dir.Path("whole." + ext), 10.0, options);
        QVERIFY(!whole.isEmpty());
        const QString cut = m_dir.Path("cut." + ext);
        QFile::remove(cut);
        QVERIFY(QFile::copy(whole, cut));
        QVERIFY(QFile::resize(cut, QFileInfo(whole).size() * 4 / 10));
        const QString clip = m_dir.Path("early.mp4");
        const QStringList section{"-ss",  "1.0",     "-t",      "8",
                                  "-c:v", "libx264", "-preset", "ultrafast"};
        QByteArray err;
        QCOMPARE(RunProgram(FrontEnd, QStringList{"-y", "-i", whole} + section + QStringList{clip},
                            nullptr, &err),
                 0);
        QCOMPARE(RunProgram(FrontEnd, QStringList{"-y", "-i", cut} + section + QStringList{clip},
                            nullptr, &err),
                 1);
        QVERIFY2(err.contains("the source ended early"), err.constData());
    }

    // Killed alone, the front end takes FFmpeg with it.
    void killedAlone()
    {
        const QString longer = LongSource();
        QVERIFY(!longer.isEmpty());
        const QString clip = m_dir.Path("killed.webm");
        QProcess p;
        p.start(FrontEnd, {"-y", "-i", longer, "-ss", "0.0", "-t", "20", "-vf", "realtime", "-c:v",
                           "libvpx-vp9", "-deadline", "realtime", clip});
        QVERIFY(p.waitForStarted(EventWaitMs));
        QByteArray seen;
        QTRY_VERIFY2_WITH_TIMEOUT((seen += p.readAllStandardOutput()).contains("time="),
                                  (seen + p.readAllStandardError()).constData(), EventWaitMs);
        QVERIFY(AnyProcessMentions(clip));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(EventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!AnyProcessMentions(clip), EventWaitMs);
    }
};

BRINDLE_TEST_CLASS(TestFrontEnd)
#include "tst_front_end.moc"
