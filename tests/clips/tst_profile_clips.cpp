// SPDX-License-Identifier: GPL-3.0-or-later
// Every shipped profile over the kinds of source people cut, with the real FFmpeg: each clip
// decodes cleanly, starts on the source's frame at the section's start, holds the section's
// frames and length, and keeps the streams its container can hold.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

namespace {

// Frames a second of every generated video. It turns the section's length into a frame count and
// times into frame numbers.
constexpr int Rate = 25;
// The section cut from every source, in seconds from the source's start. 1.0 to 2.5 is 1.5 s,
// which at 25 frames a second is 37.5 frames.
constexpr double SectionStart = 1.0;
constexpr double SectionEnd = 2.5;
// 64 × 48 grey pixels at one byte each is 3072 bytes. Frames returns frames of this size back to
// back, so frame i starts at byte i × Thumb.
constexpr int Thumb = 64 * 48; // bytes of a frame scaled down to compare
// How far a clip's length may be off the section's: a frame of video and one of audio (WMA's
// frames of 2048 samples, by which WMV also delays the video and its chapter ends).
constexpr double LengthSlack = 1.0 / Rate + 2 * 2048.0 / 48000;

// A 160x120 test pattern at 25 frames a second lasting 4 s. Every kind but the odd-sized one
// starts from it.
const QStringList VideoIn{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4"};
// A 440 Hz tone at 48 kHz lasting 4 s, used by every kind but the 7.1 one, which builds its own
// tone.
const QStringList ToneIn{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4"};

// One kind of source: how to make it, and what it holds.
struct SourceKind
{
    // The row's label in the test's data table.
    const char* name;
    // The source's file name inside the temporary directory.
    const char* file;
    QStringList args; // ffmpeg's arguments after "-y", before the file
    // Audio tracks the clip should keep. When there are two, their languages are also checked in
    // order.
    int audio;        // audio tracks
    // Subtitle streams a clip keeps when its container takes text and the profile is not lossless.
    int textSubtitles;
    // Chapters a clip keeps when its container holds them.
    int chapters;
};

// Builds the table from dir, because the arguments hold the paths of the cue, chapter and cover
// files that initTestCase writes there. initTestCase and clips_data both pass m_dir.path(), so
// every row names a file that exists. Each source is cut to 4 s by the -t that initTestCase
// appends after these arguments.
QList<SourceKind> Kinds(const QString& dir)
{
    const QString srt = dir + "/cues.srt";
    const QString ass = dir + "/cues.ass";
    const QString cover = dir + "/cover.png";
    // H.264 options shared by the kinds that use it; the mpeg-ps kind uses MPEG-2 instead.
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast"};
    // In the tracks kind the inputs are numbered 0 video, 1 tone, 2 second tone, 3 SRT, 4 ASS and
    // 5 chapters. "-map_chapters 5" takes the chapters from the metadata file, and maps 0 to 4
    // keep both tones and both subtitle tracks. The first kind's 10 s offset makes the source
    // start late, so clips must measure the section from the source's start. The cover kind
    // attaches a 320x240 picture as a second video stream.
    return {
        {"ts starting at 10 s", "ts10.ts",
         VideoIn + ToneIn + x264 +
             QStringList{"-g", "50", "-c:a", "mp2", "-output_ts_offset", "10", "-f", "mpegts"},
         1, 0, 0},
        {"mpeg-ps", "dvd.mpg",
         VideoIn + ToneIn +
             QStringList{"-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "vob"},
         1, 0, 0},
        {"two audio tracks and subtitles", "tracks.mkv",
         VideoIn + ToneIn +
             QStringList{"-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=880:sample_rate=48000:duration=4",
                         "-i",
                         srt,
                         "-i",
                         ass,
                         "-i",
                         dir + "/chapters.txt",
                         "-map_chapters",
                         "5",
                         "-map",
                         "0",
                         "-map",
                         "1",
                         "-map",
                         "2",
                         "-map",
                         "3",
                         "-map",
                         "4"} +
             x264 +
             QStringList{"-c:a", "aac", "-c:s", "copy", "-metadata:s:a:0", "language=eng",
                         "-metadata:s:a:1", "language=fra", "-metadata:s:a:1", "title=Commentary",
                         "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=deu"},
         2, 2, 2},
        {"853x481 4:4:4", "odd.mkv",
         QStringList{"-f", "lavfi", "-i", "testsrc2=size=853x481:rate=25:duration=4"} + ToneIn +
             x264 + QStringList{"-pix_fmt", "yuv444p", "-c:a", "aac"},
         1, 0, 0},
        {"7.1 audio", "surround.mkv",
         VideoIn +
             QStringList{"-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000:duration=4,"
                         "aformat=channel_layouts=7.1"} +
             x264 + QStringList{"-c:a", "flac"},
         1, 0, 0},
        {"cover art larger than the video", "cover.mp4",
         VideoIn + ToneIn + QStringList{"-i", cover, "-map", "0", "-map", "1", "-map", "2"} + x264 +
             QStringList{"-c:v:1", "png", "-disposition:v:1", "attached_pic", "-c:a", "aac"},
         1, 0, 0},
        {"two video streams", "twovideo.mkv",
         VideoIn + ToneIn +
             QStringList{"-f", "lavfi", "-i", "smptebars=size=96x64:rate=25:duration=4", "-map",
                         "0", "-map", "1", "-map", "2"} +
             x264 + QStringList{"-c:a", "aac"},
         1, 0, 0},
    };
}

// Asks ffprobe for JSON covering the format's duration and start, each stream's index, type,
// channels, start, attached-picture flag, language and title, and each chapter's end. The exit
// status is ignored. Output that is not a JSON object gives an empty object, and every count taken
// from it is then zero.
QJsonObject Probe(const QString& file)
{
    QByteArray out;
    RunProgram("ffprobe",
               {"-v", "error", "-show_entries",
                "format=duration,start_time:stream=index,codec_type,channels,start_time:"
                "stream_disposition=attached_pic:stream_tags=language,title:chapter=end_time",
                "-of", "json", file},
               &out);
    return QJsonDocument::fromJson(out).object();
}

// The source's stream a clip's video comes from: its first video that is not a picture.
QJsonObject MainVideo(const QJsonObject& probe)
{
    // A stream with no attached_pic field reads as 0, so it counts as a main video.
    for (const QJsonValue& s : probe["streams"].toArray()) {
        const QJsonObject o = s.toObject();
        if (o["codec_type"] == "video" && o["disposition"]["attached_pic"].toInt() == 0) {
            return o;
        }
    }
    // With no such stream, the caller reads index 0 and a start time of 0 from the empty object.
    return {};
}

// Counts streams whose codec_type equals type. For example, the tracks source gives 2 for "audio"
// and 2 for "subtitle".
int Count(const QJsonObject& probe, const QString& type)
{
    int n = 0;
    for (const QJsonValue& s : probe["streams"].toArray()) {
        n += s.toObject()["codec_type"] == type ? 1 : 0;
    }
    return n;
}

// Frames of one stream, scaled down to grey, in decoding order.
QByteArray Frames(const QString& file, const QString& stream, int count = -1)
{
    // Passthrough neither duplicates nor drops frames, so the nth frame written is the nth the
    // decoder gives out and byte offsets match frame numbers.
    QStringList args{"-v", "error", "-i", file, "-map", stream, "-vsync", "passthrough"};
    // A count of zero or below, as by default, reads every frame.
    if (count > 0) {
        args += {"-frames:v", QString::number(count)};
    }
    // Each frame comes out as exactly Thumb bytes on standard output.
    args += {"-vf", "scale=64:48,format=gray", "-f", "rawvideo", "-"};
    QByteArray out;
    RunProgram("ffmpeg", args, &out);
    return out;
}

// The mean absolute difference per pixel, from 0 to 255, between frame index of frames and the
// first frame in frame. A missing index or short frame gives 1e9, so a neighbour that does not
// exist never looks closer than the frame under test.
double Difference(const QByteArray& frames, int index, const QByteArray& frame)
{
    // (index + 1) × Thumb past the buffer's size means the frame at index is not whole in it.
    if (index < 0 || (index + 1) * Thumb > frames.size() || frame.size() < Thumb) {
        return 1e9;
    }
    double sum = 0;
    for (int i = 0; i < Thumb; ++i) {
        // Casting to uchar first keeps bytes above 127 from reading as negative.
        sum += std::abs(int(uchar(frames[index * Thumb + i])) - int(uchar(frame[i])));
    }
    return sum / Thumb;
}

} // namespace

// initTestCase makes every source once. clips then runs each source kind through each shipped
// profile and checks the result against the source.
class TestProfileClips : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in initTestCase; its split member is the program each row runs, and app.Path gives
    // each row's output folder.
    std::unique_ptr<SplitProgram> m_program;

private slots:
    void initTestCase()
    {
        m_program = std::make_unique<SplitProgram>();
        const QString dir = m_dir.path();
        // These names must match the paths Kinds passes to ffmpeg, so the files must exist before
        // the sources are made.
        QFile srt(dir + "/cues.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        // The first cue shows across the whole section and beyond it.
        srt.write("1\n00:00:00,500 --> 00:00:03,800\nAcross\n\n"
                  "2\n00:00:01,200 --> 00:00:01,600\nInside\n\n");
        srt.close();
        // One dialogue line from 0.2 s to 3.9 s, which covers the whole section like the SRT's
        // first cue.
        QFile ass(dir + "/cues.ass");
        QVERIFY(ass.open(QIODevice::WriteOnly));
        ass.write("[Script Info]\nScriptType: v4.00+\nPlayResX: 160\nPlayResY: 120\n\n"
                  "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
                  "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
                  "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                  "Alignment, MarginL, MarginR, MarginV, Encoding\n"
                  "Style: Default,Arial,12,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,"
                  "0,2,10,10,10,0\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
                  "MarginL, MarginR, MarginV, Effect, Text\n"
                  "Dialogue: 0,0:00:00.20,0:00:03.90,Default,,0,0,0,,Long cue\n");
        ass.close();
        // Millisecond chapters: One runs from 0 to 1.5 s and Two from 1.5 to 4 s. The section from
        // 1.0 to 2.5 overlaps both, which is why the tracks kind expects 2 chapters.
        QFile chapters(dir + "/chapters.txt");
        QVERIFY(chapters.open(QIODevice::WriteOnly));
        chapters.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=Two\n");
        chapters.close();
        // A single 320x240 frame, larger than the 160x120 video, for the cover kind.
        QCOMPARE(
            RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240",
                                  "-frames:v", "1", dir + "/cover.png"}),
            0);
        // "-t 4" comes before the file name, so it limits the output. On failure, ffmpeg's error
        // text becomes the message.
        for (const SourceKind& kind : Kinds(dir)) {
            QByteArray error;
            QVERIFY2(RunProgram("ffmpeg",
                                QStringList{"-v", "error", "-y"} + kind.args +
                                    QStringList{"-t", "4", dir + "/" + kind.file},
                                nullptr, &error) == 0,
                     error.constData());
        }
    }

    // One row for each source kind crossed with each .apf file in data/Profiles, named "kind,
    // profile".
    void clips_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("textSubtitles");
        QTest::addColumn<int>("chapters");
        const QStringList profiles =
            QDir(QStringLiteral(BRINDLE_SOURCE_DIR "/data/Profiles")).entryList({"*.apf"});
        for (const SourceKind& kind : Kinds(m_dir.path())) {
            for (const QString& file : profiles) {
                // completeBaseName drops only the last suffix, so dots inside a profile's name
                // stay.
                const QString profile = QFileInfo(file).completeBaseName();
                QTest::addRow("%s, %s", kind.name, qPrintable(profile))
                    << m_dir.path() + "/" + kind.file << profile << kind.audio << kind.textSubtitles
                    << kind.chapters;
            }
        }
    }
    void clips()
    {
        QFETCH(QString, source);
        QFETCH(QString, profile);
        QFETCH(int, audio);
        QFETCH(int, textSubtitles);
        QFETCH(int, chapters);
        // A folder per row, made from the source's base name and the profile's first three
        // characters; for example tracks.mkv gives "tracks-" followed by those characters.
        const QString out =
            m_program->app.Path("out/" + QFileInfo(source).baseName() + "-" + profile.left(3));
        QDir().mkpath(out);
        QByteArray printed;
        QByteArray error;
        // QString::number writes the marks as "1" and "2.5". The program must exit with 0 and
        // print the clip's path.
        QCOMPARE(
            RunProgram(m_program->split,
                       {"-q", "--overwrite", "-p", profile, "-s", QString::number(SectionStart),
                        "-e", QString::number(SectionEnd), "-o", out, source},
                       &printed, &error),
            0);
        // The trimmed output is taken as the clip's path. An empty or missing path has size 0, and
        // the failure shows the program's error output.
        const QString clip = QString::fromUtf8(printed.trimmed());
        QVERIFY2(QFileInfo(clip).size() > 0, qPrintable(clip + ": " + error));

        // Decodes cleanly.
        QByteArray decodeErrors;
        // "?" makes each map optional, so a clip with no video or no audio still decodes. Besides
        // exit 0, the error output must be empty.
        QCOMPARE(RunProgram(
                     "ffmpeg",
                     {"-v", "error", "-i", clip, "-map", "0:v?", "-map", "0:a?", "-f", "null", "-"},
                     nullptr, &decodeErrors),
                 0);
        QCOMPARE(decodeErrors, QByteArray());

        // The streams the profile keeps.
        const bool lossless = profile.startsWith("Settings of the source");
        const bool audioOnly = profile.startsWith("MP3");
        const QString type = QFileInfo(clip).suffix();
        // Containers, judged by the clip's suffix, that take text subtitles.
        const bool takesText = type == "mkv" || type == "mp4" || type == "mov" || type == "webm";
        const QJsonObject made = Probe(clip);
        const QJsonObject original = Probe(source);
        // Attached pictures count as video. So the lossless profile must keep 2 video streams for
        // cover.mp4 and twovideo.mkv, while every other non-MP3 profile keeps 1.
        QCOMPARE(Count(made, "video"), audioOnly ? 0 : lossless ? Count(original, "video") : 1);
        // The MP3 profile keeps one track even from the two-track source: qMin(2, 1) is 1.
        QCOMPARE(Count(made, "audio"), audioOnly ? qMin(audio, 1) : audio);
        if (!lossless) {
            QCOMPARE(Count(made, "subtitle"), takesText ? textSubtitles : 0);
        }
        // Only the tracks kind has two audio tracks. In containers that carry their tags, they
        // must stay in order, eng then fra.
        if (audio > 1 && (type == "mkv" || type == "webm" || type == "mp4" || type == "mov")) {
            const QJsonArray streams = made["streams"].toArray();
            QStringList languages;
            for (const QJsonValue& s : streams) {
                if (s.toObject()["codec_type"] == "audio") {
                    languages += s.toObject()["tags"].toObject()["language"].toString();
                }
            }
            QCOMPARE(languages, QStringList({"eng", "fra"}));
        }

        // Chapters, cut to the section, where the container holds them.
        const bool takesChapters = takesText || type == "wmv" || type == "mp3";
        const QJsonArray marks = made["chapters"].toArray();
        QCOMPARE(int(marks.size()), takesChapters ? chapters : 0);
        for (const QJsonValue& mark : marks) {
            // Each chapter's end, counted from the clip's start, must fall within the section's
            // length plus slack: 1.5 + 0.04 + 0.0853 ≈ 1.625 s. This holds even though chapter Two
            // ends at 4 s in the source.
            QVERIFY(mark.toObject()["end_time"].toString().toDouble() <=
                    SectionEnd - SectionStart + LengthSlack);
        }

        // The section's length.
        const double length = made["format"]["duration"].toString().toDouble();
        // The clip's length must be within about 0.125 s of 1.5 s.
        QVERIFY2(std::abs(length - (SectionEnd - SectionStart)) <= LengthSlack,
                 qPrintable(QString::number(length)));
        // MP3 clips have no video, so the frame checks end here.
        if (audioOnly) {
            return;
        }

        // The section's frames, the source's frame at its start first.
        QByteArray counted;
        // Counts every decoded frame of the clip's first video stream.
        RunProgram("ffprobe",
                   {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=nb_read_frames", "-of", "csv=p=0", clip},
                   &counted);
        // 37.5 rounds half away from zero to 38, and the check below accepts 37 to 39.
        const int expected = int(std::lround((SectionEnd - SectionStart) * Rate));
        const int frameCount =
            QRegularExpression("[0-9]+").match(QString::fromUtf8(counted)).captured().toInt();
        QVERIFY2(std::abs(frameCount - expected) <= 1, counted.constData());

        // The TS source's timestamps are moved 10 s later, so its format start and video start are
        // not zero.
        const QJsonObject video = MainVideo(original);
        const double sourceStart = original["format"]["start_time"].toString().toDouble();
        const double videoStart = video["start_time"].toString().toDouble();
        // The first frame at or after the section's start on the source's clock.
        const int first = int(std::ceil((sourceStart + SectionStart - videoStart) * Rate - 1e-3));
        // Reads every frame of the source's main video by its absolute stream index.
        const QByteArray frames =
            Frames(source, QStringLiteral("0:%1").arg(video["index"].toInt()));
        // Only the clip's first frame is needed.
        const QByteArray head = Frames(clip, "0:v:0", 1);
        const double here = Difference(frames, first, head);
        // The clip's first frame must be closer to the frame at the section's start than to either
        // neighbour. At the ends of the source, the missing neighbour scores 1e9.
        QVERIFY2(here < Difference(frames, first - 1, head) &&
                     here < Difference(frames, first + 1, head),
                 qPrintable(QStringLiteral("frame %1 of %2: %3 against %4 and %5")
                                .arg(first)
                                .arg(frames.size() / Thumb)
                                .arg(here)
                                .arg(Difference(frames, first - 1, head))
                                .arg(Difference(frames, first + 1, head))));
    }
};

BRINDLE_TEST_CLASS(TestProfileClips)
#include "tst_profile_clips.moc"
