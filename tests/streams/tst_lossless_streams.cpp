// SPDX-License-Identifier: GPL-3.0-or-later
// A lossless section keeps the source's streams as they are, though its video is rebuilt and
// joined: the rotation of a phone's video, cover pictures as pictures attached to the clip, a
// second video stream from the clip's start, subtitle cues that cross a mark, and HDR colour.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

// BRINDLE_APPDIR comes from the build; Cut starts the front end found in that folder.
const QString ProgramDir = QStringLiteral(BRINDLE_APPDIR);

QJsonArray Streams(const QString& path)
{
    // If ffprobe gives no JSON, fromJson yields an empty document and the stream list is empty.
    QByteArray out;
    RunProgram("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path}, &out);
    return QJsonDocument::fromJson(out).object()["streams"].toArray();
}

// The rotation the first video stream's display matrix gives, 0 without one.
int Rotation(const QString& path)
{
    // Attached pictures are video streams too, so they are skipped; only the first real video
    // stream's display matrix counts.
    for (const QJsonValue& s : Streams(path)) {
        if (s["codec_type"].toString() == "video" &&
            s["disposition"]["attached_pic"].toInt() == 0) {
            for (const QJsonValue& d : s["side_data_list"].toArray()) {
                if (d["side_data_type"].toString() == "Display Matrix") {
                    return d["rotation"].toInt();
                }
            }
            return 0;
        }
    }
    return 0;
}

int DecodedFrames(const QString& path, const QString& stream = QStringLiteral("0:v:0"))
{
    QByteArray out;
    // framemd5 writes one line for each decoded frame after '#' header lines, so counting the
    // other non-empty lines counts frames.
    RunProgram("ffmpeg", {"-v", "error", "-i", path, "-map", stream, "-f", "framemd5", "-"}, &out);
    int frames = 0;
    for (const QByteArray& line : out.split('\n')) {
        frames += !line.isEmpty() && !line.startsWith('#') ? 1 : 0;
    }
    return frames;
}

bool DecodesCleanly(const QString& clip, QByteArray* errors)
{
    // A clean decode needs exit code 0 and nothing written at error level; errors must not be
    // null.
    return RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, errors) ==
               0 &&
           errors->isEmpty();
}

// The clip's length in seconds, as its container gives it.
double Length(const QString& path)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out);
    // ffprobe's csv=p=0 prints the bare duration; unreadable output reads as 0.
    return out.trimmed().toDouble();
}

// One section of 2 s through the front end, as the lossless profile asks for it, from `start`: 1.2
// s (inside the first group of pictures, so that the video is rebuilt and joined) or 2 s (a key
// frame: whole groups copied).
int Cut(const QString& source, const QString& start, const QString& clip, QByteArray* err)
{
    // The arguments copy every stream with -c copy and shift timestamps to start at zero, as the
    // lossless profile asks.
    return RunProgram(ProgramDir + "/wmaspi.dll",
                      {"-y", "-i", source, "-ss", start, "-t", "2", "-map", "0", "-c", "copy",
                       "-avoid_negative_ts", "make_zero", clip},
                      nullptr, err, 300000);
}

// The cues of a clip's first subtitle stream, each as its start and end in seconds.
QList<QPair<double, double>> Cues(const QString& clip)
{
    QByteArray out;
    RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-map", "0:s:0", "-f", "srt", "-"}, &out);
    // A time such as "00:00:02,500" becomes four fields once the comma is a colon, giving 2.5 s;
    // any other shape gives -1.
    auto seconds = [](const QByteArray& t) {
        const QList<QByteArray> hms = t.trimmed().replace(',', ':').split(':');
        return hms.size() == 4 ? hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 +
                                     hms[2].toDouble() + hms[3].toDouble() / 1000
                               : -1.0;
    };
    QList<QPair<double, double>> cues;
    for (const QByteArray& line : out.split('\n')) {
        const int arrow = line.indexOf("-->");
        // Only timing lines hold "-->" after their first character; cue numbers and text lines are
        // skipped.
        if (arrow > 0) {
            cues.append({seconds(line.left(arrow)), seconds(line.mid(arrow + 3))});
        }
    }
    return cues;
}

// The first video frame's colour properties and HDR side data, as "key=value" lines.
QStringList FirstFrameColour(const QString& path)
{
    QByteArray out;
    // The interval "%+#1" makes ffprobe read a single frame, so only the first frame is described.
    RunProgram(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_frames", path},
        &out);
    QStringList wanted;
    for (const QByteArray& line : out.split('\n')) {
        // The "side_data_type=M" and "=C" prefixes catch the mastering display and content light
        // level entries that hdrKept looks for.
        if (line.startsWith("color_") || line.startsWith("side_data_type=M") ||
            line.startsWith("side_data_type=C") || line.startsWith("red_") ||
            line.startsWith("white_point") || line.startsWith("max_") || line.startsWith("min_")) {
            wanted += QString::fromUtf8(line.trimmed());
        }
    }
    return wanted;
}

} // namespace

// The one temporary folder is shared by every test row, so each row writes files under names of
// its own.
class TestLosslessStreams : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;

    // 6 s of H.264 with sound, a key frame every 2 s, 25 frames a second.
    QString Plain(const QString& name)
    {
        // A group of 50 frames at 25 frames a second puts a key frame every 2 s, and a 2-second
        // section holds 50 frames, the count checked after each cut.
        return MakeClip(m_dir.Path(name), 6,
                        {"-c:v", "libx264", "-g", "50", "-bf", "2", "-c:a", "aac"}, "320x240", 25);
    }

private slots:
    void rotationKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QString>("start");
        QTest::newRow("MP4, a quarter turn") << "phone90.mp4" << 90 << "1.2";
        QTest::newRow("MOV, three quarters") << "phone270.mov" << 270 << "1.2";
        QTest::newRow("MP4, upside down") << "phone180.mp4" << 180 << "1.2";
        QTest::newRow("MP4, a quarter turn, on a key frame") << "phone90k.mp4" << 90 << "2";
    }
    void rotationKept()
    {
        QFETCH(QString, name);
        QFETCH(int, rotate);
        QFETCH(QString, start);
        const QString plain = Plain("plain-" + name);
        QVERIFY(!plain.isEmpty());
        const QString source = m_dir.Path(name);
        // The rotate tag given when copying makes ffmpeg store a display matrix on the first video
        // stream.
        QVERIFY(RunFfmpeg({"-i", plain, "-map", "0", "-c", "copy", "-metadata:s:v:0",
                           QStringLiteral("rotate=%1").arg(rotate), source}));
        // The expected angle is read back from the source with ffprobe instead of being taken from
        // the rotate value directly.
        const int expected = Rotation(source);
        QVERIFY(expected != 0);

        const QString clip = m_dir.Path("out-" + name);
        QByteArray err;
        QVERIFY2(Cut(source, start, clip, &err) == 0, err.constData());
        // The front end's messages must not mention cutting on key frames, so the cut was made at
        // the asked start.
        QVERIFY2(!err.contains("cutting on key frames"), err.constData());
        QCOMPARE(Rotation(clip), expected);
        QCOMPARE(DecodedFrames(clip), 50);
        QByteArray errors;
        QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
    }

    // A cover picture stays a picture attached to the clip, not a video track of one frame
    // (Matroska) and not lost with the packets before the start (MP4).
    void coverKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("attach"); // the options that attach cover.png
        QTest::addColumn<QString>("start");
        // For MP4 the cover is a second input, turned into a PNG stream marked as an attached
        // picture; "COVER" is replaced with the real path before use.
        const QStringList mp4{"-i",
                              "COVER",
                              "-map",
                              "0",
                              "-map",
                              "1",
                              "-c",
                              "copy",
                              "-c:v:1",
                              "png",
                              "-disposition:v:1",
                              "attached_pic"};
        // For Matroska the cover goes in as an attachment with its MIME type and file name.
        const QStringList mkv{"-attach",
                              "COVER",
                              "-metadata:s:t",
                              "mimetype=image/png",
                              "-metadata:s:t",
                              "filename=cover.png",
                              "-map",
                              "0",
                              "-c",
                              "copy"};
        QTest::newRow("MP4 cover") << "cover.mp4" << mp4 << "1.2";
        QTest::newRow("MP4 cover, on a key frame") << "coverk.mp4" << mp4 << "2";
        QTest::newRow("MKV cover attachment") << "cover.mkv" << mkv << "1.2";
        QTest::newRow("MKV cover attachment, on a key frame") << "coverk.mkv" << mkv << "2";
    }
    void coverKept()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, attach);
        QFETCH(QString, start);
        const QString plain = Plain("plain-" + name);
        QVERIFY(!plain.isEmpty());
        const QString cover = m_dir.Path("cover.png");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1", cover}));
        attach.replaceInStrings(QStringLiteral("COVER"), cover);
        const QString source = m_dir.Path(name);
        QVERIFY(RunFfmpeg(QStringList{"-i", plain} + attach + QStringList{source}));

        const QString clip = m_dir.Path("out-" + name);
        QByteArray err;
        QVERIFY2(Cut(source, start, clip, &err) == 0, err.constData());
        int pictures = 0;
        int videos = 0;
        // Among the clip's video streams, exactly one must be a PNG attached picture and exactly
        // one ordinary video.
        for (const QJsonValue& s : Streams(clip)) {
            if (s["codec_type"].toString() != "video") {
                continue;
            }
            if (s["disposition"]["attached_pic"].toInt() == 1) {
                QCOMPARE(s["codec_name"].toString(), QStringLiteral("png"));
                ++pictures;
            } else {
                ++videos;
            }
        }
        QCOMPARE(pictures, 1);
        QCOMPARE(videos, 1);
        // The picture shows from the clip's start: the streams are not moved on by the time
        // between the source's start and the clip's.
        QVERIFY2(std::abs(Length(clip) - 2.0) < 0.1, qPrintable(QString::number(Length(clip))));
        QCOMPARE(DecodedFrames(clip), 50);
        QByteArray errors;
        QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
    }

    // A second video stream, whose own key frames lie elsewhere, starts with the clip and holds
    // the section's frames, not only those from its next key frame on.
    void secondVideoKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::newRow("MKV, inside a group") << "twovideo.mkv"
                                             << "1.2";
        QTest::newRow("MKV, on a key frame") << "twovideok.mkv"
                                             << "2";
        QTest::newRow("MP4, inside a group") << "twovideo.mp4"
                                             << "1.2";
    }
    void secondVideoKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        // Source built here with its two video streams: key frames every 50 frames in the first
        // and every 100 in the second; -sc_threshold 0 stops scene changes from adding key frames.
        const QString source = m_dir.Path(name);
        // The second video has a key frame only every 4 s.
        QVERIFY(RunFfmpeg({"-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=160x120:rate=25:duration=6",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc=size=96x64:rate=25:duration=6",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-c:v",
                           "libx264",
                           "-bf",
                           "2",
                           "-g:v:0",
                           "50",
                           "-g:v:1",
                           "100",
                           "-sc_threshold",
                           "0",
                           source}));

        const QString clip = m_dir.Path("out-" + name);
        QByteArray err;
        QVERIFY2(Cut(source, start, clip, &err) == 0, err.constData());
        QList<double> starts;
        for (const QJsonValue& s : Streams(clip)) {
            if (s["codec_type"].toString() == "video") {
                // ffprobe gives start_time as a string in JSON, so it is converted from text.
                starts.append(s["start_time"].toString().toDouble());
            }
        }
        QCOMPARE(starts.size(), 2);
        // Both video streams must start within 0.05 s of each other.
        QVERIFY2(std::abs(starts[1] - starts[0]) < 0.05,
                 qPrintable(QStringLiteral("%1 against %2").arg(starts[1]).arg(starts[0])));
        QCOMPARE(DecodedFrames(clip), 50);
        // The second video must also hold all 50 frames of the section.
        QCOMPARE(DecodedFrames(clip, "0:v:1"), 50);
        QByteArray errors;
        QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
    }

    // A cue that crosses the mark between two neighbouring clips shows, shortened, in both.
    void crossingCueKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<double>("first"); // the first clip's start; the second follows after 2 s
        QTest::newRow("MKV, SubRip, marks inside groups") << "cue.mkv"
                                                          << "srt" << 1.2;
        QTest::newRow("MKV, SubRip, marks on key frames") << "cuek.mkv"
                                                          << "srt" << 2.0;
        QTest::newRow("MKV, ASS, marks inside groups") << "cueass.mkv"
                                                       << "ass" << 1.2;
        QTest::newRow("MP4, timed text, marks inside groups") << "cue.mp4"
                                                              << "mov_text" << 1.2;
    }
    void crossingCueKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        QFETCH(double, first);
        const QString plain = Plain("plain-" + name);
        QVERIFY(!plain.isEmpty());
        // One cue before the first clip, one crossing the mark between the clips.
        const double mark = first + 2;
        const QString srt = m_dir.Path(name + ".srt");
        {
            QFile file(srt);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The times are built with a single seconds digit, which is enough for marks of 3.2
            // and 4.
            file.write("1\n00:00:00,200 --> 00:00:00,600\nbefore\n\n"
                       "2\n00:00:0" +
                       QByteArray::number(int(mark) - 1) + ",500 --> 00:00:0" +
                       QByteArray::number(int(mark) + 1) + ",000\nacross the mark\n\n");
        }
        const QString source = m_dir.Path(name);
        QVERIFY(RunFfmpeg({"-i", plain, "-i", srt, "-map", "0", "-map", "1", "-c", "copy", "-c:s",
                           codec, source}));
        const double cueStart = int(mark) - 0.5;
        const double cueEnd = int(mark) + 1.0;

        const QString clip1 = m_dir.Path("out1-" + name);
        const QString clip2 = m_dir.Path("out2-" + name);
        QByteArray err;
        // QString::number gives "1.2" and "3.2", or "2" and "4", as the start texts.
        QVERIFY2(Cut(source, QString::number(first), clip1, &err) == 0, err.constData());
        QVERIFY2(Cut(source, QString::number(mark), clip2, &err) == 0, err.constData());

        const QList<QPair<double, double>> cues1 = Cues(clip1);
        QCOMPARE(cues1.size(), 1);
        // In the first clip the cue starts at 2.5 - 1.2 = 1.3 s and is cut at the clip's end, 2 s.
        QVERIFY2(std::abs(cues1[0].first - (cueStart - first)) < 0.05,
                 qPrintable(QString::number(cues1[0].first)));
        QVERIFY2(std::abs(cues1[0].second - 2.0) < 0.05,
                 qPrintable(QString::number(cues1[0].second)));
        const QList<QPair<double, double>> cues2 = Cues(clip2);
        QCOMPARE(cues2.size(), 1);
        // In the second clip the same cue starts at 0 and ends at 4.0 - 3.2 = 0.8 s.
        QVERIFY2(std::abs(cues2[0].first) < 0.05, qPrintable(QString::number(cues2[0].first)));
        QVERIFY2(std::abs(cues2[0].second - (cueEnd - mark)) < 0.05,
                 qPrintable(QString::number(cues2[0].second)));
        for (const QString& clip : {clip1, clip2}) {
            QCOMPARE(DecodedFrames(clip), 50);
            QByteArray errors;
            QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
        }
    }

    // Two cues that overlap, both showing at the mark, both begin with the second clip.
    void overlappingCuesKept()
    {
        const QString plain = Plain("plain-overlap.mkv");
        QVERIFY(!plain.isEmpty());
        const QString srt = m_dir.Path("overlap.srt");
        {
            QFile file(srt);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n00:00:01,000 --> 00:00:04,000\nfirst\n\n"
                       "2\n00:00:01,500 --> 00:00:03,500\nsecond\n\n");
        }
        const QString source = m_dir.Path("overlap.mkv");
        QVERIFY(RunFfmpeg({"-i", plain, "-i", srt, "-map", "0", "-map", "1", "-c", "copy", "-c:s",
                           "srt", source}));
        const QString clip = m_dir.Path("out-overlap.mkv");
        QByteArray err;
        // The cut covers 2.2 to 4.2 s; both cues are already showing at 2.2, so each starts at 0
        // in the clip.
        QVERIFY2(Cut(source, "2.2", clip, &err) == 0, err.constData());
        const QList<QPair<double, double>> cues = Cues(clip);
        QCOMPARE(cues.size(), 2);
        // The cues end at 4.0 - 2.2 = 1.8 s and 3.5 - 2.2 = 1.3 s.
        const double ends[] = {1.8, 1.3};
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(std::abs(cues[i].first) < 0.05, qPrintable(QString::number(cues[i].first)));
            QVERIFY2(std::abs(cues[i].second - ends[i]) < 0.05,
                     qPrintable(QString::number(cues[i].second)));
        }
    }

    // 10-bit HEVC for HDR screens: rebuilt frames carry the source's colour properties and its
    // mastering display and content light levels, as copied frames do.
    void hdrKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::newRow("MKV, inside a group") << "hdr.mkv"
                                             << "1.2";
        QTest::newRow("MKV, on a key frame") << "hdrk.mkv"
                                             << "2";
        QTest::newRow("MP4, inside a group") << "hdr.mp4"
                                             << "1.2";
    }
    void hdrKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        const QString source = m_dir.Path(name);
        // Five seconds of 10-bit HEVC with a key frame every 50 frames, HDR10 metadata given to
        // x265, colour tags on the container, and the hvc1 tag for MP4.
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=5", "-c:v",
                           "libx265", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1", "-x265-params",
                           "log-level=error:keyint=50:min-keyint=50:hdr10=1:"
                           "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                           "L(10000000,1):max-cll=1000,400:colorprim=bt2020:transfer=smpte2084:"
                           "colormatrix=bt2020nc",
                           "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace",
                           "bt2020nc", source}));
        const QStringList expected = FirstFrameColour(source);
        // Before cutting, the source's first frame must carry both HDR side data entries and the
        // PQ transfer, so the comparison below checks something real.
        QVERIFY2(expected.contains("side_data_type=Mastering display metadata") &&
                     expected.contains("side_data_type=Content light level metadata") &&
                     expected.contains("color_transfer=smpte2084"),
                 qPrintable(expected.join(' ')));

        const QString clip = m_dir.Path("out-" + name);
        QByteArray err;
        QVERIFY2(Cut(source, start, clip, &err) == 0, err.constData());
        QVERIFY2(!err.contains("cutting on key frames"), err.constData());
        // The clip's first frame must give the same lines in the same order as the source's first
        // frame.
        QCOMPARE(FirstFrameColour(clip), expected);
        QCOMPARE(DecodedFrames(clip), 50);
        QByteArray errors;
        QVERIFY2(DecodesCleanly(clip, &errors), errors.constData());
    }
};

BRINDLE_TEST_CLASS(TestLosslessStreams)
#include "tst_lossless_streams.moc"
