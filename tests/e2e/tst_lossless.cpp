// SPDX-License-Identifier: GPL-3.0-or-later
// Lossless sections through brindle-split, the real front end and the real FFmpeg: each clip
// starts on the frame at its mark, the clips tile the range, and the frames between the key
// frames are the source's own packets.
#include "GeneratedClips.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>

namespace {

const QString ProgramDir = QStringLiteral(BRINDLE_APPDIR);
const QString Lossless = QStringLiteral("Settings of the source file.");
constexpr int Rate = 30;
constexpr int Gop = 5 * Rate; // a key frame every 5 s

QByteArray Ffmpeg(const QStringList& args, bool* ok = nullptr)
{
    QByteArray out;
    QByteArray err;
    const bool done =
        RunProgram("ffmpeg", QStringList{"-v", "error", "-nostdin"} + args, &out, &err) == 0;
    if (!done) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(' ')), err.constData());
    }
    if (ok) {
        *ok = done;
    }
    return out;
}

// One hash per frame (decoded) or per packet (copied; "bsf" filters the packets first).
QStringList Hashes(const QString& path, bool decoded, const QString& bsf = {})
{
    QStringList args{"-i", path, "-map", "0:v:0"};
    if (!decoded) {
        args += {"-c", "copy"};
        if (!bsf.isEmpty()) {
            args += {"-bsf:v", bsf};
        }
    }
    args += {"-f", "framemd5", "-"};
    QStringList hashes;
    for (const QByteArray& line : Ffmpeg(args).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) {
            hashes << QString::fromLatin1(line.split(',').last().trimmed());
        }
    }
    return hashes;
}

// The luma of one decoded frame: the first of a clip, or the first a source shows at or after a
// time counted as the command line counts it (from the start of the file).
QByteArray Luma(const QString& path, double at = -1)
{
    QStringList args{"-i", path, "-map", "0:v:0"};
    if (at >= 0) {
        args += {"-ss", QString::number(at - 1e-4, 'f', 6)};
    }
    return Ffmpeg(args + QStringList{"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

double Psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty()) {
        return 0;
    }
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// The numbers of the source's key frames, in showing order.
QList<int> KeyFrames(const QString& path)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                "-of", "json", path},
               &out);
    const QJsonArray packets = QJsonDocument::fromJson(out).object()["packets"].toArray();
    double origin = 1e9;
    for (const QJsonValue& p : packets) {
        origin = std::min(origin, p["pts_time"].toString().toDouble());
    }
    QList<int> keys;
    for (const QJsonValue& p : packets) {
        if (p["flags"].toString().startsWith('K')) {
            keys << int(std::lround((p["pts_time"].toString().toDouble() - origin) * Rate));
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

QJsonObject Probe(const QString& path)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-show_entries", "stream=codec_type,start_time", "-show_chapters",
                "-of", "json", path},
               &out);
    return QJsonDocument::fromJson(out).object();
}

// A program folder with brindle-split, the real front end and the lossless profile.
struct Program : SplitProgram
{
    Program() : SplitProgram({Lossless}) {}

    // Splits 7.3 s to 41.9 s of the source into `sections` clips.
    int Split(const QString& source, int sections, QByteArray* err) const
    {
        return RunProgram(split,
                          {"-p", Lossless, "-n", QString::number(sections), "-s", "0:0:7.3", "-e",
                           "0:0:41.9", "-o", app.Path("out"), "--overwrite", "-q", source},
                          nullptr, err, 600000);
    }

    QString Clip(const QString& sourceName, int number) const
    {
        return app.Path(QStringLiteral("out/%1_Clip%2.%3")
                            .arg(QFileInfo(sourceName).completeBaseName())
                            .arg(number)
                            .arg(QFileInfo(sourceName).suffix()));
    }
};

// FFmpeg decodes the clip without a single message.
bool DecodesCleanly(const QString& clip, QByteArray* errors)
{
    return RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, errors) ==
               0 &&
           errors->isEmpty();
}

} // namespace

class TestLossless : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;

    QString MakeSource(const QString& name, const QStringList& video, const QString& audio,
                       const QString& subtitles, bool chapters)
    {
        const QString srt = m_dir.WriteFile("subs.srt", "1\n00:00:01,000 --> 00:00:20,000\nOne\n\n"
                                                        "2\n00:00:25,000 --> 00:00:40,000\nTwo\n");
        QByteArray meta = ";FFMETADATA1\ntitle=Source\n";
        for (int c = 0; c < 3; ++c) {
            meta += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=C%3\n")
                        .arg(QList<int>{0, 10000, 30000}[c])
                        .arg(QList<int>{10000, 30000, 45000}[c])
                        .arg(c + 1)
                        .toUtf8();
        }
        const QString metaPath = m_dir.WriteFile("chapters.txt", meta);
        QStringList args = QStringList{"-y"} + GeneratedClips::PictureInput("320x240", Rate, 45) +
                           GeneratedClips::ToneInput(45, 440) + GeneratedClips::ToneInput(45, 660);
        args += {"-i", srt, "-i", metaPath, "-map", "0", "-map", "1", "-map", "2"};
        if (!subtitles.isEmpty()) {
            args += {"-map", "3", "-c:s", subtitles};
        }
        if (chapters) {
            args += {"-map_metadata", "4", "-map_chapters", "4"};
        }
        args += video;
        args += {"-c:a", audio, m_dir.Path(name)};
        bool ok = false;
        Ffmpeg(args, &ok);
        return ok ? m_dir.Path(name) : QString();
    }

private slots:
    // 7.3 s to 41.9 s in three sections of a source with a key frame every 5 s and B-frames.
    void sectionsStartOnTheirMarks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("video");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<bool>("chapters");
        QTest::addColumn<QString>("bsf"); // leaves only the pictures' own data of a packet
        const QStringList gop{"-g", QString::number(Gop), "-keyint_min", QString::number(Gop)};
        QTest::newRow("H.264 MP4")
            << "h264.mp4" << QStringList{"-c:v", "libx264", "-bf", "3", "-sc_threshold", "0"} + gop
            << "aac"
            << "mov_text" << true << "filter_units=pass_types=1-5";
        QTest::newRow("HEVC MKV")
            << "hevc.mkv"
            << QStringList{"-c:v", "libx265", "-x265-params",
                           QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:open-gop=0:bframes="
                                          "3:log-level=error")
                               .arg(Gop)}
            << "aac"
            << "srt" << true << "filter_units=pass_types=0-31";
        QTest::newRow("HEVC 10 bit MP4")
            << "hevc10.mp4"
            << QStringList{"-c:v",
                           "libx265",
                           "-pix_fmt",
                           "yuv420p10le",
                           "-x265-params",
                           QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:open-gop=0:log-level="
                                          "error")
                               .arg(Gop)}
            << "aac" << QString() << false << "filter_units=pass_types=0-31";
        QTest::newRow("MPEG-2 MPG")
            << "mpeg2.mpg"
            << QStringList{"-c:v",  "mpeg2video",    "-bf",        "2",    "-flags",
                           "+cgop", "-sc_threshold", "1000000000", "-q:v", "4"} +
                   gop
            << "mp2" << QString() << false << QString();
        QTest::newRow("MPEG-4 AVI")
            << "mpeg4.avi" << QStringList{"-c:v", "mpeg4", "-q:v", "4"} + gop << "libmp3lame"
            << QString() << false << QString();
        QTest::newRow("VP9 WebM") << "vp9.webm"
                                  << QStringList{"-c:v",     "libvpx-vp9", "-deadline",
                                                 "realtime", "-cpu-used",  "8"} +
                                         gop
                                  << "libopus"
                                  << "webvtt" << true << QString();
    }
    void sectionsStartOnTheirMarks()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, video);
        QFETCH(QString, audio);
        QFETCH(QString, subtitles);
        QFETCH(bool, chapters);
        QFETCH(QString, bsf);
        const QString source = MakeSource(name, video, audio, subtitles, chapters);
        QVERIFY(!source.isEmpty());

        Program program;
        QByteArray err;
        QCOMPARE(program.Split(source, 3, &err), 0);
        QVERIFY2(!err.contains("cutting on key frames"), err.constData());

        const QList<int> keys = KeyFrames(source);
        QVERIFY(keys.size() > 5);
        const QStringList sourcePackets = Hashes(source, false, bsf);
        const QSet<QString> sourceSet(sourcePackets.begin(), sourcePackets.end());
        const double length = (41.9 - 7.3) / 3;
        const QList<double> starts{7.3, 18.8, 30.4}; // as rounded on the command line
        int total = 0;
        for (int i = 0; i < 3; ++i) {
            const QString clip = program.Clip(name, i + 1);
            QVERIFY2(QFile::exists(clip), err.constData());
            QByteArray decodeErrors;
            QVERIFY2(DecodesCleanly(clip, &decodeErrors), decodeErrors.constData());

            // The frames showing from the start to before start + duration.
            const int first = int(std::ceil(starts[i] * Rate - 1e-6));
            const int end = int(std::ceil((starts[i] + length) * Rate - 1e-6));
            const int frames = int(Hashes(clip, true).size());
            QCOMPARE(frames, end - first);
            total += frames;

            // The clip's first frame is the source's frame at the start, not its neighbour.
            const QByteArray head = Luma(clip);
            const double here = Psnr(head, Luma(source, double(first) / Rate));
            QVERIFY2(here >= 40, qPrintable(QString::number(here)));
            QVERIFY(here > Psnr(head, Luma(source, double(first - 1) / Rate)) + 5);
            QVERIFY(here > Psnr(head, Luma(source, double(first + 1) / Rate)) + 5);

            // Whole groups of pictures inside the section are the source's packets.
            int copyFrom = end;
            int copyTo = first;
            for (int k : keys) {
                if (k >= first && k < end) {
                    copyFrom = std::min(copyFrom, k);
                }
                if (k <= end) {
                    copyTo = std::max(copyTo, k);
                }
            }
            QVERIFY(copyTo > copyFrom); // the test's range holds whole groups
            int same = 0;
            for (const QString& h : Hashes(clip, false, bsf)) {
                same += sourceSet.contains(h) ? 1 : 0;
            }
            QVERIFY2(same >= copyTo - copyFrom, qPrintable(QString::number(same)));

            // Every stream kept; the sound starts with the picture; chapters cut to the clip.
            const QJsonObject probe = Probe(clip);
            QStringList types;
            double videoStart = 0;
            double audioStart = 0;
            for (const QJsonValue& s : probe["streams"].toArray()) {
                const QString type = s["codec_type"].toString();
                types << type;
                if (type == "video") {
                    videoStart = s["start_time"].toString().toDouble();
                } else if (type == "audio") {
                    audioStart = s["start_time"].toString().toDouble();
                }
            }
            QCOMPARE(types.count("video"), 1);
            QCOMPARE(types.count("audio"), 2);
            QCOMPARE(types.count("subtitle"), subtitles.isEmpty() ? 0 : 1);
            QVERIFY2(qAbs(audioStart - videoStart) <= 1152.0 / 44100 + 0.001,
                     qPrintable(QString::number(audioStart - videoStart)));
            if (chapters) {
                const QJsonArray list = probe["chapters"].toArray();
                QVERIFY(!list.isEmpty());
                QCOMPARE(list.first()["start_time"].toString().toDouble(), 0.0);
                const double chapterEnd = i == 0   ? 10 - starts[0]
                                          : i == 1 ? 30 - starts[1]
                                                   : length;
                QVERIFY2(qAbs(list.first()["end_time"].toString().toDouble() - chapterEnd) < 0.05,
                         qPrintable(QJsonDocument(list).toJson()));
            }
        }
        const int range = int(std::ceil(41.9 * Rate - 1e-6)) - int(std::ceil(7.3 * Rate - 1e-6));
        QVERIFY2(qAbs(total - range) <= 2 * 2, qPrintable(QString::number(total)));
    }

    // Stopped in the middle of a section, the front end ends the step it is in, starts no other,
    // says it failed and leaves no FFmpeg behind; progress until then is the section's own.
    void stopped()
    {
        const QString source = MakeSource(
            "stop.mp4", {"-c:v", "libx264", "-g", "300", "-s", "1280x720"}, "aac", {}, false);
        QVERIFY(!source.isEmpty());
        QProcess frontEnd;
        frontEnd.start(ProgramDir + "/wmaspi.dll",
                       {"-y", "-i", source, "-ss", "0.5", "-t", "40", "-map", "0", "-c", "copy",
                        m_dir.Path("stopped.mp4")});
        QVERIFY(frontEnd.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += frontEnd.readAllStandardOutput()).contains("time="),
                                 120000);
        QVERIFY(AnyProcessMentions(source));
        ::kill(pid_t(frontEnd.processId()), SIGTERM);
        QVERIFY(frontEnd.waitForFinished(60000));
        QVERIFY(frontEnd.exitStatus() == QProcess::NormalExit);
        QVERIFY(frontEnd.exitCode() != 0);
        QVERIFY(!AnyProcessMentions(source));
        out += frontEnd.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (!line.isEmpty()) {
                QVERIFY2(line.startsWith("time=") && line.endsWith(' '), line.constData());
                QVERIFY(line.mid(5).toDouble() <= 40);
            }
        }
    }

    // A codec whose frames are not rebuilt: each clip runs from the key frame at or before its
    // start to the key frame at or before the next start, so the clips still tile.
    void keyFrameCutsTile()
    {
        const QString source =
            MakeSource("wmv2.wmv", {"-c:v", "wmv2", "-g", QString::number(Gop), "-q:v", "4"},
                       "wmav2", {}, false);
        QVERIFY(!source.isEmpty());
        Program program;
        QByteArray err;
        QCOMPARE(program.Split(source, 3, &err), 0);
        // The front end says so in the job's log.
        QCOMPARE(RunProgram(ProgramDir + "/wmaspi.dll",
                            {"-y", "-i", source, "-ss", "7.3", "-t", "11.5", "-map", "0", "-c",
                             "copy", program.app.Path("out/alone.wmv")},
                            nullptr, &err),
                 0);
        QVERIFY2(err.contains("cutting on key frames"), err.constData());
        const QStringList sourceFrames = Hashes(source, true);
        const QList<int> keys = KeyFrames(source);
        auto keyAtOrBefore = [&](double t) {
            int found = 0;
            for (int k : keys) {
                if (k <= std::ceil(t * Rate - 1e-6)) {
                    found = k;
                }
            }
            return found;
        };
        // The range's last clip runs on to the key frame after the range's end.
        auto keyAfter = [&](double t) {
            for (int k : keys) {
                if (k >= std::ceil(t * Rate - 1e-6)) {
                    return k;
                }
            }
            return int(sourceFrames.size());
        };
        const QList<double> starts{7.3, 18.8, 30.4};
        for (int i = 0; i < 3; ++i) {
            const QString clip = program.Clip("wmv2.wmv", i + 1);
            QByteArray errors;
            QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
            const int from = keyAtOrBefore(starts[i]);
            const int to = i < 2 ? keyAtOrBefore(starts[i + 1]) : keyAfter(41.9);
            QVERIFY(to > from);
            QCOMPARE(Hashes(clip, true), sourceFrames.mid(from, to - from));
        }
    }

    // Containers with streams a clip of the same type cannot take as they are (chapter text
    // tracks, DVD navigation packets): the clip keeps the rest and plays.
    void keepsWhatTheContainerHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("subtitles");
        QTest::newRow("MOV with chapters")
            << "chapters.mov"
            << QStringList{"-c:v", "libx264", "-g",   QString::number(Gop), "-c:a",          "aac",
                           "-map", "3",       "-c:s", "mov_text",           "-map_chapters", "4"}
            << 2 << 1;
        // Closed groups of pictures: this row is about the streams a VOB holds.
        QTest::newRow("DVD VOB") << "dvd.vob"
                                 << QStringList{"-c:v",       "mpeg2video", "-g",
                                                "15",         "-bf",        "2",
                                                "-flags",     "+cgop",      "-sc_threshold",
                                                "1000000000", "-maxrate",   "9000k",
                                                "-bufsize",   "1835k",      "-c:a",
                                                "mp2",        "-f",         "dvd"}
                                 << 2 << 0;
    }
    void keepsWhatTheContainerHolds()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(int, audio);
        QFETCH(int, subtitles);
        // Subtitles and chapters as MakeSource writes them, here with container options.
        MakeSource("unused.srt.mkv", {"-c:v", "libx264", "-t", "1"}, "aac", "srt", true);
        const QString source = m_dir.Path(name);
        bool ok = false;
        Ffmpeg(QStringList{"-y"} + GeneratedClips::PictureInput("320x240", 30, 45) +
                   GeneratedClips::ToneInput(45, 440) + GeneratedClips::ToneInput(45, 660) +
                   QStringList{"-i", m_dir.Path("subs.srt"), "-i", m_dir.Path("chapters.txt"),
                               "-map", "0", "-map", "1", "-map", "2"} +
                   args + QStringList{source},
               &ok);
        QVERIFY(ok);
        Program program;
        QByteArray err;
        QCOMPARE(program.Split(source, 1, &err), 0);
        const QString clip = program.Clip(name, 1);
        QByteArray errors;
        QVERIFY2(DecodesCleanly(clip, &errors), (err + errors).constData());
        QStringList types;
        for (const QJsonValue& s : Probe(clip)["streams"].toArray()) {
            types << s["codec_type"].toString();
        }
        QCOMPARE(types.count("video"), 1);
        QCOMPARE(types.count("audio"), audio);
        QCOMPARE(types.count("subtitle"), subtitles);
    }
};

BRINDLE_TEST_CLASS(TestLossless)
#include "tst_lossless.moc"
