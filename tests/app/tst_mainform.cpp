// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePlatform.h"
#include "TestSupport.h"
#include "about/AboutForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "base/QtPlatform.h"
#include "preview/Player.h"
#include "preview/TrackBar.h"
#include "profiles/ProfileStore.h"
#include "profiles/SizeForm.h"
#include "settings/SettingForm.h"
#include "split/CountDownForm.h"
#include "ui_Countdown.h"
#include "ui_Main.h"
#include "ui_Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

// A minimal profile for AVI output with one parameter group that maps "-c:v" to the single choice
// mpeg4. The runs in wholeJob end with these two arguments, and realFailures swaps the value for a
// codec name that does not exist.
const char* Profile = "[Main]\nType=avi\nPara=1\n0=Video Codec\n"
                      "[Video Codec]\nSort=1\ncmd=-c:v\nCaption=MPEG-4,\nValue=mpeg4,\n";

// A program folder with one profile, preferences that keep every question, and the fake
// encoder; the windows built over it with fake dialogs.
struct Window
{
    // Fields are declared in dependency order. The program is destroyed first, while the folder
    // and the fakes it points to still exist.
    TempAppDir app;
    FakeDialogs dialogs;
    FakeShell shell;
    FakePower power;
    // A pointer, so the program is built only after the constructor has written the files it
    // reads.
    std::unique_ptr<Program> program;
    QString clip;

    // The script is handed to the fake encoder that each split runs. Arguments reach the program
    // as its command line.
    explicit Window(const QByteArray& script = "touch\nexit 0\n", const QStringList& args = {},
                    bool withPreferences = true)
    {
        // The profile is written before the program starts, so it is found while the program reads
        // its profiles.
        app.WriteFile("Profiles/avi.apf", Profile);
        // Without preferences, the program starts from its defaults; startWithoutPreferences
        // checks them.
        if (withPreferences) {
            app.WriteFile("Preferences.ini", "[Main]\nOverwrite=0\nAptotic=0\nProfile=0\n"
                                             "Auto Open Dir=0\nAuto Exit=0\nAuto Turn Off=0\n");
        }
        app.InstallFakeEncoder(script);
        program = std::make_unique<Program>(app.Paths(), args, &dialogs, &shell, &power);
        // The window is shown, because some state is loaded on show and the focus and visibility
        // checks need it visible.
        Main()->show();
    }
    TMainForm* Main() const { return program->Main(); }
    Ui::TMainForm* Ui() const { return Main()->Form(); }

    // Loads a real clip (the duration comes from the player) and fills a valid request.
    // Selects a profile shipped with the program.
    void UseShippedProfile(const QString& name)
    {
        // The profile comes from the built program folder. It is added to the combo by hand,
        // because it arrives after the program has started.
        QFile::copy(QStringLiteral(BRINDLE_APPDIR "/Profiles/") + name + ".apf",
                    app.Path("Profiles/" + name + ".apf"));
        Ui()->cmbProfile->addItem(name);
        Ui()->cmbProfile->setCurrentText(name);
        // Called directly so the program loads the chosen profile.
        Main()->cmbProfileChange();
    }

    // The real front end over FFmpeg in place of the fake encoder.
    [[nodiscard]] bool UseFrontEnd()
    {
        // The encoder is removed first, because QFile::link fails when the link name already
        // exists.
        QFile::remove(app.Paths().EncoderPath());
        return QFile::link(QStringLiteral(BRINDLE_APPDIR "/wmaspi.dll"), app.Paths().EncoderPath());
    }

    // Returns false instead of failing, so the caller's QVERIFY reports the step.
    [[nodiscard]] bool Ready(const QString& end = "0:0:2", double seconds = 3.0)
    {
        clip = MakeClip(app.Path("in/trip.avi"), seconds, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
        if (clip.isEmpty()) {
            return false;
        }
        Main()->LoadSource(clip);
        // For 3.0 s the player must report more than 2900 ms, allowing 100 ms short of the
        // requested length.
        const qint64 loaded = qint64(seconds * 1000) - 100;
        // Events are processed while waiting, so the player can finish loading. The wait gives up
        // after EventWaitMs.
        if (!QTest::qWaitFor([&] { return Main()->PreviewPlayer()->DurationMs() > loaded; },
                             EventWaitMs)) {
            return false;
        }
        // Only the end time is set; the start stays at its initial value.
        Ui()->edtEnd->setText(end);
        QDir().mkpath(app.Path("out"));
        // The trailing slash matches the form the program writes after browsing (see toolbar).
        Ui()->edtOutputDir->setText(app.Path("out/"));
        return true;
    }
};

// A pointer move without a button, straight to the widget.
void Move(QWidget* widget, QPoint pos)
{
    // Neither the button nor any held button is set, and the event is delivered at once with
    // sendEvent. The widget sees a plain hover move without the real cursor moving.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. Comparing before and after therefore also holds
    // when no preferences file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ClickImage(QLabel* image)
{
    // The pointer is moved over the image first, so the press and release land on a hovered image
    // as a real click would.
    Move(image, {20, 20});
    QTest::mousePress(image, Qt::LeftButton, {}, {20, 20});
    QTest::mouseRelease(image, Qt::LeftButton, {}, {20, 20});
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    void startWithoutPreferences()
    {
        // A script that writes no file, and no preferences file, so the defaults are shown.
        Window w("exit 0\n", {}, false);
        QCOMPARE(w.Main()->windowTitle(), QStringLiteral("Brindle Video Splitter V1.8"));
        QCOMPARE(w.Ui()->labProgramName->text(), QStringLiteral("Video Splitter"));
        QVERIFY(w.Ui()->panbanner->isVisible());
        QVERIFY(!w.Main()->SourceLoaded());
        // The same client size that windowsStayOnScreen places.
        QCOMPARE(w.Main()->size(), QSize(783, 431));
        QCOMPARE(
            w.Main()->OpenDialogFilter(),
            QStringLiteral("All Support "
                           "Files(*.avi;*.mpg;*.mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;)|*.avi;*.mpg;*."
                           "mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;|AVI Files (*.avi)|*.avi|MPG Files "
                           "(*.mpg)|*.mpg|MPEG Files (*.mpeg)|*.mpeg|MP4 Files (*.mp4)|*.mp4|WMV "
                           "Files (*.wmv)|*.wmv|MOV Files (*.mov)|*.mov|VOB Files "
                           "(*.vob)|*.vob|ASF Files (*.asf)|*.asf|All Files (*.*)|*.*"));
        // Extensions are lower case with their dot, in the same order as the filter list.
        QCOMPARE(w.Main()->SupportedExtensions(),
                 (QStringList{".avi", ".mpg", ".mpeg", ".mp4", ".wmv", ".mov", ".vob", ".asf"}));
        // Without a file the preferences take their defaults; the output folder follows the
        // program folder.
        QVERIFY(w.program->Settings()->Overwrite());
        QVERIFY(!w.program->Settings()->Exit());
        QVERIFY(!w.program->Settings()->TurnOff());
        QCOMPARE(w.Ui()->edtOutputDir->text(), w.app.Paths().AppDir());
        QCOMPARE(w.Ui()->cmbProfile->currentText(), QStringLiteral("avi"));
        QCOMPARE(w.program->Store().OutputExt(), QStringLiteral(".avi")); // loaded on show
        QVERIFY(w.Ui()->rdbStartEnd->isChecked());
        QVERIFY(!w.Ui()->panProgress->isVisible());
        QVERIFY(!w.Ui()->imgCancel->isVisible());
    }

    void openDialog()
    {
        Window w;
        // A name of an unlisted type, to show that a file picked in the dialog is loaded whatever
        // its extension.
        w.dialogs.fileToOpen = w.app.WriteFile("any.xyz", "not a video");
        QTest::mouseClick(w.Ui()->sbtnOpen, Qt::LeftButton);
        QCOMPARE(w.dialogs.filters.value(0), w.Main()->OpenDialogFilter());
        // The fake dialog recorded the filter it was given, and the chosen name went straight into
        // the source field.
        QCOMPARE(w.Ui()->edtSource->text(), w.dialogs.fileToOpen); // any chosen name is loaded
        QVERIFY(w.Main()->SourceLoaded());
        QVERIFY(!w.Ui()->panbanner->isVisible());
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("upper-case extension") << "MOV" << true;
        QTest::newRow("list file") << "tmp" << true;
        QTest::newRow("upper-case list file") << "TMP" << true;
        QTest::newRow("list of several lines") << "lines" << true;
        QTest::newRow("list naming a missing file") << "tmp-missing" << false;
        QTest::newRow("list naming another type") << "tmp-mkv" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("other type") << "mkv" << false;
    }
    void commandLine()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loaded);
        TempAppDir files;
        // The video's extension is upper case, so matching must ignore case.
        const QString video = files.WriteFile("Clip.MOV", "v");
        const QString mkv = files.WriteFile("clip.mkv", "v");
        QString arg;
        if (kind == "MOV")
            arg = video;
        if (kind == "tmp")
            arg = files.WriteFile("list.tmp", video.toUtf8() + "\n");
        if (kind == "TMP")
            arg = files.WriteFile("LIST.TMP", video.toUtf8());
        if (kind == "lines")
            arg = files.WriteFile("l.tmp", video.toUtf8() + "\n" + mkv.toUtf8() + "\n");
        if (kind == "tmp-missing")
            arg = files.WriteFile("m.tmp", files.Path("gone.avi").toUtf8());
        if (kind == "tmp-mkv")
            arg = files.WriteFile("k.tmp", mkv.toUtf8());
        if (kind == "folder") {
            // A folder named like a video must not be loaded.
            QDir().mkpath(files.Path("dir.avi"));
            arg = files.Path("dir.avi");
        }
        if (kind == "mkv")
            arg = mkv;
        // The argument goes to the program's command line when the window is built.
        Window w("exit 0\n", {arg});
        QCOMPARE(w.Main()->SourceLoaded(), loaded);
        QCOMPARE(w.Ui()->edtSource->text(), loaded ? video : QString());
        // A rejected argument is dropped silently, without any message box.
        QVERIFY(w.dialogs.boxes.isEmpty());
    }

    void failedChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // An empty focus in a row means the focus stays on BitBtn1, where the test puts it.
        QTest::newRow("source") << "source"
                                << "Invalid File"
                                << "Please specify a valid input video file."
                                << "edtSource";
        QTest::newRow("start") << "start"
                               << "Invalid Start Time"
                               << "Please varify the Start Time you selected."
                               << "";
        QTest::newRow("end") << "end"
                             << "Invalid End Time"
                             << "Please varify the End Time you selected."
                             << "";
        QTest::newRow("order") << "order"
                               << "Invalid Time"
                               << "The End Time should be later than the Start Time."
                               << "";
        QTest::newRow("sections") << "sections"
                                  << "Invalid Section"
                                  << "Please specify a valid section quantity."
                                  << "edtSectionQty";
        QTest::newRow("profile") << "profile"
                                 << "Invalid Output Path"
                                 << "Please select a valid output profile."
                                 << "cmbProfile";
        QTest::newRow("folder") << "folder"
                                << "Invalid Output Path"
                                << "Please specify a valid output path."
                                << "edtOutputDir";
    }
    void failedChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        Window w;
        QVERIFY(w.Ready());
        // A known focus before the check, so a row that moves no focus can be told apart.
        w.Ui()->BitBtn1->setFocus();
        if (field == "source")
            w.Ui()->edtSource->setText(w.app.Path("none.avi"));
        if (field == "start")
            w.Ui()->edtStart->setText("0:0:x");
        // An End Time of 0 is rejected.
        if (field == "end")
            w.Ui()->edtEnd->setText("0");
        // A start of 2 s equal to the end of 2 s fails the order check, since the end must be
        // strictly later.
        if (field == "order")
            w.Ui()->edtStart->setText("0:0:2");
        if (field == "sections") {
            // Clicking the count field switches to equal sections, so the section count is
            // checked.
            QTest::mouseClick(w.Ui()->edtSectionQty, Qt::LeftButton);
            w.Ui()->edtSectionQty->setText("x");
        }
        if (field == "profile")
            w.Ui()->cmbProfile->setCurrentIndex(-1);
        if (field == "folder")
            w.Ui()->edtOutputDir->setText(w.app.Path("nowhere"));
        w.Main()->imgStartClick();
        // Exactly one box, so the checks stop at the first field that fails.
        QCOMPARE(w.dialogs.boxes.size(), 1);
        QCOMPARE(w.dialogs.boxes[0].kind, QStringLiteral("inform"));
        QCOMPARE(w.dialogs.boxes[0].caption, caption);
        QCOMPARE(w.dialogs.boxes[0].text, text);
        QCOMPARE(w.dialogs.boxes[0].owner, w.Main());
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 focus.isEmpty() ? QStringLiteral("BitBtn1") : focus);
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(!w.Ui()->panProgress->isVisible());
    }

    void wholeJob()
    {
        // Each encoder run reports half its section, waits, reports the whole section, then writes
        // its file.
        Window w("print frame=1 time=0.5 \nsleep 600\nprint time=1.0 \nsleep 600\ntouch\nexit 0\n");
        QVERIFY(w.Ready("0:0:2"));
        QTest::mouseClick(w.Ui()->edtSectionQty, Qt::LeftButton); // checks the equal-sections mode
        QVERIFY(w.Ui()->rdbEqual->isChecked());
        w.Ui()->edtSectionQty->setText("2");
        ClickImage(w.Ui()->imgStart);
        // State 1 while a job runs, 0 when idle.
        QCOMPARE(w.Main()->SplitState(), 1);
        QVERIFY(w.Ui()->panProgress->isVisible());
        QVERIFY(w.Ui()->imgCancel->isVisible());
        QVERIFY(!w.Ui()->imgStart->isVisible());
        // During the job Open, Settings, the track bar and the selection button are disabled,
        // while About stays usable.
        QVERIFY(!w.Ui()->sbtnOpen->isEnabled());
        QVERIFY(!w.Ui()->sbtnSettings->isEnabled());
        QVERIFY(w.Ui()->sbtnAbout->isEnabled());
        QVERIFY(!w.Ui()->tkbProgress->isEnabled());
        QVERIFY(!w.Ui()->sbtnSelStart->isEnabled());
        QCOMPARE(w.Ui()->labCurProgress->text(), QStringLiteral("0%"));
        QTRY_COMPARE(w.Ui()->labProcessing->text(), QStringLiteral("Splitting: Section 1"));
        // The 2 s clip in two sections gives 1 s sections. Time 0.5 is 50% of the current section
        // and (0 + 0.5) / 2 = 25% of the whole job.
        QTRY_COMPARE(w.Ui()->labCurProgress->text(), QStringLiteral("50%"));
        QCOMPARE(w.Ui()->labTotalProgress->text(), QStringLiteral("25%"));
        QTRY_COMPARE(w.Ui()->pgbCurrent->value(), 100);
        QTRY_COMPARE(w.Ui()->labProcessing->text(), QStringLiteral("Splitting: Section 2"));
        // In section 2 the same 0.5 s gives (1 + 0.5) / 2 = 75% in total.
        QTRY_COMPARE(w.Ui()->labTotalProgress->text(), QStringLiteral("75%"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.Ui()->panProgress->isVisible(), EventWaitMs);
        QCOMPARE(w.dialogs.Texts(), QStringList{"Completed: Splitting is completed successfully."});
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(w.Ui()->imgStart->isVisible());
        QVERIFY(w.Ui()->sbtnOpen->isEnabled());
        QCOMPARE(w.app.RecordedRuns().size(), 2);
        // The second run seeks to 1.0 s for 1 s, then takes the codec options from the profile.
        QCOMPARE(w.app.RecordedRuns()[1].mid(3, 6),
                 (QStringList{"-ss", "1.0", "-t", "1", "-c:v", "mpeg4"}));
        // The elapsed time has been filled in by the end.
        QVERIFY(!w.Ui()->labElapsed->text().isEmpty());
    }

    void cancel()
    {
        // The encoder reports progress and then keeps running until it is stopped.
        Window w("print time=0.5 \nhang\n");
        QVERIFY(w.Ready());
        // The answer queue makes the first question answered No.
        w.dialogs.answers = {false};
        w.Main()->imgStartClick();
        // The question is asked only once the encoder has started.
        QTRY_COMPARE(w.app.RecordedRuns().size(), 1);
        ClickImage(w.Ui()->imgCancel);
        QCOMPARE(w.dialogs.Texts().last(),
                 QStringLiteral("Query: Do you want to cancel the splitting?"));
        QCOMPARE(w.Main()->SplitState(), 1); // No: the job goes on
        QVERIFY(w.Ui()->panProgress->isVisible());
        w.dialogs.answers = {true};
        ClickImage(w.Ui()->imgCancel);
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(!w.Ui()->panProgress->isVisible());
        QVERIFY(w.Ui()->imgStart->isVisible());
        QCOMPARE(w.dialogs.boxes.size(), 2); // no completion message
    }

    // The last section ends while the cancel or exit question is open: nothing follows the job
    // until the answer; Yes stands for a cancel after the last section.
    void endUnderQuestion_data()
    {
        QTest::addColumn<QString>("question"); // "cancel": the Cancel image; "exit": title bar
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("after"); // "exit", "turn off", "message": the preference on
        QTest::newRow("cancel, Yes, exit") << "cancel" << true << "exit";
        QTest::newRow("cancel, Yes, turn off") << "cancel" << true << "turn off";
        QTest::newRow("cancel, Yes, message") << "cancel" << true << "message";
        QTest::newRow("cancel, No, exit") << "cancel" << false << "exit";
        QTest::newRow("cancel, No, turn off") << "cancel" << false << "turn off";
        QTest::newRow("cancel, No, message") << "cancel" << false << "message";
        QTest::newRow("exit, Yes, turn off") << "exit" << true << "turn off";
        QTest::newRow("exit, No, exit") << "exit" << false << "exit";
    }
    void endUnderQuestion()
    {
        QFETCH(QString, question);
        QFETCH(bool, yes);
        QFETCH(QString, after);
        // A separate folder for the flag file the encoder waits on.
        TempAppDir flags;
        const QString asked = flags.Path("asked");
        // The section cannot end until the flag file appears. The flag is created from inside the
        // question, so the end always falls while the question is open.
        Window w("print time=0.5 \nwait-for " + asked.toUtf8() +
                 "\nprint time=1.0 \ntouch\nexit 0\n");
        QVERIFY(w.Ready("0:0:1"));
        auto* settings = w.program->Settings()->Form();
        // The completion action is chosen directly on the settings form's boxes: exit, turn off or
        // neither.
        settings->chkExit->setChecked(after == "exit");
        settings->chkTurnoff->setChecked(after == "turn off");
        ClickImage(w.Ui()->imgStart);
        QCOMPARE(w.Main()->SplitState(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.app.RecordedRuns().size(), 1, 60000);

        // These are filled in inside the box callback. Their starting values make the checks fail
        // if the callback never ran.
        bool ended = false;
        bool countdownUnder = true;
        int boxesUnder = -1;
        w.dialogs.answers = {yes};
        // Runs while the fake question is open. It lets the section end, waits up to 60 s for the
        // job to stop, then records what was shown meanwhile.
        w.dialogs.onBox = [&] {
            if (boxesUnder >= 0) {
                return; // the later boxes
            }
            flags.WriteFile("asked", ""); // lets the encoder finish the section
            ended = QTest::qWaitFor([&w] { return !w.Main()->Job().IsRunning(); }, 60000);
            countdownUnder = w.program->Countdown()->isVisible();
            boxesUnder = w.dialogs.boxes.size();
        };
        if (question == "cancel") {
            ClickImage(w.Ui()->imgCancel);
        } else {
            // Closes through the window handle, as the title bar's close button does.
            w.Main()->windowHandle()->close();
        }
        QVERIFY(ended);
        QVERIFY(!countdownUnder);
        QCOMPARE(boxesUnder, 1); // the question alone
        QCOMPARE(w.dialogs.boxes.first().kind, QStringLiteral("ask"));
        QCOMPARE(w.power.powerOffs, 0);

        // No means the job goes on and completes. Yes stands for a cancel and so has no
        // completion.
        const bool completion = !yes;
        const bool countdown = completion && after != "message";
        QCOMPARE(w.program->Countdown()->isVisible(), countdown);
        // On completion with neither action set, the completion message follows the question;
        // otherwise the question is the only box.
        QCOMPARE(w.dialogs.boxes.size(), completion && after == "message" ? 2 : 1);
        if (completion && after == "message") {
            QCOMPARE(w.dialogs.Texts().last(),
                     QStringLiteral("Completed: Splitting is completed successfully."));
        }
        // The window is gone only when the exit question was answered Yes.
        QCOMPARE(w.Main()->isVisible(), !(question == "exit" && yes));
        QCOMPARE(w.Main()->SplitState(), 0);
        QCOMPARE(w.Ui()->panProgress->isVisible(), countdown); // splitting look while counting
        if (countdown) {
            // Cancelling the countdown must also restore the idle look and must not power off.
            QTest::mouseClick(w.program->Countdown()->Form()->btnCancel, Qt::LeftButton);
        }
        QVERIFY(!w.Ui()->panProgress->isVisible());
        QCOMPARE(w.power.powerOffs, 0);
    }

    void closeDuringJob()
    {
        // The encoder never ends by itself.
        Window w("hang\n");
        QVERIFY(w.Ready());
        w.Main()->imgStartClick();
        QTRY_COMPARE(w.app.RecordedRuns().size(), 1);
        w.dialogs.answers = {false};
        // close() returns false while the refusal keeps the window open.
        QVERIFY(!w.Main()->close());
        QCOMPARE(w.dialogs.Texts().last(),
                 QStringLiteral("Exit Query: Do you want to cancel the splitting and exit?"));
        QVERIFY(w.Main()->isVisible());
        QCOMPARE(w.Main()->SplitState(), 1);
        w.dialogs.answers = {true};
        QVERIFY(w.Main()->close());
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(!w.Main()->Job().IsRunning());
        // Closing saved the preferences, the profile position among them.
        w.app.WriteFile("Preferences.ini", "[Main]\n");
        w.Ui()->cmbProfile->setCurrentIndex(-1);
        w.Main()->show();
        QVERIFY(w.Main()->close());
        QFile prefs(w.app.Paths().PreferencesPath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        // Index -1 was saved as the profile position.
        QVERIFY(prefs.readAll().contains("Profile=-1"));
    }

    void overwriteQuestion()
    {
        Window w("exit 0\n");
        QVERIFY(w.Ready());
        // An existing file with the name of the first output clip, built from the source name and
        // the profile's extension.
        w.app.WriteFile("out/trip_Clip1.avi", "old");
        w.Main()->imgStartClick(); // one-clip mode, No: back to idle without completion
        QTRY_VERIFY(!w.Ui()->panProgress->isVisible());
        QCOMPARE(w.dialogs.Texts(),
                 QStringList{"Overwrite: The output file is existent. Overwrite it?"});
        // No encoder was run.
        QCOMPARE(w.app.RecordedRuns().size(), 0);
    }

    void missingEncoder()
    {
        Window w("exit 0\n");
        QVERIFY(w.Ready());
        // The encoder is removed after the request is ready, so only starting the job fails.
        QFile::remove(w.app.Paths().EncoderPath());
        w.Main()->imgStartClick();
        QTRY_VERIFY(!w.Ui()->panProgress->isVisible());
        // The error is a plain box, not an inform box.
        QCOMPARE(w.dialogs.boxes.last().kind, QStringLiteral("plain"));
        QCOMPARE(w.dialogs.boxes.last().text,
                 QStringLiteral("Error. Please re-install Brindle Video Splitter"));
    }

    void imageButtonLooks()
    {
        Window w;
        QLabel* start = w.Ui()->imgStart;
        QCOMPARE(w.Main()->StartTag(), 0);
        // The pointer starts on another image, so the start image begins un-hovered.
        Move(w.Ui()->Image4, {10, 10});
        Move(start, {30, 30});
        // Entering the image sets both the tag and the picture to 1.
        QCOMPARE(w.Main()->StartTag(), 1);
        QCOMPARE(w.Main()->StartPicture(), 1);
        QTest::mousePress(start, Qt::RightButton, {}, {30, 30}); // every button counts
        // A press with any button gives 2.
        QCOMPARE(w.Main()->StartTag(), 2);
        QCOMPARE(w.Main()->StartPicture(), 2);
        QMouseEvent drag(QEvent::MouseMove, QPointF(40, 30), start->mapToGlobal(QPointF(40, 30)),
                         Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(start, &drag);
        // Moving within the image while pressed keeps 2.
        QCOMPARE(w.Main()->StartPicture(), 2);
        QTest::mouseRelease(start, Qt::RightButton, {}, {40, 30});
        // Releasing over the image goes back to 1, and leaving it gives 0.
        QCOMPARE(w.Main()->StartTag(), 1);
        QCOMPARE(w.Main()->StartPicture(), 1);
        Move(w.Ui()->panRight, {10, 10});
        QCOMPARE(w.Main()->StartTag(), 0);
        QCOMPARE(w.Main()->StartPicture(), 0);
        QVERIFY(w.dialogs.boxes.isEmpty()); // only the left button clicks
        // A middle click raises nothing either.
        QTest::mousePress(start, Qt::MiddleButton, {}, {30, 30});
        QTest::mouseRelease(start, Qt::MiddleButton, {}, {30, 30});
        QVERIFY(w.dialogs.boxes.isEmpty());
        // A left click runs the checks; with no clip loaded the source check fails first.
        ClickImage(start);
        QCOMPARE(w.dialogs.Texts(),
                 QStringList{"Invalid File: Please specify a valid input video file."});
    }

    // While a dialog disables the window, its image buttons do nothing.
    void imagesBehindDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("settings") << "settings";
        QTest::newRow("about") << "about";
        QTest::newRow("size") << "size";
        QTest::newRow("countdown") << "countdown";
    }
    void imagesBehindDialog()
    {
        QFETCH(QString, dialog);
        Window w;
        QVERIFY(w.Ready());
        QWidget* shown = nullptr;
        QLabel* image = w.Ui()->imgStart;
        if (dialog == "settings") {
            QTest::mouseClick(w.Ui()->sbtnSettings, Qt::LeftButton);
            shown = w.program->Settings();
        } else if (dialog == "about") {
            QTest::mouseClick(w.Ui()->sbtnAbout, Qt::LeftButton);
            shown = w.program->About();
        } else if (dialog == "size") {
            shown = w.program->Size();
            shown->show();
        } else {
            // With exit after completion, the short job ends and the countdown opens over the
            // window. The image clicked is then Cancel, since the splitting look stays while
            // counting.
            w.program->Settings()->Form()->chkExit->setChecked(true);
            ClickImage(w.Ui()->imgStart);
            shown = w.program->Countdown();
            QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), 60000);
            image = w.Ui()->imgCancel;
        }
        QVERIFY(shown->isVisible());
        QVERIFY(!w.Main()->isEnabled());
        // The encoder runs made so far, to show the click started no new run.
        const int runs = w.app.RecordedRuns().size();
        ClickImage(image);
        QVERIFY(w.dialogs.boxes.isEmpty());
        QCOMPARE(w.app.RecordedRuns().size(), runs);
        QVERIFY(!w.Main()->Job().IsRunning()); // a job begins within the click
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(shown->isVisible());
        shown->close();
        QVERIFY(w.Main()->isEnabled());
        QVERIFY(w.Main()->isVisible());
        QVERIFY(w.dialogs.boxes.isEmpty());
    }

    // What the desktop is asked to open: a relative folder by its absolute path (as "file:gout"
    // the desktop would hand it to a web browser), web addresses as they are.
    void desktopUrl_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("relative folder")
            << "gout" << QUrl::fromLocalFile(QDir::current().absoluteFilePath("gout"));
        QTest::newRow("absolute folder") << "/clips/" << QUrl("file:///clips/");
        QTest::newRow("web page") << "https://example.org/a" << QUrl("https://example.org/a");
    }
    void desktopUrl()
    {
        QFETCH(QString, target);
        QFETCH(QUrl, url);
        // A folder becomes a file URL; a web address passes through unchanged.
        QCOMPARE(DesktopUrl(target), url);
    }

    void toolbar()
    {
        Window w;
        QTest::mouseClick(w.Ui()->sbtnHelp, Qt::LeftButton);
        // The help file is looked up next to the program: AppDir already ends with a separator.
        QCOMPARE(w.shell.opened, QStringList{w.app.Paths().AppDir() + "Corvane.chm"});
        QTest::mouseClick(w.Ui()->sbtnSettings, Qt::LeftButton);
        QVERIFY(w.program->Settings()->isVisible());
        QVERIFY(!w.Main()->isEnabled());
        w.program->Settings()->close();
        QVERIFY(w.Main()->isEnabled());
        w.dialogs.folderToPick = "/";
        QTest::mouseClick(w.Ui()->bbtnBrowse, Qt::LeftButton);
        // A picked root folder is kept as "/", while another folder gets a trailing slash.
        QCOMPARE(w.Ui()->edtOutputDir->text(), QStringLiteral("/"));
        w.dialogs.folderToPick = w.app.Path("out");
        QTest::mouseClick(w.Ui()->bbtnBrowse, Qt::LeftButton);
        QCOMPARE(w.Ui()->edtOutputDir->text(), w.app.Path("out/"));
    }

    // Every key the main window answers to is on the guide's keyboard page.
    void shortcutsInGuide()
    {
        Window w;
        QFile page(QStringLiteral(BRINDLE_SOURCE_DIR "/data/help/keys.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // The names a person reads for the keys Qt calls Return and Esc.
        const QList<std::pair<QString, QString>> spoken{{"Return", "Enter"}, {"Esc", "Escape"}};
        const QList<QShortcut*> shortcuts = w.Main()->findChildren<QShortcut*>();
        // At least ten shortcuts, so an empty search cannot pass.
        QVERIFY(shortcuts.size() >= 10);
        for (const QShortcut* shortcut : shortcuts) {
            // PortableText gives names such as "Ctrl+Return".
            QString keys = shortcut->key().toString(QKeySequence::PortableText);
            for (const auto& [qt, name] : spoken) {
                // Only a final key name is replaced, so "Ctrl+Return" becomes "Ctrl+Enter".
                keys.replace(QRegularExpression("\\b" + qt + "$"), name);
            }
            // The key must be a whole table cell, the first of a comma list in a cell or the last
            // of one.
            QVERIFY2(html.contains("<td>" + keys + "</td>") || html.contains("<td>" + keys + ",") ||
                         html.contains(", " + keys + "</td>"),
                     qPrintable(keys));
        }
    }

    // Closing the window from its title bar while a dialog disables it is refused, and the
    // dialog's unconfirmed edits are not saved.
    void closeBehindDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("settings") << "settings";
        QTest::newRow("about") << "about";
        QTest::newRow("size") << "size";
    }
    void closeBehindDialog()
    {
        QFETCH(QString, dialog);
        Window w;
        // The Size dialog is the default. The Settings and About rows replace it with the dialog
        // their button opened.
        QWidget* shown = w.program->Size();
        if (dialog == "settings") {
            QTest::mouseClick(w.Ui()->sbtnSettings, Qt::LeftButton);
            shown = w.program->Settings();
            w.program->Settings()->Form()->chkTurnoff->setChecked(true); // not confirmed
        } else if (dialog == "about") {
            QTest::mouseClick(w.Ui()->sbtnAbout, Qt::LeftButton);
            shown = w.program->About();
        } else {
            shown->show();
        }
        QVERIFY(shown->isVisible());
        // The file as it was before the refused close, which must not be rewritten.
        const QByteArray before = ReadAll(w.app.Paths().PreferencesPath());
        // The window manager's close request, as the title bar's close button sends it.
        QVERIFY(w.Main()->windowHandle());
        w.Main()->windowHandle()->close();
        // The refused close leaves both windows open and asks nothing.
        QVERIFY(w.Main()->isVisible());
        QVERIFY(shown->isVisible());
        QCOMPARE(ReadAll(w.app.Paths().PreferencesPath()), before);
        QVERIFY(w.dialogs.boxes.isEmpty());
        if (dialog == "settings") {
            QTest::mouseClick(w.program->Settings()->Form()->btnCancel, Qt::LeftButton);
        } else {
            shown->close();
        }
        w.Main()->windowHandle()->close(); // enabled again: it closes and saves
        QVERIFY(!w.Main()->isVisible());
        const QByteArray saved = ReadAll(w.app.Paths().PreferencesPath());
        QVERIFY(saved.contains("\nPreview=1\n")); // written only by the close
        // The unconfirmed turn-off tick was dropped by Cancel, so the saved value is still 0.
        QVERIFY(saved.contains("\nAuto Turn Off=0\n"));
    }

    // Space plays and pauses only where no button or edit takes it; Tab reaches the toolbar.
    void spaceAndTab()
    {
        Window w;
        QVERIFY(w.Ready());
        Player* player = w.Main()->PreviewPlayer();
        QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(w.Main()->isActiveWindow(), 60000);
        QCOMPARE(QApplication::focusWidget(), w.Ui()->VideoWindow); // Space plays at first
        // Presses Tab up to 60 times until the target has the focus. It presses on the main window
        // when nothing has the focus.
        auto tabTo = [&w](QWidget* target) {
            for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                            : w.Main(),
                                Qt::Key_Tab);
            }
            return QApplication::focusWidget() == target;
        };
        // Space goes to whatever has the focus.
        auto space = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        };
        // Returns the focus to the main window after a dialog, waiting up to 60 s.
        auto backToMain = [&w] {
            w.Main()->activateWindow();
            return QTest::qWaitFor([&w] { return w.Main()->isActiveWindow(); }, 60000);
        };

        // Space on a toolbar button opens its dialog and leaves playback running.
        QVERIFY(tabTo(w.Ui()->sbtnSettings));
        space();
        QVERIFY(w.program->Settings()->isVisible());
        QVERIFY(player->IsPlaying());
        QTest::mouseClick(w.program->Settings()->Form()->btnCancel, Qt::LeftButton);
        QVERIFY(backToMain());

        QVERIFY(tabTo(w.Ui()->sbtnAbout));
        space();
        QVERIFY(w.program->About()->isVisible());
        QVERIFY(player->IsPlaying());
        w.program->About()->close();
        QVERIFY(backToMain());

        QVERIFY(tabTo(w.Ui()->rdbStartEnd));
        QTest::keyClick(w.Ui()->rdbStartEnd, Qt::Key_Down); // arrows move within the pair
        QCOMPARE(QApplication::focusWidget(), w.Ui()->rdbEqual);
        // Start-end is checked again so that Space visibly checks the focused equal-sections
        // button.
        w.Ui()->rdbStartEnd->setChecked(true);
        space();
        QVERIFY(w.Ui()->rdbEqual->isChecked());
        QVERIFY(player->IsPlaying());
        QVERIFY(tabTo(w.Ui()->edtOutputDir));
        space();
        // Space in an edit is typed as a character, not taken as play or pause.
        QVERIFY(w.Ui()->edtOutputDir->text().endsWith(u' '));
        QVERIFY(player->IsPlaying());

        // The picture takes the focus from a click; Space there plays and pauses.
        QTest::mouseClick(w.Ui()->VideoWindow, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w.Ui()->VideoWindow);
        space();
        // Space on the picture pauses, and on the track bar it plays again.
        QTRY_VERIFY_WITH_TIMEOUT(!player->IsPlaying(), 60000);
        QVERIFY(tabTo(w.Ui()->tkbProgress));
        space();
        QTRY_VERIFY_WITH_TIMEOUT(player->IsPlaying(), 60000);
    }

    // A real split from the window: the real front end over FFmpeg, a shipped profile.
    void realSplit()
    {
        Window w;
        // The fake encoder is replaced by a link to the front end.
        QFile::remove(w.app.Paths().EncoderPath());
        QVERIFY(
            QFile::link(QStringLiteral(BRINDLE_APPDIR "/wmaspi.dll"), w.app.Paths().EncoderPath()));
        // The clip is made 3 s long; the end of 2.5 s with the start of 0.5 s below gives a 2 s
        // section.
        QVERIFY(w.Ready("0:0:2.5"));
        QVERIFY(QFile::copy(QStringLiteral(BRINDLE_APPDIR "/Profiles/MP4 (H.264 + AAC).apf"),
                            w.app.Path("Profiles/MP4 (H.264 + AAC).apf")));
        w.Ui()->cmbProfile->addItem("MP4 (H.264 + AAC)");
        w.Ui()->cmbProfile->setCurrentText("MP4 (H.264 + AAC)");
        w.Main()->cmbProfileChange();
        w.Ui()->edtStart->setText("0:0:0.5");
        w.Main()->imgStartClick();
        QCOMPARE(w.Main()->SplitState(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Ui()->panProgress->isVisible(), EventWaitMs);
        QCOMPARE(w.dialogs.Texts(), QStringList{"Completed: Splitting is completed successfully."});
        QCOMPARE(w.Ui()->labTotalProgress->text(), QStringLiteral("100%"));
        QByteArray out;
        // ffprobe counts the decoded video frames of the output and prints the codec name and
        // frame count.
        QCOMPARE(RunProgram("ffprobe",
                            {"-v", "error", "-select_streams", "v", "-count_frames",
                             "-show_entries", "stream=codec_name,nb_read_frames", "-of", "csv=p=0",
                             w.app.Path("out/trip_Clip1.mp4")},
                            &out),
                 0);
        QCOMPARE(out.trimmed(), QByteArray("h264,60")); // 2 s at 30 fps
    }

    // A job stopped by Cancel, Escape or closing the window: FFmpeg still closes the clip, and
    // it decodes.
    void stoppedJobsDecode_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("how");
        // How long after the clip's first bytes the stop comes: a fixed spread over the first
        // second and a half, so a failure names its moment and can be run again.
        QTest::addColumn<int>("delayMs");
        QTest::newRow("Cancel, MP4, at once") << "MP4 (H.264 + AAC)"
                                              << ".mp4"
                                              << "cancel" << 0;
        QTest::newRow("Escape, MKV, after 400 ms") << "MKV (H.264 + AAC)"
                                                   << ".mkv"
                                                   << "escape" << 400;
        QTest::newRow("window closed, WebM, after 900 ms") << "WebM (VP9 + Opus)"
                                                           << ".webm"
                                                           << "close" << 900;
        QTest::newRow("window closed, MP4, after 1400 ms") << "MP4 (H.264 + AAC)"
                                                           << ".mp4"
                                                           << "close" << 1400;
    }
    void stoppedJobsDecode()
    {
        QFETCH(QString, profile);
        QFETCH(QString, ext);
        QFETCH(QString, how);
        QFETCH(int, delayMs);
        Window w;
        QVERIFY(w.UseFrontEnd());
        // A 20 s clip cut to its full length, so the job is still running when stopped.
        QVERIFY(w.Ready("0:0:20", 20.0));
        w.UseShippedProfile(profile);
        // Paced at the video's own speed, so the stop falls within the section on any machine.
        w.program->Store().SetText(ProfileGroup::Advanced, "Deinterlace", "realtime");
        // The first section's file, named from the source and the profile's extension.
        const QString clip = w.app.Path("out/trip_Clip1" + ext);
        ClickImage(w.Ui()->imgStart);
        // Waits until encoding has both reported progress and written bytes, for up to 120 s.
        QTRY_VERIFY_WITH_TIMEOUT(w.Ui()->pgbCurrent->value() > 0 && QFile(clip).size() > 0, 120000);
        QTest::qWait(delayMs);
        // The cancel or exit question is answered Yes.
        w.dialogs.answers = {true};
        if (how == "cancel") {
            ClickImage(w.Ui()->imgCancel);
        } else if (how == "escape") {
            QTest::keyClick(w.Main(), Qt::Key_Escape);
        } else {
            QVERIFY(w.Main()->close());
        }
        QCOMPARE(w.dialogs.boxes.size(), 1); // the question; nothing after it
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(w.Ui()->pgbCurrent->value() < 100); // stopped before the end
        // The encoder processes must have exited before their output is read.
        QTRY_COMPARE_WITH_TIMEOUT(w.Main()->Job().EncodersAlive(), 0, 120000);
        QByteArray err;
        // Decodes the whole clip to the null muxer. A zero exit and no error output mean it is
        // complete.
        QCOMPARE(
            RunProgram("ffmpeg", {"-v", "error", "-i", clip, "-f", "null", "-"}, nullptr, &err), 0);
        QCOMPARE(err, QByteArray());
    }

    // A job whose clip FFmpeg could not write ends in one "Splitting Failed" box naming the clip
    // and FFmpeg's message; no completion action runs, whatever the preferences say.
    void realFailures_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("messages"); // one of them is in the box
        QTest::newRow("rejected option") << "option" << QStringList{"nosuchcodec"};
        QTest::newRow("unwritable folder")
            << "unwritable" << QStringList{"Read-only file system", "Permission denied"};
        QTest::newRow("full disk") << "full" << QStringList{"No space left on device"};
        QTest::newRow("missing ffmpeg") << "ffmpeg" << QStringList{"ffmpeg was not found"};
    }
    void realFailures()
    {
        QFETCH(QString, cause);
        QFETCH(QStringList, messages);
        Window w;
        QVERIFY(w.UseFrontEnd());
        QVERIFY(w.Ready("0:0:2"));
        auto* settings = w.program->Settings()->Form();
        // All three completion actions are on, to show that none of them runs after a failure.
        settings->chkTurnoff->setChecked(true);
        settings->chkExit->setChecked(true);
        settings->chkOpenDir->setChecked(true);
        std::optional<TmpfsMount> mount;
        std::optional<ScopedPath> path;
        // The profile is rewritten with a codec name the encoder rejects, then reloaded.
        if (cause == "option") {
            w.app.WriteFile("Profiles/avi.apf",
                            QByteArray(Profile).replace("Value=mpeg4", "Value=nosuchcodec"));
            w.Main()->cmbProfileChange();
        } else if (cause == "unwritable" && ::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(w.app.Path("out"), QFile::ReadOwner | QFile::ExeOwner));
        } else if (cause == "unwritable" || cause == "full") {
            // A 16 KiB tmpfs fills at once; the read-only mount refuses any write. The test is
            // skipped when mounting is not possible.
            mount.emplace(w.app.Path("out"), cause == "full" ? "size=16k" : "ro,size=16k");
            if (!mount->Mounted()) {
                QSKIP(qPrintable(mount->Reason()));
            }
        } else if (cause == "ffmpeg") {
            path.emplace(w.app.Path("in").toUtf8()); // a PATH without ffmpeg
        }
        ClickImage(w.Ui()->imgStart);
        QCOMPARE(w.Main()->SplitState(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Ui()->panProgress->isVisible(), 120000);
        QCOMPARE(w.dialogs.boxes.size(), 1);
        // The single box is the failure report.
        const FakeDialogs::Box box = w.dialogs.boxes.first();
        QCOMPARE(box.kind, QStringLiteral("inform"));
        QCOMPARE(box.caption, QStringLiteral("Splitting Failed"));
        QCOMPARE(box.owner, w.Main());
        // The box names the clip that failed, and one of the row's expected messages.
        QVERIFY2(box.text.contains(w.app.Path("out/trip_Clip1.avi")), qPrintable(box.text));
        QVERIFY2(std::any_of(messages.begin(), messages.end(),
                             [&](const QString& m) { return box.text.contains(m); }),
                 qPrintable(box.text));
        // No countdown, no power-off, no folder, and the window is idle and open.
        QVERIFY(!w.program->Countdown()->isVisible());
        QCOMPARE(w.power.powerOffs, 0);
        QVERIFY(w.shell.opened.isEmpty());
        QCOMPARE(w.Main()->SplitState(), 0);
        QVERIFY(w.Ui()->imgStart->isVisible());
        QVERIFY(w.Main()->isVisible() && w.Main()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w.Main()->Job().EncodersAlive(), 0, 60000);
        // Write permission is given back so the temporary folder can be deleted.
        if (cause == "unwritable" && !mount) {
            QFile::setPermissions(w.app.Path("out"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // With BRINDLE_SCREENSHOTS set, the window is saved idle and during a job, to be looked at.
    void screenshots()
    {
        // The folder comes from the environment, and the test is skipped without it.
        const QString folder = qEnvironmentVariable("BRINDLE_SCREENSHOTS");
        if (folder.isEmpty()) {
            QSKIP("BRINDLE_SCREENSHOTS is not set");
        }
        // The encoder reports 0.9 s and then keeps running, so the job stays in progress for the
        // capture.
        Window w("print time=0.9 \nhang\n");
        QVERIFY(w.Ready());
        QVERIFY(w.Main()->grab().save(folder + "/main-idle.png"));
        w.Main()->imgStartClick();
        // 0.9 s of the 2 s section is 45%.
        QTRY_COMPARE(w.Ui()->labCurProgress->text(), QStringLiteral("45%"));
        // The first second counted, so the times show.
        QTRY_COMPARE(w.Ui()->labElapsed->text(), QStringLiteral("00:00:01"));
        QVERIFY(w.Main()->grab().save(folder + "/main-job.png"));
        // The job is cancelled directly, so no encoder is left running.
        w.Main()->Job().Cancel();
    }
};

BRINDLE_TEST_CLASS(TestMainForm)
#include "tst_mainform.moc"
