// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePlatform.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "about/AboutForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/Skin.h"
#include "base/FixedDialog.h"
#include "base/QtPlatform.h"
#include "preview/Player.h"
#include "preview/TrackBar.h"
#include "profiles/OutputSettingsForm.h"
#include "profiles/SizeForm.h"
#include "settings/SettingForm.h"
#include "split/CountDownForm.h"
#include "ui_Main.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

// Every text of a window that does not fit its control, as "name: text".
QStringList CutTexts(QWidget* window)
{
    // Labels and buttons are checked in two separate passes. An empty result means every visible
    // text has room.
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const QString text = label->text();
        // Empty labels and labels hidden inside the window are skipped. Rich-text labels are also
        // skipped, because measuring their text with font metrics would count the markup as well.
        if (text.isEmpty() || !label->isVisibleTo(window) || label->textFormat() == Qt::RichText) {
            continue;
        }
        // The room is the contents rectangle shrunk by the margin on every side. For example, a
        // 100 x 20 contents rectangle with a margin of 2 leaves 96 x 16.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        const QFontMetrics metrics(label->font());
        // A wrapping label fits when the height it needs at its current width is no more than its
        // height. A one-line label must fit both the advance of its text and one line height.
        const bool fits = label->wordWrap()
                              ? label->heightForWidth(label->width()) <= label->height()
                              : metrics.horizontalAdvance(text) <= room.width() &&
                                    metrics.height() <= room.height();
        if (!fits) {
            cut += label->objectName() + ": " + text;
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window)) {
            continue;
        }
        // The size hint serves for push, radio and check buttons. Tool buttons are measured by
        // hand below.
        int needed = button->sizeHint().width();
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            // The speed buttons: their text, beside or under the picture.
            const int text = QFontMetrics(tool->font()).horizontalAdvance(tool->text());
            // A tool button without an icon adds no picture width.
            const int picture = tool->icon().isNull() ? 0 : tool->iconSize().width();
            // With the text beside the icon, the need is the icon, a 4 px gap, the text and 4 px
            // padding: a 16 px icon and 50 px text need 74. With the text under the icon, the need
            // is the wider of the two plus 4, here 54.
            needed = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon
                         ? picture + 4 + text + 4
                         : std::max(text, picture) + 4;
        }
        // The entry carries the needed and the actual width, so a failure shows how far short the
        // button falls.
        if (needed > button->width()) {
            cut += button->objectName() + ": " + button->text() + ": " + QString::number(needed) +
                   " > " + QString::number(button->width());
        }
    }
    return cut;
}

// Renders the widget into an image, so tests can compare pixels without a screenshot of the
// desktop.
QImage Grab(QWidget* widget)
{
    return widget->grab().toImage();
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT
private slots:
    void titlesAreTheCaptions()
    {
        ProgramFixture f;
        // Qt adds the application's display name to every title when one is set.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(f.Main()->windowTitle(), QStringLiteral("Brindle Video Splitter V1.8"));
        QCOMPARE(f.program->Settings()->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(f.program->Editor()->windowTitle(), QStringLiteral("Profile"));
        QCOMPARE(f.program->Size()->windowTitle(), QStringLiteral("Video Size of output files"));
    }

    // The designed font whatever the desktop's, and every text fits its control.
    void designedFontAndTextsFit()
    {
        // A desktop font set in points, both for the application and for QLabel's class font.
        // QFont::pixelSize() returns -1 for a font sized in points, so the checks below pass only
        // once Skin::Apply has replaced both with an 11 pixel font.
        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPointSize(11);
        QApplication::setFont(desktop);
        QApplication::setFont(desktop, "QLabel");
        Skin::Apply(*qApp);
        QCOMPARE(QApplication::font().pixelSize(), 11);
        QCOMPARE(QApplication::font("QLabel").pixelSize(), 11);

        // The fixture is built after the skin, so its widgets start with the skinned fonts.
        ProgramFixture f;
        QCOMPARE(f.Ui()->labStartCaption->font().pixelSize(), 11);
        QCOMPARE(f.Ui()->rdbEqual->font().pixelSize(), 11);
        // The longest texts the controls that change show.
        f.Ui()->labLength->setText(
            QStringLiteral("The End Time should be later than the Start Time."));
        // Shown because CutTexts skips hidden labels.
        f.Ui()->labLength->show();
        f.Ui()->labRemaining->setText(QStringLiteral("00:00:00"));
        // CutTexts runs a second time only to build the failure message, joined with '|' onto one
        // line.
        QVERIFY2(CutTexts(f.Main()).isEmpty(), qPrintable(CutTexts(f.Main()).join(u'|')));
        // The progress panel is shown only for its own check and hidden again, so the main window
        // returns to its idle look.
        f.Ui()->panProgress->show();
        QVERIFY2(CutTexts(f.Ui()->panProgress).isEmpty(),
                 qPrintable(CutTexts(f.Ui()->panProgress).join(u'|')));
        f.Ui()->panProgress->hide();

        // Each dialog is shown before the check, so its children count as visible and are laid out
        // at their real widths.
        const QList<QWidget*> dialogs = {f.program->Settings(), f.program->About(),
                                         f.program->Editor(), f.program->Size(),
                                         f.program->Countdown()};
        for (QWidget* dialog : dialogs) {
            dialog->show();
            QCOMPARE(dialog->font().pixelSize(), 11);
            QVERIFY2(CutTexts(dialog).isEmpty(), qPrintable(CutTexts(dialog).join(u'|')));
            dialog->hide();
        }
        // The countdown's button and message texts depend on the action, so both actions are
        // prepared and checked. Each action is passed as an int.
        for (const auto& [action, now, message] :
             {std::tuple{int(TCountDownForm::TurnOff), "Turn off Now",
                         "The computer will be turned off within"},
              std::tuple{int(TCountDownForm::ExitProgram), "Exit Now",
                         "The program will exit within"}}) {
            f.program->Countdown()->Prepare(action, now, message);
            f.program->Countdown()->show();
            QVERIFY2(CutTexts(f.program->Countdown()).isEmpty(),
                     qPrintable(CutTexts(f.program->Countdown()).join(u'|')));
            // Each action is closed before the next is prepared, so each is checked alone.
            f.program->Countdown()->close();
        }
        ProgramFixture::Screenshot(f.Main(), "main-11pt-desktop");

        // A desktop that changes its font while the program runs.
        QApplication::setFont(desktop);
        // Setting the desktop font again stands for a theme change at run time. The test waits up
        // to 60 s for the program to restore the 11 pixel font, then checks that a label kept it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::font().pixelSize(), 11, 60000);
        QCOMPARE(f.Ui()->labStartCaption->font().pixelSize(), 11);
    }

    void fileDialogFilters()
    {
        ProgramFixture f;
        QFileDialog open;
        // SetupFileDialog takes the caption|patterns list that OpenDialogFilter returns. The type
        // combo then shows only the captions, nine types plus All Files.
        SetupFileDialog(open, f.Main()->OpenDialogFilter());
        // The combo is looked up by its object name in Qt's widget-based file dialog. The test
        // stops if it is absent.
        auto* types = open.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) {
            shown += types->itemText(i);
        }
        QCOMPARE(shown, (QStringList{
                            "All Support Files(*.avi;*.mpg;*.mpeg;*.mp4;*.wmv;*.mov;*.vob;*.asf;)",
                            "AVI Files (*.avi)", "MPG Files (*.mpg)", "MPEG Files (*.mpeg)",
                            "MP4 Files (*.mp4)", "WMV Files (*.wmv)", "MOV Files (*.mov)",
                            "VOB Files (*.vob)", "ASF Files (*.asf)", "All Files (*.*)"}));
        // The first entry, covering all supported types, is selected from the start.
        QCOMPARE(open.selectedNameFilter(), shown.first());

        QFileDialog save;
        // One caption|pattern pair gives exactly one entry.
        SetupFileDialog(save, QStringLiteral("Profiles (*.apf)|*.apf"));
        types = save.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QCOMPARE(types->count(), 1);
        QCOMPARE(types->itemText(0), QStringLiteral("Profiles (*.apf)"));

        // "*.*" lists every file, a name without a dot included.
        const QString folder = f.app.Path("clips");
        // Three files: one matching the AVI filter, one with no extension and one of an unlisted
        // type.
        f.app.WriteFile("clips/a.avi", "");
        f.app.WriteFile("clips/notes", "");
        f.app.WriteFile("clips/b.txt", "");
        open.setDirectory(folder);
        auto* model = open.findChild<QFileSystemModel*>();
        QVERIFY(model);
        // The last filter is "All Files (*.*)", which must show all three files, "notes" included.
        // The file model fills in the background, hence the retrying comparison.
        open.selectNameFilter(open.nameFilters().last());
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(model->index(folder)), 3, 60000);
        // Entry 1 is the AVI filter, so only a.avi remains.
        open.selectNameFilter(open.nameFilters().at(1));
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(model->index(folder)), 1, 60000);
    }

    // A typed mark is applied when the focus moves to another control, not when the window
    // loses activation.
    void typedMarkOnlyWhenLeavingForAControl()
    {
        ProgramFixture f;
        // A 3-second clip encoded with the given codec options. An empty name means the clip could
        // not be made.
        const QString clip =
            MakeClip(f.app.Path("in/clip.avi"), 3.0, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
        QVERIFY(!clip.isEmpty());
        f.Main()->LoadSource(clip);
        // A duration above 2900 ms means the player has read the clip, allowing 100 ms below the 3
        // s asked for.
        QTRY_VERIFY_WITH_TIMEOUT(f.Main()->PreviewPlayer()->DurationMs() > 2900, 60000);
        f.Main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.Main()));

        QLineEdit* edit = f.Ui()->edtStart;
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        // Selecting everything makes the typed time replace the current start time.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("0:0:1.5"));

        // Another window comes to the front (a message box, another program).
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // After the window loses activation nothing is applied: the typed text stays, the start
        // label stays hidden and the selection start is still 0.
        QCOMPARE(edit->text(), QStringLiteral("0:0:1.5"));
        QVERIFY(!f.Ui()->labStart->isVisible());
        QCOMPARE(f.Ui()->tkbProgress->SelStart(), 0);

        f.Main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.Main()));
        // Reactivating the window gives the focus back to the edit, still holding the raw typed
        // text.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QStringLiteral("0:0:1.5"));
        QTest::keyClick(edit, Qt::Key_Tab); // on to the next control
        QVERIFY(!edit->hasFocus());
        // Leaving for a control applies the mark. The text is rewritten in the two-digit form
        // without the fraction, and the track bar's selection start becomes 2.
        QCOMPARE(edit->text(), QStringLiteral("00:00:01"));
        QCOMPARE(f.Ui()->tkbProgress->SelStart(), 2);
        QVERIFY(f.Ui()->labStart->isVisible());
    }

    void dialogsOpenCentredEveryTime_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Settings") << "Settings";
        QTest::newRow("About") << "About";
        QTest::newRow("Profile") << "Profile";
    }
    void dialogsOpenCentredEveryTime()
    {
        QFETCH(QString, dialog);
        ProgramFixture f;
        QWidget* window = dialog == "Settings" ? static_cast<QWidget*>(f.program->Settings())
                          : dialog == "About"  ? static_cast<QWidget*>(f.program->About())
                                               : static_cast<QWidget*>(f.program->Editor());
        // The opener is unused for the Profile row; the editor is opened by BitBtn1 instead.
        QToolButton* opener = dialog == "Settings" ? f.Ui()->sbtnSettings : f.Ui()->sbtnAbout;
        // Three showings check that the dialog is centred again on every opening, not just the
        // first.
        for (int showing = 0; showing < 3; ++showing) {
            if (dialog == "Profile") {
                QTest::mouseClick(f.Ui()->BitBtn1, Qt::LeftButton);
            } else {
                QTest::mouseClick(opener, Qt::LeftButton);
            }
            QVERIFY(window->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The dialog's centre must match the main window's centre exactly.
            QCOMPARE(window->geometry().center(), f.Main()->geometry().center());
            window->close();
            QVERIFY(!window->isVisible());
            // The main window must be enabled again after the dialog closes.
            QVERIFY(f.Main()->isEnabled());
        }
    }

    void windowsStayOnScreen_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        // The frame margins are 1, 20, 1, 1 and the client is centred on the point: 960 - 783/2
        // gives 569 and 540 - 431/2 gives 325.
        QTest::newRow("fits: centred")
            << QSize(783, 431) << QPoint(960, 540) << QRect(0, 0, 1920, 1080) << QPoint(569, 325);
        // The 1566 x 862 window at scale 2 on a 1280 x 1024 screen: 640 x 512 in its pixels.
        QTest::newRow("wider than the screen")
            << QSize(783, 431) << QPoint(320, 256) << QRect(0, 0, 640, 512) << QPoint(1, 41);
        // Centred, the client would start at x 1625 and y 834 and run past the screen. It is
        // pulled back until its frame ends at the edge: 1568 + 351 + 1 = 1920 and 747 + 332 + 1 =
        // 1080.
        QTest::newRow("past the right and bottom") << QSize(351, 332) << QPoint(1800, 1000)
                                                   << QRect(0, 0, 1920, 1080) << QPoint(1568, 747);
        // Centred, y would be 100 - 166 = -66. It is moved down until the 20 px title bar starts
        // at the available top of 30, giving 50. The x of 225 stays centred.
        QTest::newRow("title bar above the top")
            << QSize(351, 332) << QPoint(400, 100) << QRect(0, 30, 1920, 1050) << QPoint(225, 50);
        // A client 472 tall cannot fit 400 with its frame. The title bar is kept at the top of the
        // screen (y 20) and the bottom is let go. The x stays centred: 320 - 195 = 125.
        QTest::newRow("taller than the screen: title bar stays")
            << QSize(391, 472) << QPoint(320, 200) << QRect(0, 0, 640, 400) << QPoint(125, 20);
    }
    void windowsStayOnScreen()
    {
        QFETCH(QSize, client);
        QFETCH(QPoint, centre);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        // The margins stand for the window frame: 1 px sides and bottom, a 20 px title bar.
        const QRect placed = PlaceClient(client, QMargins(1, 20, 1, 1), centre, available);
        QCOMPARE(placed.topLeft(), topLeft);
        // Only the position changes; the client size is never reduced.
        QCOMPARE(placed.size(), client);
    }

    void disabledWindowLooksDisabled()
    {
        ProgramFixture f;
        QWidget* controls[] = {f.Ui()->rdbStartEnd, f.Ui()->rdbEqual, f.Ui()->cmbProfile,
                               f.Ui()->labProfile};
        // Each control is captured while the window is enabled, for comparison after the window is
        // disabled.
        QList<QImage> enabled;
        for (QWidget* w : controls) {
            enabled += Grab(w);
        }
        // Opening Settings disables the main window behind it.
        QTest::mouseClick(f.Ui()->sbtnSettings, Qt::LeftButton);
        QVERIFY(!f.Main()->isEnabled());
        for (int i = 0; i < 4; ++i) {
            // Each disabled control must render differently from its enabled capture.
            QVERIFY2(Grab(controls[i]) != enabled[i], qPrintable(controls[i]->objectName()));
        }
        // The disabled text colour must differ from the active one in the palette itself, not only
        // in the capture.
        QVERIFY(f.Ui()->rdbStartEnd->palette().color(QPalette::Disabled, QPalette::WindowText) !=
                f.Ui()->rdbStartEnd->palette().color(QPalette::Active, QPalette::WindowText));
    }

    // A combo box shows its arrow, and its list shows the current entry legibly.
    void comboBoxes()
    {
        ProgramFixture f({}, {"a", "b", "c"});
        // The profile combo is used for both the arrow check and the list check.
        QComboBox* combo = f.Ui()->cmbProfile;
        const QImage face = Grab(combo);
        int arrow = 0;
        // Scans a strip 14 px wide ending 2 px from the right edge, skipping 2 px at the top and
        // bottom. It counts dark pixels (grey below 128).
        for (int x = face.width() - 16; x < face.width() - 2; ++x) {
            for (int y = 2; y < face.height() - 2; ++y) {
                arrow += qGray(face.pixel(x, y)) < 128;
            }
        }
        // At least 10 dark pixels are taken as a drawn arrow. The count is printed on failure.
        QVERIFY2(arrow >= 10, qPrintable(QString::number(arrow)));

        // The window must be active for the click to open the popup list.
        f.Main()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.Main()));
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // The pointer over the second entry highlights it.
        QTest::mouseMove(view->viewport(), view->visualRect(combo->model()->index(1, 0)).center());
        // Hovering sets the current row through events, so the check retries until row 1 is
        // current.
        QTRY_COMPARE(view->currentIndex().row(), 1);
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        const QImage list = Grab(view->viewport());
        const QRect item = view->visualRect(view->currentIndex());
        // The colour is sampled 2 px inside the row's left edge at mid height, ahead of the text,
        // and must equal the highlight colour exactly.
        const QColor background = list.pixelColor(item.left() + 2, item.center().y());
        QCOMPARE(background, QColor(0x3a, 0x7b, 0xd5));
        // The entry's text in light letters on it.
        int light = 0;
        // Counts bright pixels (grey above 200) over the first 40 px of the highlighted row. Any
        // one of them stands for the entry's text.
        for (int x = item.left(); x < item.left() + 40; ++x) {
            for (int y = item.top(); y <= item.bottom(); ++y) {
                light += qGray(list.pixel(x, y)) > 200;
            }
        }
        QVERIFY(light > 0);
        // Escape closes the popup, so it is not left open when the fixture is torn down.
        QTest::keyClick(view, Qt::Key_Escape);
    }

    void browseOpensAtTheOutputFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("start");
        // An existing folder is the start folder itself.
        QTest::newRow("existing") << "out/"
                                  << "out";
        // For a path whose lower folders do not exist, the dialog starts at the nearest existing
        // folder above them.
        QTest::newRow("missing below an existing one") << "out/new/deeper/"
                                                       << "out";
        // An empty output folder gives no start folder.
        QTest::newRow("empty") << ""
                               << "";
    }
    void browseOpensAtTheOutputFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, start);
        ProgramFixture f;
        QDir().mkpath(f.app.Path("out"));
        // An empty text stays empty rather than being turned into a path under the program folder.
        f.Ui()->edtOutputDir->setText(typed.isEmpty() ? typed : f.app.Path(typed));
        QTest::mouseClick(f.Ui()->bbtnBrowse, Qt::LeftButton);
        // value(0) yields an empty string when no start folder was recorded. That matches the
        // empty row, so an absent call and an empty folder both pass.
        QCOMPARE(f.dialogs.startFolders.value(0),
                 start.isEmpty() ? start : QDir(f.app.Path(start)).absolutePath());
    }

    void missingProfileFolder()
    {
        // The program is built by hand here, not through the fixture, so the Profiles folder can
        // be deleted before construction. The message is then the first box raised.
        TempAppDir app;
        QDir(app.Path("Profiles")).removeRecursively();
        FakeDialogs dialogs;
        FakeShell shell;
        FakePower power;
        Program program(app.Paths(), {}, &dialogs, &shell, &power);
        QCOMPARE(dialogs.boxes.value(0).text,
                 "Cannot open the folder \"" + app.Paths().ProfileDir() + "\".");
    }
};

BRINDLE_TEST_CLASS(TestLooks)
#include "tst_looks.moc"
