// SPDX-License-Identifier: GPL-3.0-or-later
// Lossless sections that cannot be written as asked fail as sections, through brindle-split,
// the real front end and the real FFmpeg: never a clip without its video, cut short, or from
// before its mark reported as written.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>

namespace {

const QString ProgramDir = QStringLiteral(BRINDLE_APPDIR);
const QString Lossless = QStringLiteral("Settings of the source file.");

// Exit codes of brindle-split.
constexpr int Ok = 0;
constexpr int SectionFailed = 5;

// The number of video packets FFmpeg reads from a file; -1 when it cannot open it.
int VideoPackets(const QString& path)
{
    QByteArray out;
    if (RunProgram("ffprobe",
                   {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                    "stream=nb_read_packets", "-of", "csv=p=0", path},
                   &out) != 0) {
        return -1;
    }
    return out.trimmed().isEmpty() ? 0 : out.trimmed().toInt();
}

// One hash per decoded video frame.
QStringList Hashes(const QString& path)
{
    QByteArray out;
    RunProgram("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"}, &out);
    QStringList hashes;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
        }
    }
    return hashes;
}

struct Program : SplitProgram
{
    Program() : SplitProgram({Lossless}) {}

    int Split(const QString& source, const QStringList& range, QByteArray* out,
              QByteArray* err) const
    {
        return RunProgram(split,
                          QStringList{"-p", Lossless, "-o", app.Path("out"), "--overwrite", "-q"} +
                              range + QStringList{source},
                          out, err, 600000);
    }
};

} // namespace

class TestLosslessFaults : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;

private slots:
    // Codecs whose frames the front end cannot rebuild here fall back to key-frame cuts; every
    // clip reported as written must hold its video, and a run that cannot write one fails.
    void clipsHoldTheirVideo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("video");
        QTest::addColumn<bool>("rebuilt"); // cut on the marks, with no key-frame note
        QTest::newRow("AV1 MP4") << "av1.mp4"
                                 << QStringList{"-c:v", "libsvtav1", "-preset", "12", "-g", "60"}
                                 << true;
        QTest::newRow("AV1 MKV") << "av1.mkv"
                                 << QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-g", "60"}
                                 << true;
        QTest::newRow("MS-MPEG4v3 AVI 10 fps")
            << "msmpeg4.avi" << QStringList{"-c:v", "msmpeg4", "-r", "10", "-g", "20"} << false;
        QTest::newRow("Cinepak AVI")
            << "cinepak.avi" << QStringList{"-c:v", "cinepak", "-g", "25"} << false;
        // Open groups: the B-frames before each key frame are stored after it; rebuilt on the
        // marks by the front end's own writer.
        QTest::newRow("Xvid AVI with B-frames")
            << "xvid.avi" << QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "30"}
            << true;
    }
    void clipsHoldTheirVideo()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, video);
        QFETCH(bool, rebuilt);
        const QString source = m_dir.Path(name);
        QVERIFY(
            RunFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6",
                                  "-f", "lavfi", "-i", "sine=duration=6"} +
                      video + QStringList{"-c:a", "mp3", source}));
        Program program;
        QByteArray out;
        QByteArray err;
        const int code =
            program.Split(source, {"-n", "3", "-s", "0:0:0.9", "-e", "0:0:5.3"}, &out, &err);
        QVERIFY2(code == Ok || code == SectionFailed, err.constData());
        const QList<QByteArray> clips = out.trimmed().split('\n');
        if (code == Ok) {
            QCOMPARE(clips.size(), 3);
            // Each clip cut on key frames is told on stderr, even with -q.
            QCOMPARE(err.count("_Clip"), rebuilt ? 0 : 3);
            QCOMPARE(err.count("cutting on key frames, not on the marks"), rebuilt ? 0 : 3);
        }
        for (const QByteArray& clip : clips) {
            if (!clip.isEmpty()) {
                QVERIFY2(VideoPackets(QString::fromUtf8(clip)) > 0, clip.constData());
            }
        }
        if (code == Ok) {
            // Cut on key frames, the clips still tile: together they are a run of the
            // source's frames without a gap or a repeat.
            QStringList joined;
            for (const QByteArray& clip : clips) {
                joined += Hashes(QString::fromUtf8(clip));
            }
            if (rebuilt) {
                // Re-encoded, the frames are no longer the source's packets: each clip holds
                // the frames of its section as the command line gives it (starts 0.9, 2.4 and
                // 3.8 s, each 1.4667 s long), 37 at 25 frames/s.
                for (const QByteArray& clip : clips) {
                    QCOMPARE(Hashes(QString::fromUtf8(clip)).size(), 37);
                }
            } else {
                const QStringList frames = Hashes(source);
                const qsizetype from = frames.indexOf(joined.value(0));
                QVERIFY(from >= 0);
                QCOMPARE(joined, frames.mid(from, joined.size()));
                // The last clip runs on to the next key frame: the range's last frame (5.3 s
                // into the 6 s source) is in it, and it says so.
                const double rate = double(frames.size()) / 6.0;
                const qsizetype lastInRange = qsizetype(std::ceil(5.3 * rate)) - 1;
                QVERIFY2(from + joined.size() > lastInRange,
                         qPrintable(QStringLiteral("clips end before frame %1").arg(lastInRange)));
                QCOMPARE(err.count("after its end mark"), 1);
            }
        }
    }

    // The first half of a "+faststart" MP4: its index promises 12 s, its data holds about 6.
    void truncatedSourceFails()
    {
        const QString whole = m_dir.Path("whole.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=12", "-c:v",
                           "libx264", "-g", "25", "-movflags", "+faststart", whole}));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = m_dir.WriteFile("half.mp4", file.read(file.size() / 2));
        Program program;
        QByteArray out;
        QByteArray err;
        QCOMPARE(program.Split(source, {"-n", "3", "-s", "0:0:1.3", "-e", "0:0:10.7"}, &out, &err),
                 SectionFailed);
        QVERIFY2(err.contains("the source ended early"), err.constData());
        // The first section lies in what is left: it is written, and in full.
        const QList<QByteArray> clips = out.trimmed().split('\n');
        QCOMPARE(clips.size(), 1);
        QVERIFY(clips[0].endsWith("half_Clip1.mp4"));
        QCOMPARE(VideoPackets(QString::fromUtf8(clips[0])), 78);
        QVERIFY(!QFileInfo::exists(program.app.Path("out/half_Clip3.mp4")));
    }

    // A section that starts after the last frame has begun holds no frame: it must not be
    // given a group of pictures from before its mark.
    void sectionWithoutFrameFails()
    {
        const QString source = m_dir.Path("short.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=4", "-c:v",
                           "libx264", "-g", "40", source}));
        Program program;
        QByteArray out;
        QByteArray err;
        QCOMPARE(program.Split(source, {"-n", "1", "-s", "0:0:3.95", "-e", "0:0:4"}, &out, &err),
                 SectionFailed);
        QVERIFY2(err.contains("holds no video frame"), err.constData());
        QVERIFY(out.trimmed().isEmpty());
    }

    // A clip that does not fit on the disk fails, and no clip without its index is left as
    // written.
    void fullDiskFails_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Inside groups of pictures: rebuilt parts and a join. On key frames: the copy this
        // program writes itself.
        QTest::newRow("inside groups") << "0:0:0.5"
                                       << "0:0:3.5";
        QTest::newRow("on key frames") << "0:0:0"
                                       << "0:0:2";
    }

    void fullDiskFails()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString source = m_dir.Path("big.mp4");
        if (!QFile::exists(source)) {
            QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4",
                               "-c:v", "libx264", "-g", "50", "-crf", "10", source}));
        }
        Program program;
        TmpfsMount mount(program.app.Path("out"), "size=64k");
        if (!mount.Mounted()) {
            QSKIP(qPrintable(mount.Reason()));
        }
        QByteArray out;
        QByteArray err;
        QCOMPARE(program.Split(source, {"-n", "1", "-s", from, "-e", to}, &out, &err),
                 SectionFailed);
        QVERIFY(!err.contains("completed successfully"));
        QVERIFY(out.trimmed().isEmpty());
    }

    // A reader of the front end's output that goes away takes neither the front end nor its
    // temporary folder with it: it ends with a status of its own and removes the folder.
    void closedReader()
    {
        const QString source = m_dir.Path("reader.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=6", "-c:v",
                           "libx264", "-g", "50", source}));
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString clip = temp.filePath("clip.mp4");
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", temp.path());
        shell.setProcessEnvironment(env);
        // "true" has gone before the first progress report is written.
        shell.start("bash", {"-c", "\"$@\" | true; exit \"${PIPESTATUS[0]}\"", "bash",
                             ProgramDir + "/wmaspi.dll", "-y", "-i", source, "-ss", "1.3", "-t",
                             "3.1", "-map", "0", "-c", "copy", clip});
        QVERIFY(shell.waitForFinished(EventWaitMs));
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QVERIFY2(shell.exitCode() != 128 + SIGPIPE, shell.readAllStandardError().constData());
        if (shell.exitCode() == 0) {
            QCOMPARE(VideoPackets(clip), 77);
        }
        const QStringList left =
            QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(left == QStringList{"clip.mp4"} || left.isEmpty(), qPrintable(left.join(' ')));
    }
};

BRINDLE_TEST_CLASS(TestLosslessFaults)
#include "tst_lossless_faults.moc"
