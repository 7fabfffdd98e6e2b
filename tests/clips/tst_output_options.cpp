// SPDX-License-Identifier: GPL-3.0-or-later
// What the front end adds to a profile's options for a source, and what it measures of one.
#include "TestSupport.h"
#include "encoder/OutputOptions.h"
#include "encoder/SourceProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <cmath>

namespace {

// Builds source probes by hand, passes them to PlanOutput with a profile's options and an output
// name, and checks the options it puts ahead of the profile's, how many subtitles it plans, and
// how it splits the start between input and output seek. SectionReach is measured on real files
// that FFmpeg generates into the test's temporary directory. A last test runs the front end on a
// section that must fail and checks the clip it left, or rather did not leave.
const QString FrontEnd = QStringLiteral(BRINDLE_APPDIR "/wmaspi.dll");

// A source by hand: "v" a video, "p" a cover picture, "a6" audio of six channels, "t" a text
// subtitle, "b" a picture subtitle; `odd` gives the video a width and height of odd size.
SourceProbe MakeProbe(const QStringList& kinds, bool exactSeek = true, bool odd = false)
{
    SourceProbe probe;
    probe.opened = true;
    probe.exactSeek = exactSeek;
    for (const QString& k : kinds) {
        ProbedStream s;
        // The index is the stream's position in the list, so "0:N" maps in the expected rows count
        // from the first kind given.
        s.index = int(probe.streams.size());
        // Kinds map as: "p" becomes video, "t" and "b" become subtitle, any other letter is used
        // as the kind itself.
        s.kind = k[0] == 'p' ? 'v' : k[0] == 't' || k[0] == 'b' ? 's' : k[0].toLatin1();
        s.attachedPicture = k[0] == 'p';
        s.textSubtitle = k[0] == 't';
        // 853x481 is odd in both dimensions; 640x360 needs no padding.
        s.width = odd ? 853 : 640;
        s.height = odd ? 481 : 360;
        s.pixelFormat = 5; // yuv444p
        // Only audio gets channels, from the digits after the letter: "a6" gives 6, "a8" gives 8.
        s.channels = s.kind == 'a' ? k.mid(1).toInt() : 0;
        // The main video is the first video that is not a cover picture: for {"p", "v", ...} that
        // is stream 1.
        if (s.kind == 'v' && !s.attachedPicture && probe.mainVideo < 0) {
            probe.mainVideo = int(probe.streams.size());
        }
        probe.streams.push_back(s);
    }
    return probe;
}

std::vector<std::string> Std(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

QStringList Texts(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list) {
        out += QString::fromStdString(s);
    }
    return out;
}

} // namespace

// Each test gets the same temporary directory, m_dir, for the files FFmpeg writes.
class TestOutputOptions : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The options for a section: the front end's first, then the profile's as they were.
    void plan_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<bool>("odd");
        QTest::addColumn<QStringList>("profile");
        QTest::addColumn<QString>("output");
        // Options expected ahead of the profile's; plan() compares them with added + profile.
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("subtitles");

        const QStringList mp4{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
        // The cover at 0 and the second video at 4 get no map; the main video and both audio
        // tracks do.
        QTest::newRow("every audio, the main video, no cover")
            << QStringList{"p", "v", "a2", "a2", "v"} << false << mp4 << "c.mp4"
            << QStringList{"-map", "0:1", "-map", "0:2", "-map", "0:3"} << 0;
        // The two text subtitles are expected from input 1 as mov_text; the picture subtitle is
        // left out, and plan.subtitles holds two entries.
        QTest::newRow("text subtitles as mov_text in MP4")
            << QStringList{"v", "a2", "t", "b", "t"} << false << mp4 << "c.mp4"
            << QStringList{"-map", "0:0",  "-map", "0:1",  "-map",
                           "1:0",  "-map", "1:1",  "-c:s", "mov_text"}
            << 2;
        QTest::newRow("every subtitle as it is in MKV")
            << QStringList{"v", "a2", "t", "b"} << false << mp4 << "c.mkv"
            << QStringList{"-map", "0:0",  "-map", "0:1",  "-map",
                           "1:0",  "-map", "1:1",  "-c:s", "copy"}
            << 2;
        QTest::newRow("none in AVI")
            << QStringList{"v", "a2", "t"} << false << QStringList{"-c:v", "mpeg4"} << "c.avi"
            << QStringList{"-map", "0:0", "-map", "0:1"} << 0;
        QTest::newRow("the profile's own subtitle codec")
            << QStringList{"v", "a2", "t"} << false << QStringList{"-c:s", "srt"} << "c.mkv"
            << QStringList{"-map", "0:0", "-map", "0:1"} << 0;
        // A profile with its own -map gets no maps added; only the padding for the odd size and
        // wmv2 is expected.
        QTest::newRow("the profile's own map")
            << QStringList{"v", "a8", "a2", "t"} << true
            << QStringList{"-map", "0:a:1", "-c:a", "wmav2", "-c:v", "wmv2"} << "c.wmv"
            << QStringList{"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"} << 0;
        QTest::newRow("one audio track in an MP3")
            << QStringList{"v", "a2", "a2"} << false << QStringList{"-vn", "-c:a", "libmp3lame"}
            << "c.mp3" << QStringList{"-map", "0:1"} << 0;
        // The pad rounds each side up to even: 853x481 becomes 854x482.
        QTest::newRow("odd size padded for x264")
            << QStringList{"v"} << true << mp4 << "c.mp4"
            << QStringList{"-map", "0:0", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"} << 0;
        QTest::newRow("odd size left to VP9")
            << QStringList{"v"} << true << QStringList{"-c:v", "libvpx-vp9", "-deadline", "best"}
            << "c.webm" << QStringList{"-map", "0:0"} << 0;
        QTest::newRow("odd size with the profile's size")
            << QStringList{"v"} << true << mp4 + QStringList{"-s", "640x360"} << "c.mp4"
            << QStringList{"-map", "0:0"} << 0;
        // With no -pix_fmt in the profile, x264 keeps the source's 4:4:4 format, and no pad is
        // expected.
        QTest::newRow("x264 keeping 4:4:4 takes odd sizes")
            << QStringList{"v"} << true << QStringList{"-c:v", "libx264"} << "c.mkv"
            << QStringList{"-map", "0:0"} << 0;
        // -ac:a:1 counts among audio streams only, so it reaches the eight-channel track at stream
        // 2; the stereo one is left alone.
        QTest::newRow("channels down to what WMA takes, per track")
            << QStringList{"v", "a2", "a8"} << false << QStringList{"-c:v", "wmv2", "-c:a", "wmav2"}
            << "c.wmv" << QStringList{"-map", "0:0", "-map", "0:1", "-map", "0:2", "-ac:a:1", "2"}
            << 0;
        QTest::newRow("channels down to what MP2 takes")
            << QStringList{"v", "a6"} << false << QStringList{"-c:a", "mp2", "-f", "dvd"} << "c.mpg"
            << QStringList{"-map", "0:0", "-map", "0:1", "-ac:a:0", "2"} << 0;
        QTest::newRow("the profile's own channels")
            << QStringList{"v", "a8"} << false << QStringList{"-c:a", "wmav2", "-ac", "1"}
            << "c.wmv" << QStringList{"-map", "0:0", "-map", "0:1"} << 0;
        QTest::newRow("AAC takes 7.1") << QStringList{"v", "a8"} << false << mp4 << "c.mp4"
                                       << QStringList{"-map", "0:0", "-map", "0:1"} << 0;
        // Only the missing -cpu-used is added; the profile's -row-mt is not repeated.
        QTest::newRow("VP9 in real time at a usable speed")
            << QStringList{"v"} << false
            << QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-row-mt", "1"}
            << "c.webm" << QStringList{"-map", "0:0", "-cpu-used", "6"} << 0;
        QTest::newRow("VP9 at the profile's speed")
            << QStringList{"v"} << false
            << QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "2"}
            << "c.webm" << QStringList{"-map", "0:0"} << 0;
        // With no speed options at all, deadline, cpu-used and row-mt are all expected.
        QTest::newRow("VP9 at a usable speed")
            << QStringList{"v"} << false << QStringList{"-c:v", "libvpx-vp9"} << "c.webm"
            << QStringList{"-map", "0:0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"}
            << 0;
    }
    void plan()
    {
        QFETCH(QStringList, source);
        QFETCH(bool, odd);
        QFETCH(QStringList, profile);
        QFETCH(QString, output);
        QFETCH(QStringList, added);
        QFETCH(int, subtitles);
        // An exact-seeking source takes the whole start as input seek, formatted as "3.5", with no
        // output seek.
        const OutputPlan plan =
            PlanOutput(MakeProbe(source, true, odd), 3.5, Std(profile), output.toStdString());
        QCOMPARE(Texts(plan.options), added + profile);
        QCOMPARE(int(plan.subtitles.size()), subtitles);
        QCOMPARE(QString::fromStdString(plan.inputSeek), QStringLiteral("3.5"));
        QVERIFY(plan.outputSeek.empty());
    }

    // The profile's own filter keeps its place; the padding follows it.
    void padAfterTheProfilesFilter()
    {
        // The padding is joined to the profile's -vf with a comma instead of adding a second -vf.
        const OutputPlan plan = PlanOutput(MakeProbe({"v"}, true, true), 0,
                                           Std({"-c:v", "wmv2", "-vf", "yadif"}), "c.wmv");
        QCOMPARE(Texts(plan.options), QStringList({"-map", "0:0", "-c:v", "wmv2", "-vf",
                                                   "yadif,pad=ceil(iw/2)*2:ceil(ih/2)*2"}));
    }

    // Without an index the input seek lands ahead of the start and the exact one follows.
    void seekPlacement_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("indexed") << true << 65.25 << "65.25"
                                 << "";
        // Without an index the input seek stops 10 s early and the output seek covers the rest:
        // 65.25 gives 55.25 and 10.
        QTest::newRow("no index") << false << 65.25 << "55.25"
                                  << "10";
        // The input seek never goes below zero: 4.0 gives input 0 and output 4.
        QTest::newRow("no index, near the start") << false << 4.0 << "0"
                                                  << "4";
        // A start of zero needs no output seek at all.
        QTest::newRow("no index, at the start") << false << 0.0 << "0"
                                                << "";
    }
    void seekPlacement()
    {
        QFETCH(bool, exact);
        QFETCH(double, start);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const OutputPlan plan =
            PlanOutput(MakeProbe({"v", "a2"}, exact), start, Std({"-c:v", "mpeg4"}), "c.avi");
        QCOMPARE(QString::fromStdString(plan.inputSeek), before);
        QCOMPARE(QString::fromStdString(plan.outputSeek), after);
    }

    // How far a source's frames reach into a section: sparse frames end before it does; a file
    // that ends inside the section cannot tell.
    void sectionReach()
    {
        const QString sparse = m_dir.filePath("sparse.avi");
        // Keeping every seventh frame of 15 per second leaves frames at n/15 for n = 35, 42, 49,
        // i.e. 2.333, 2.8 and 3.267 s, with gaps between.
        QCOMPARE(RunProgram("ffmpeg",
                            {"-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc2=size=96x64:rate=15:duration=12", "-vf",
                             "select='not(mod(n,7))'", "-vsync", "vfr", "-c:v", "cinepak", sparse}),
                 0);
        const SourceProbe probe = ProbeSource(sparse.toStdString());
        QVERIFY(probe.opened);
        // For the section from 2.0 s lasting 1.5 s, the last frame starts 1.267 s in and lasts
        // 1/15 s, so the reach stays short of 1.5.
        QVERIFY(probe.exactSeek);
        // Frames at 2.333 and 2.8 and 3.267 s, each 1/15 s long.
        QVERIFY(std::abs(SectionReach(sparse.toStdString(), probe, 2.0, 1.5) - (1.267 + 1.0 / 15)) <
                0.01);
        const QString whole =
            MakeClip(m_dir.filePath("whole.mkv"), 6, {"-c:v", "mpeg4"}, "96x64", 25);
        QVERIFY(!whole.isEmpty());
        const SourceProbe wholeProbe = ProbeSource(whole.toStdString());
        // A 6 s file covers 1.0 to 2.5 s completely, so the reach equals the full 1.5 s.
        QVERIFY(std::abs(SectionReach(whole.toStdString(), wholeProbe, 1.0, 1.5) - 1.5) < 1e-6);
        // The section from 5 s to 8 s runs past the end at 6 s, so the reach is negative, meaning
        // it cannot tell.
        QVERIFY(SectionReach(whole.toStdString(), wholeProbe, 5.0, 3.0) < 0);
    }

    // A section that fails once FFmpeg has opened its clip leaves no empty file behind, and
    // the message names the clip.
    void failedSectionLeavesNoFile()
    {
        const QString source =
            MakeClip(m_dir.filePath("src.mkv"), 2, {"-c:v", "mpeg4"}, "96x64", 25);
        QVERIFY(!source.isEmpty());
        const QString clip = m_dir.filePath("failed.mp4");
        QByteArray error;
        // This run must exit non-zero; after it, the clip must not exist and the error text must
        // contain its path.
        QVERIFY(RunProgram(FrontEnd,
                           {"-y", "-i", source, "-ss", "0.5", "-t", "1", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-s", "321x241", clip},
                           nullptr, &error) != 0);
        QVERIFY(!QFileInfo::exists(clip));
        QVERIFY2(error.contains(clip.toUtf8()), error.constData());
    }
};

BRINDLE_TEST_CLASS(TestOutputOptions)
#include "tst_output_options.moc"
