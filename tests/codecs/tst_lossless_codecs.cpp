// SPDX-License-Identifier: GPL-3.0-or-later
// Lossless sections on the codecs and containers people have, through the real front end and
// the real FFmpeg: open groups of pictures (HEVC from x265's defaults, H.264 with x264's open
// GOP, MPEG-2 with B-frames), MPEG-4 Part 2, VP9 and AV1. Consecutive sections with marks on key
// frames, inside groups, both inside one group, a section of one frame and the last frame: every
// clip holds its section's frames, starts on the frame at its mark, decodes without a message,
// and the clips tile the range.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>

namespace {

const QString ProgramDir = QStringLiteral(BRINDLE_APPDIR);
constexpr int Rate = 25;
constexpr int Gop = 2 * Rate; // a key frame every 2 s
constexpr double Length = 8;  // seconds of source

QByteArray Ffmpeg(const QStringList& args)
{
    QByteArray out;
    QByteArray err;
    if (RunProgram("ffmpeg", QStringList{"-v", "error", "-nostdin"} + args, &out, &err) != 0) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(' ')), err.constData());
    }
    return out;
}

int DecodedFrames(const QString& path)
{
    const QByteArray out = Ffmpeg({"-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    int frames = 0;
    for (const QByteArray& line : out.split('\n')) {
        frames += !line.isEmpty() && !line.startsWith('#') ? 1 : 0;
    }
    return frames;
}

// The luma of one decoded frame: the first of a clip, or the source's frame number `frame`.
QByteArray Luma(const QString& path, int frame = -1)
{
    QStringList args{"-i", path, "-map", "0:v:0"};
    if (frame >= 0) {
        args += {"-vf", QStringLiteral("select=eq(n\\,%1)").arg(frame), "-fps_mode", "passthrough"};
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

// How many frames' time after the start the first frame of the source shows.
int FirstFrameOffset(const QString& path)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-select_streams", "v:0", "-show_entries",
                "frame=best_effort_timestamp_time", "-of", "csv=p=0", path},
               &out);
    return int(std::lround(out.left(out.indexOf('\n')).trimmed().toDouble() * Rate));
}

// FFmpeg decodes the clip without a single message.
bool DecodesCleanly(const QString& clip, QByteArray* errors)
{
    return RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, errors) ==
               0 &&
           errors->isEmpty();
}

// Consecutive sections as frame numbers at 25 frames a second, key frames every 50: 13 (inside
// a group) to 50 (a key frame) to 100 (a key frame) to 130 and 145 (both inside one group) to
// 146 (one frame) to 178 (inside) to 199 (the last frame) to the end.
const QList<int> Marks{13, 50, 100, 130, 145, 146, 178, 199, 200};

} // namespace

class TestLosslessCodecs : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;

private slots:
    void sectionsOnTheMarks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        const QStringList gop{"-g", QString::number(Gop)};
        const QString keys = QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0").arg(Gop);
        QTest::newRow("HEVC, x265's defaults (open GOP), MKV")
            << "hevc-open.mkv"
            << QStringList{"-c:v", "libx265", "-x265-params", keys + ":log-level=error",
                           "-c:a", "aac"};
        QTest::newRow("HEVC, x265's defaults (open GOP), MP4")
            << "hevc-open.mp4"
            << QStringList{"-c:v", "libx265", "-x265-params", keys + ":log-level=error",
                           "-c:a", "aac"};
        // Closed groups: rebuilt heads and tails around copied groups.
        QTest::newRow("H.264 with B-frames, MP4")
            << "h264.mp4"
            << QStringList{"-c:v", "libx264", "-bf", "3", "-x264-params", keys, "-c:a", "aac"};
        QTest::newRow("H.264 with B-frames, MKV")
            << "h264.mkv"
            << QStringList{"-c:v", "libx264", "-bf", "3", "-x264-params", keys, "-c:a", "aac"};
        QTest::newRow("H.264 baseline, MOV")
            << "h264-baseline.mov"
            << QStringList{"-c:v",         "libx264", "-profile:v", "baseline",
                           "-x264-params", keys,      "-c:a",       "aac"};
        // Interlaced (MBAFF): rebuilt as interlaced pictures; MPEG-TS through FFmpeg's steps.
        const QStringList interlaced{"-c:v", "libx264",      "-flags",        "+ildct+ilme", "-bf",
                                     "3",    "-x264-params", keys + ":tff=1", "-c:a",        "aac"};
        QTest::newRow("H.264 interlaced, MP4") << "h264-interlaced.mp4" << interlaced;
        QTest::newRow("H.264 interlaced, TS") << "h264-interlaced.ts" << interlaced;
        QTest::newRow("H.264 open GOP MP4")
            << "h264-open.mp4"
            << QStringList{"-c:v", "libx264", "-bf", "3", "-x264-params", keys + ":open-gop=1",
                           "-c:a", "aac"};
        QTest::newRow("H.264 open GOP MKV")
            << "h264-open.mkv"
            << QStringList{"-c:v", "libx264", "-bf", "3", "-x264-params", keys + ":open-gop=1",
                           "-c:a", "aac"};
        QTest::newRow("MPEG-2 open GOP MPG")
            << "mpeg2-open.mpg"
            << QStringList{"-c:v",       "mpeg2video", "-bf", "2",    "-sc_threshold",
                           "1000000000", "-q:v",       "3",   "-c:a", "mp2"} +
                   gop;
        QTest::newRow("MPEG-2 open GOP TS")
            << "mpeg2-open.ts"
            << QStringList{"-c:v",       "mpeg2video", "-bf", "2",    "-sc_threshold",
                           "1000000000", "-q:v",       "3",   "-c:a", "mp2"} +
                   gop;
        QTest::newRow("MPEG-4 Part 2 with B-frames, MP4")
            << "mpeg4.mp4"
            << QStringList{"-c:v", "mpeg4", "-bf", "2", "-q:v", "3", "-c:a", "aac"} + gop;
        // Xvid-style AVI: open groups, and no showing times in the container; its first frame
        // shows one frame's time after the start, as the frames wait for their B-frames.
        QTest::newRow("MPEG-4 Part 2 (Xvid) with B-frames, AVI")
            << "xvid.avi"
            << QStringList{"-c:v", "mpeg4", "-vtag", "XVID", "-bf",
                           "2",    "-q:v",  "3",     "-c:a", "ac3"} +
                   gop;
        QTest::newRow("VP9 WebM") << "vp9.webm"
                                  << QStringList{"-c:v",     "libvpx-vp9", "-deadline",
                                                 "realtime", "-cpu-used",  "8",
                                                 "-c:a",     "libopus"} +
                                         gop;
        QTest::newRow("AV1 MP4") << "av1.mp4"
                                 << QStringList{"-c:v", "libsvtav1", "-preset",
                                                "12",   "-c:a",      "aac"} +
                                        gop;
        QTest::newRow("AV1 MKV") << "av1.mkv"
                                 << QStringList{"-c:v",   "libaom-av1", "-cpu-used", "8",
                                                "-usage", "realtime",   "-c:a",      "libopus"} +
                                        gop;
    }
    void sectionsOnTheMarks()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        const QString source = MakeClip(m_dir.Path(name), Length, args, "320x240", Rate);
        QVERIFY(!source.isEmpty());
        QCOMPARE(DecodedFrames(source), int(Length) * Rate);
        // The source's frame at a mark, counted from its first frame.
        const int offset = FirstFrameOffset(source);
        QVERIFY(offset >= 0 && offset <= 1);
        QDir().mkpath(m_dir.Path("out"));

        int total = 0;
        for (int i = 0; i + 1 < Marks.size(); ++i) {
            const int first = Marks[i];
            const int end = Marks[i + 1];
            const QString clip = m_dir.Path(
                QStringLiteral("out/%1-%2.%3").arg(i).arg(name).arg(QFileInfo(name).suffix()));
            QByteArray err;
            const int rc = RunProgram(ProgramDir + "/wmaspi.dll",
                                      {"-y", "-i", source, "-ss",
                                       QString::number(double(first) / Rate, 'f', 3), "-t",
                                       QString::number(double(end - first) / Rate, 'f', 3), "-map",
                                       "0", "-c", "copy", clip},
                                      nullptr, &err, 300000);
            const QByteArray where = QStringLiteral("frames %1-%2: ").arg(first).arg(end).toUtf8();
            QVERIFY2(rc == 0, (where + err).constData());
            QVERIFY2(!err.contains("cutting on key frames"), (where + err).constData());

            QByteArray decodeErrors;
            QVERIFY2(DecodesCleanly(clip, &decodeErrors), (where + decodeErrors).constData());
            const int frames = DecodedFrames(clip);
            QVERIFY2(frames == end - first, (where + QByteArray::number(frames)).constData());
            total += frames;

            // The clip's first frame is the source's frame at the mark, not a neighbour.
            const int at = first - offset;
            const QByteArray head = Luma(clip);
            const double here = Psnr(head, Luma(source, at));
            QVERIFY2(here >= 35, (where + QByteArray::number(here)).constData());
            if (at > 0) {
                QVERIFY2(here > Psnr(head, Luma(source, at - 1)) + 3, where.constData());
            }
            if (end - first > 1) {
                QVERIFY2(here > Psnr(head, Luma(source, at + 1)) + 3, where.constData());
            }
        }
        QCOMPARE(total, Marks.last() - Marks.first());
    }
};

BRINDLE_TEST_CLASS(TestLosslessCodecs)
#include "tst_lossless_codecs.moc"
