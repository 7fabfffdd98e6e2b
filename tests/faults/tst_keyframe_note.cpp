// SPDX-License-Identifier: GPL-3.0-or-later
// The window tells the user, in its completion message, which lossless clips were cut on key
// frames instead of on their marks, and how far from the mark each starts: the real window, the
// real front end over FFmpeg, and a source whose codec FFmpeg cannot rebuild frames of.
#include "TestSupport.h"
#include "app/ProgramFixture.h"
#include "preview/Player.h"
#include "split/SplitJob.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <algorithm>

namespace {

// The profile's name, used both as the entry chosen in the profile box and as the name of the
// profile file copied from the program folder.
const QString Lossless = QStringLiteral("Settings of the source file.");

// Sends a pointer move to the point before pressing and releasing there, as a real pointer reaches
// a picture before it clicks it; all three events land at (20, 20) inside the label.
void ClickImage(QLabel* image)
{
    const QPoint at(20, 20);
    QMouseEvent move(QEvent::MouseMove, at, image->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    QTest::mousePress(image, Qt::LeftButton, {}, at);
    QTest::mouseRelease(image, Qt::LeftButton, {}, at);
}

} // namespace

class TestKeyFrameNote : public QObject
{
    Q_OBJECT
private slots:
    void completionNamesKeyFrameCut()
    {
        // The second argument is empty, and every [Main] option in the settings text is 0.
        ProgramFixture f("[Main]\nOverwrite=0\nAptotic=0\nProfile=0\nAuto Open Dir=0\n"
                         "Auto Exit=0\nAuto Turn Off=0\n",
                         {});
        // The encoder path becomes a link to the built front end, so the job runs the real
        // program; the link fails, and the test with it, if something already stands at that path.
        QVERIFY(
            QFile::link(QStringLiteral(BRINDLE_APPDIR "/wmaspi.dll"), f.app.Paths().EncoderPath()));
        QVERIFY(QFile::copy(QStringLiteral(BRINDLE_APPDIR "/Profiles/") + Lossless + ".apf",
                            f.app.Path("Profiles/" + Lossless + ".apf")));
        // MS-MPEG4v3 with a key frame every 2 s: frames FFmpeg cannot rebuild here.
        const QString clip =
            MakeClip(f.app.Path("in/old.avi"), 6.0,
                     {"-c:v", "msmpeg4", "-g", "20", "-c:a", "libmp3lame"}, "160x120", 10);
        // An empty path means the source could not be made.
        QVERIFY(!clip.isEmpty());
        f.Main()->LoadSource(clip);
        // A duration above 5800 ms shows that the preview has opened the whole 6 s source.
        QVERIFY(QTest::qWaitFor([&] { return f.Main()->PreviewPlayer()->DurationMs() > 5800; },
                                EventWaitMs));
        f.Ui()->cmbProfile->addItem(Lossless);
        f.Ui()->cmbProfile->setCurrentText(Lossless);
        // The change handler is called directly, so the window applies the lossless profile that
        // was just selected.
        f.Main()->cmbProfileChange();
        // Ctrl+A selects the edit's text, so the typed time replaces it instead of being added to
        // it.
        QTest::keyClick(f.Ui()->edtStart, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.Ui()->edtStart, "0:0:2.5");
        QTest::keyClick(f.Ui()->edtEnd, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.Ui()->edtEnd, "0:0:5");
        QTest::keyClick(f.Ui()->edtOutputDir, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.Ui()->edtOutputDir, f.app.Path("out/"));
        QVERIFY(QDir().mkpath(f.app.Path("out")));
        // A click on the start picture begins the split; a SplitState of 1 right after the click
        // shows that the job is running.
        ClickImage(f.Ui()->imgStart);
        QCOMPARE(f.Main()->SplitState(), 1);
        // The progress panel hides when the job ends, so this waits for the whole run.
        QTRY_VERIFY(!f.Ui()->panProgress->isVisible());
        QCOMPARE(f.dialogs.boxes.size(), 1);
        const FakeDialogs::Box box = f.dialogs.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("Completed"));
        const QStringList lines = box.text.split(u'\n');
        // One success line, and one note for the single clip of this section.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Splitting is completed successfully."));
        QVERIFY2(lines[1].startsWith(QStringLiteral("old_Clip1.avi: cutting on key frames")),
                 qPrintable(lines[1]));
        // The clip starts on the last key frame at or before the mark at 2.5 s.
        QByteArray out;
        // Each line of this ffprobe output is "time,flags" for one video packet, and a key
        // packet's flags begin with K.
        QCOMPARE(RunProgram("ffprobe",
                            {"-v", "error", "-select_streams", "v:0", "-show_entries",
                             "packet=pts_time,flags", "-of", "csv=p=0", clip},
                            &out),
                 0);
        // Starting at -1 makes the check below fail when no key packet lies at or before the mark.
        double key = -1;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            if (fields.size() == 2 && fields[1].startsWith('K') && fields[0].toDouble() <= 2.5) {
                key = std::max(key, fields[0].toDouble());
            }
        }
        QVERIFY(key > 0 && key < 2.5);
        // With a key frame every 2 s the key is 2.0, so the offset is 2.5 - 2.0, written with
        // three decimals as "0.500".
        const QString offset = QString::number(2.5 - key, 'f', 3);
        QVERIFY2(lines[1].contains(QStringLiteral("starts %1 s before its mark").arg(offset)),
                 qPrintable(lines[1]));
    }
};

// The lines of the front end's output that become a clip's note, and the message they make.
class TestNoteLines : public QObject
{
    Q_OBJECT
private slots:
    void noteLines_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("notes");
        const QByteArray line =
            "wmaspi.dll: cutting on key frames, not on the marks (the codec wmv2 "
            "is not one whose frames can be rebuilt here): this clip starts "
            "1.300 s before its mark at 7.3 s.";
        // Dropping the first 12 bytes, "wmaspi.dll: ", leaves the note as it should appear after
        // the clip's name.
        const QString note = QString::fromUtf8(line.mid(12));
        QTest::newRow("none") << QByteArray("time=1.0 \ntime=2.0 \n") << QStringList{};
        QTest::newRow("after progress") << "time=1.0 \ntime=2.0 \n" + line + "\n"
                                        << QStringList{note};
        QTest::newRow("carriage returns, no line end")
            << "frame=  10 fps=0.0\r" + line << QStringList{note};
        // Only lines that start with the front end's own name can become notes; this one, from
        // FFmpeg's log, cannot.
        QTest::newRow("another program's line")
            << QByteArray("[mpeg4 @ 0x1] cutting on key frames, not on the marks\n")
            << QStringList{};
        // The front end's name alone is not enough: a line without the key-frame text, such as
        // this failure, gives no note.
        QTest::newRow("failure of the front end")
            << QByteArray("wmaspi.dll: the clip holds no video, though the source has: a.mp4\n")
            << QStringList{};
    }
    void noteLines()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, notes);
        QCOMPARE(SplitJob::NoteLines(output), notes);
    }

    // With no notes the message is the success line alone; each note then adds a line of the
    // clip's file name without its folder, followed by the note's text.
    void completionMessage()
    {
        QCOMPARE(SplitJob::CompletionMessage({}),
                 QStringLiteral("Splitting is completed successfully."));
        const QList<SectionNote> notes{{1, "/out/a_Clip1.wmv", "first"},
                                       {3, "/out/a_Clip3.wmv", "third"}};
        QCOMPARE(SplitJob::CompletionMessage(notes),
                 QStringLiteral("Splitting is completed successfully.\na_Clip1.wmv: first\n"
                                "a_Clip3.wmv: third"));
    }
};

BRINDLE_TEST_CLASS(TestKeyFrameNote)
BRINDLE_TEST_CLASS(TestNoteLines)
#include "tst_keyframe_note.moc"
