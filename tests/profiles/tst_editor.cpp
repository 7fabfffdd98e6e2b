// SPDX-License-Identifier: GPL-3.0-or-later
#include "../app/ProgramFixture.h"
#include "TestSupport.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "profiles/IniFile.h"
#include "profiles/OutputSettingsForm.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileGrid.h"
#include "profiles/SizeForm.h"
#include "ui_CustomSize.h"
#include "ui_Main.h"
#include "ui_OutputSettings.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Reads a fixture from the source tree. A missing or unreadable file gives an empty array, which
// would then be written out as an empty profile.
QByteArray Fixture(const QString& name)
{
    QFile f(QStringLiteral(BRINDLE_SOURCE_DIR "/tests/fixtures/profiles/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two profiles, "example" (the worked example) and "other", and the editor opened by Detail.
struct Editor
{
    // The application directory for this Editor only, holding its Profiles folder and
    // Preferences.ini.
    TempAppDir app;
    // Records the boxes shown and the file filters used, and answers save dialogs with fileToSave;
    // the tests read all of these.
    FakeDialogs dialogs;
    FakeShell shell;
    FakePower power;
    // Created only in the constructor, after the profile files and preferences it reads have been
    // written.
    std::unique_ptr<Program> program;

    Editor()
    {
        // Two profile files, so the editor's profile list holds two entries.
        app.WriteFile("Profiles/example.apf", Fixture("example.apf"));
        app.WriteFile("Profiles/other.apf", Fixture("read_only_pick.apf"));
        // Profile=0 selects the first listed profile, which the tests expect to be "example".
        app.WriteFile("Preferences.ini", "[Main]\nProfile=0\n");
        program = std::make_unique<Program>(app.Paths(), QStringList{}, &dialogs, &shell, &power);
        program->Main()->show();
        // Detail opens the editor with the main list's profile, so every test starts with the
        // editor visible.
        QTest::mouseClick(program->Main()->Form()->BitBtn1, Qt::LeftButton);
    }
    TopSettingForm* Form() const { return program->Editor(); }
    ProfileGrid* Grid(ProfileGroup g) const { return Form()->Grid(g); }
    ProfileStore& Store() const { return program->Store(); }
    QString Path(const QString& name) const { return app.Paths().ProfilePath(name); }
    // Sets a value as the grid does when the user picks or types it.
    void Set(ProfileGroup g, const QString& name, const QString& text) const
    {
        // FindRow's result is used unchecked, so the name must exist in the group.
        const int row = Store().FindRow(g, name);
        // The cell is made current before setData, as it would be when a user picks or types in
        // it.
        Grid(g)->setCurrentIndex(Grid(g)->Model()->index(row, 1));
        Grid(g)->Model()->setData(Grid(g)->Model()->index(row, 1), text, Qt::EditRole);
    }
    QString Args() const
    {
        QString args;
        // Builds the arguments from the profile picked in the main window's list and from the
        // store's current values.
        const ProfileError e = BuildProfileArgs(
            Path(program->Main()->Form()->cmbProfile->currentText()), Store(), args);
        // A set ProfileError holds a message, which is returned in place of the arguments, so a
        // failed comparison shows the error.
        return e ? *e : args;
    }
    TSizeForm* Size() const { return program->Size(); }
};

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTheMainProfile()
    {
        Editor e;
        QVERIFY(e.Form()->isVisible());
        QCOMPARE(e.Form()->windowTitle(), QStringLiteral("Profile"));
        QCOMPARE(e.Form()->size(), QSize(391, 472));
        // The main window stays enabled while the editor is shown, which is what makes the editor
        // modeless.
        QVERIFY(e.program->Main()->isEnabled()); // modeless
        QCOMPARE(e.Form()->Form()->cmbProfile->count(), 2);
        QCOMPARE(e.Form()->Form()->cmbProfile->currentText(), QStringLiteral("example"));
        QCOMPARE(e.Grid(ProfileGroup::Video)->Model()->rowCount(), 3);
        QCOMPARE(e.Grid(ProfileGroup::Video)->Model()->index(0, 1).data().toString(),
                 QStringLiteral("Codec B"));
        QCOMPARE(e.Grid(ProfileGroup::Audio)
                     ->Model()
                     ->index(0, 1)
                     .data(Qt::ForegroundRole)
                     .value<QColor>(),
                 QColor(192, 192, 192)); // a fixed parameter is greyed
        QVERIFY(!(e.Grid(ProfileGroup::Audio)
                      ->Model()
                      ->flags(e.Grid(ProfileGroup::Audio)->Model()->index(0, 1)) &
                  Qt::ItemIsEditable));
        QVERIFY(e.Grid(ProfileGroup::Video)
                    ->Model()
                    ->flags(e.Grid(ProfileGroup::Video)->Model()->index(0, 1)) &
                Qt::ItemIsEditable); // a read-only pick list can still be used
    }

    void workedExampleThroughTheEditor()
    {
        Editor e;
        // The example profile's arguments before any edit. The leading, trailing and doubled
        // spaces are part of the expected text.
        QCOMPARE(e.Args(), QStringLiteral(" -vc cb -vb 800k -na "));
        e.Set(ProfileGroup::Video, "Video Size", "320x240");
        e.Set(ProfileGroup::Video, "Bit Rate", "1200k");
        // Steps row 0 of the Advanced group from No to Yes, which adds " -di " to the arguments.
        e.Grid(ProfileGroup::Advanced)->StepPickList(0); // a double-click: No -> Yes
        QCOMPARE(e.Args(), QStringLiteral(" -vc cb -size 320x240 -vb 1200k -na  -di "));
        // A custom size through the size dialog.
        e.Set(ProfileGroup::Video, "Video Size", "Custom Size");
        QVERIFY(e.Size()->isVisible());
        QVERIFY(!e.program->Main()->isEnabled());
        QVERIFY(e.Form()->isEnabled());
        e.Size()->Form()->edtWidth->setText("640");
        e.Size()->Form()->edtHeight->setText("480");
        QTest::mouseClick(e.Size()->Form()->btnOK, Qt::LeftButton);
        QVERIFY(!e.Size()->isVisible());
        QVERIFY(e.program->Main()->isEnabled());
        // The dialog's two fields become the row's text as WIDTHxHEIGHT, here 640x480.
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"), QStringLiteral("640x480"));
        QCOMPARE(e.Args(), QStringLiteral(" -vc cb -size 640x480 -vb 1200k -na  -di "));
        ProgramFixture::Screenshot(e.Form(), "editor");
    }

    void okStoresOriginalSize()
    {
        Editor e;
        e.Set(ProfileGroup::Video, "Video Size", "320x240");
        e.Set(ProfileGroup::Video, "Bit Rate", "1500k");
        QTest::mouseClick(e.Form()->Form()->Button1, Qt::LeftButton);
        QVERIFY(!e.Form()->isVisible());
        const IniFile ini(e.Path("example"));
        // OK writes Index 0 for Video Size even though 320x240 was picked; Save As keeps 1 (see
        // saveAs). The default of 9 would show the key is missing.
        QCOMPARE(ini.ReadInteger("Video Size", "Index", 9), 0);
        // The typed bit rate is written as both Caption and Value.
        QCOMPARE(ini.ReadString("Bit Rate", "Caption"), QStringLiteral("1500k"));
        QCOMPARE(ini.ReadString("Bit Rate", "Value"), QStringLiteral("1500k"));
        // The store keeps 320x240; only what is written differs.
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"), QStringLiteral("320x240"));
    }

    void okFails()
    {
        Editor e;
        // Owner-read-only makes the write on OK fail.
        QFile::setPermissions(e.Path("example"), QFile::ReadOwner);
        e.Set(ProfileGroup::Video, "Bit Rate", "1500k");
        QTest::mouseClick(e.Form()->Form()->Button1, Qt::LeftButton);
        // After a failed write the editor stays open, and a box names the file.
        QVERIFY(e.Form()->isVisible());
        // value(0) gives an empty box if none was shown, so the comparison fails rather than
        // reading past the list.
        QCOMPARE(e.dialogs.boxes.value(0).text, "Unable to write to " + e.Path("example"));
    }

    void cancelReloadsTheEditorsProfile()
    {
        Editor e;
        e.Form()->Form()->cmbProfile->setCurrentIndex(1);
        // The index is set in code, so the change handler is called directly to load the second
        // profile.
        e.Form()->cmbProfileChange();
        QCOMPARE(e.Store().Text(ProfileGroup::Audio, "Channels"), QStringLiteral("Stereo"));
        e.Set(ProfileGroup::Audio, "Channels", "Mono");
        QTest::mouseClick(e.Form()->Form()->Button2, Qt::LeftButton);
        QVERIFY(!e.Form()->isVisible());
        // Cancel reloads the profile the editor had, which drops the Mono edit.
        QCOMPARE(e.Store().Text(ProfileGroup::Audio, "Channels"), QStringLiteral("Stereo"));
        // The main window's list keeps its own choice, separate from the editor's list.
        QCOMPARE(e.program->Main()->Form()->cmbProfile->currentText(), QStringLiteral("example"));
        // Detail now loads the main list's profile again.
        QTest::mouseClick(e.program->Main()->Form()->BitBtn1, Qt::LeftButton);
        // Detail loads the main list's profile again, so the store holds that profile's output
        // extension.
        QCOMPARE(e.Store().OutputExt(), QStringLiteral(".avi"));
    }

    void titleBarCloseKeepsEdits()
    {
        Editor e;
        const QByteArray before = Fixture("example.apf");
        e.Set(ProfileGroup::Video, "Bit Rate", "999k");
        // close() acts as the title bar does: it hides the editor without writing the file and
        // without dropping the edits.
        e.Form()->close();
        QVERIFY(!e.Form()->isVisible());
        QFile f(e.Path("example"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file still matches the fixture byte for byte.
        QCOMPARE(f.readAll(), before);
        // The store still holds 999k, so the arguments carry it.
        QVERIFY(e.Args().contains(" -vb 999k"));
        // Detail with the same profile in both lists shows the editor without reloading.
        QTest::mouseClick(e.program->Main()->Form()->BitBtn1, Qt::LeftButton);
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Bit Rate"), QStringLiteral("999k"));
    }

    void saveAs()
    {
        Editor e;
        e.Set(ProfileGroup::Video, "Video Size", "320x240");
        e.dialogs.fileToSave = e.Path("copy");
        QTest::mouseClick(e.Form()->Form()->btnSaveAs, Qt::LeftButton);
        // The filter is passed as description and pattern joined by "|".
        QCOMPARE(e.dialogs.filters.last(), QStringLiteral("Profiles (*.apf)|*.apf"));
        // Save As writes Index 1 for 320x240, unlike the 0 that OK writes in okStoresOriginalSize.
        QCOMPARE(IniFile(e.Path("copy")).ReadInteger("Video Size", "Index", 9), 1); // kept
        // The new file is not added to the editor's list.
        QCOMPARE(e.Form()->Form()->cmbProfile->count(), 2); // not listed until the next start

        // A custom size has no caption: the copy stores "Original Size" instead of -1.
        e.Store().SetText(ProfileGroup::Video, "Video Size", "800x600");
        e.dialogs.fileToSave = e.Path("copy2");
        QTest::mouseClick(e.Form()->Form()->btnSaveAs, Qt::LeftButton);
        // The copy stores Index 0 and still loads without an error.
        QCOMPARE(IniFile(e.Path("copy2")).ReadInteger("Video Size", "Index", 9), 0);
        ProfileStore fresh;
        QCOMPARE(LoadProfile(e.Path("copy2"), fresh), ProfileError{});
        // Save As leaves the store's custom size unchanged.
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"), QStringLiteral("800x600"));

        // Onto a profile marked read-only: the editor says so and the file stays as it was.
        const QString readOnly = e.app.WriteFile("Profiles/ro.apf", "[Main]\nType=old\n");
        // Read-only for owner, group and others.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        e.dialogs.fileToSave = readOnly;
        QTest::mouseClick(e.Form()->Form()->btnSaveAs, Qt::LeftButton);
        QCOMPARE(e.dialogs.boxes.size(), 1);
        QCOMPARE(e.dialogs.boxes[0].text, "Unable to write to " + readOnly);
        QCOMPARE(IniFile(readOnly).ReadString("Main", "Type"), QStringLiteral("old"));
        // Under the mask, the permissions still equal the three read bits set above, so the failed
        // save left them unchanged.
        QCOMPARE(QFile::permissions(readOnly) & 0x7077,
                 QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

        // An empty fileToSave acts as a cancelled dialog. Nothing is written, and no new box
        // appears.
        e.dialogs.fileToSave.clear(); // cancelled
        QTest::mouseClick(e.Form()->Form()->btnSaveAs, Qt::LeftButton);
        QCOMPARE(e.dialogs.boxes.size(), 1);
    }

    void collapse()
    {
        Editor e;
        // Three Video rows at 18 pixels each give 54; Audio has one row.
        QCOMPARE(e.Grid(ProfileGroup::Video)->height(), 3 * 18);
        QCOMPARE(e.Grid(ProfileGroup::Audio)->height(), 18);
        QTest::mouseClick(e.Form()->CollapseButton(ProfileGroup::Video), Qt::LeftButton);
        // A collapsed grid keeps a height of 1, not 0.
        QCOMPARE(e.Grid(ProfileGroup::Video)->height(), 1);
        QCOMPARE(e.Form()->CollapseButton(ProfileGroup::Video)->text(), QStringLiteral("+"));
        // The first bar starts at 0 and is 18 high, so the Audio bar sits at 18 plus the collapsed
        // grid's 1.
        QCOMPARE(e.Form()->Bar(ProfileGroup::Audio)->y(), 18 + 1);
        QTest::mouseClick(e.Form()->CollapseButton(ProfileGroup::Video), Qt::LeftButton);
        // Expanding uses 17 per row, plus 1 per row, plus 1: 3 × 17 + 3 + 1 = 55, one more than
        // the 54 before collapsing.
        QCOMPARE(e.Grid(ProfileGroup::Video)->height(), 3 * 17 + 3 + 1);
        // The Audio bar moves to 18 + 55 = 73.
        QCOMPARE(e.Form()->Bar(ProfileGroup::Audio)->y(), 18 + 55);
        // The designed rows: six in a group give 109 pixels.
        ProfileStore designed;
        // The same formula for six rows gives 6 × 17 + 6 + 1 = 109.
        QCOMPARE(6 * 17 + 6 + 1, 109);
        // A fresh ProfileStore has six Video rows, which ties the formula to the designed layout.
        QCOMPARE(designed.RowCount(ProfileGroup::Video), 6);
    }

    void sizeChecks_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("result"); // the row's text, or the failure's caption
        QTest::newRow("640x480") << "640"
                                 << "480"
                                 << "640x480";
        // Empty or non-numeric text fails the check. Signs, zero, a leading blank and the $ form
        // all pass and are stored exactly as typed.
        QTest::newRow("empty width") << ""
                                     << "480"
                                     << "Incorrect Width";
        QTest::newRow("640px") << "640px"
                               << "480"
                               << "Incorrect Width";
        QTest::newRow("480p") << "640"
                              << "480p"
                              << "Incorrect Height";
        QTest::newRow("negative and zero") << "-320"
                                           << "0"
                                           << "-320x0";
        QTest::newRow("leading blank kept") << " 720"
                                            << "576"
                                            << " 720x576";
        QTest::newRow("hexadecimal as typed") << "$280"
                                              << "480"
                                              << "$280x480";
    }
    void sizeChecks()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, result);
        Editor e;
        e.Set(ProfileGroup::Video, "Video Size", "Custom Size");
        QVERIFY(e.Size()->isVisible());
        e.Size()->Form()->edtWidth->setText(width);
        e.Size()->Form()->edtHeight->setText(height);
        QTest::mouseClick(e.Size()->Form()->btnOK, Qt::LeftButton);
        // On a failure the dialog stays open, the box's caption names the field, the size dialog
        // owns the box, and the focus returns to the faulty edit.
        if (result.startsWith("Incorrect")) {
            QVERIFY(e.Size()->isVisible());
            QCOMPARE(e.dialogs.boxes.value(0).caption, result);
            QCOMPARE(e.dialogs.boxes.value(0).owner, e.Size());
            QCOMPARE(e.Size()->focusWidget(), result.endsWith("Width")
                                                  ? e.Size()->Form()->edtWidth
                                                  : e.Size()->Form()->edtHeight);
            return;
        }
        QVERIFY(!e.Size()->isVisible());
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"), result);
    }

    void sizeCancelled()
    {
        Editor e;
        e.Set(ProfileGroup::Video, "Video Size", "Custom Size");
        QVERIFY(!e.program->Main()->isEnabled());
        ProgramFixture::Screenshot(e.Size(), "size");
        QTest::mouseClick(e.Size()->Form()->btnCancel, Qt::LeftButton);
        // Cancel leaves Original Size in the row rather than Custom Size.
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"),
                 QStringLiteral("Original Size"));
        QVERIFY(e.program->Main()->isEnabled());
        e.Set(ProfileGroup::Video, "Video Size", "Custom Size");
        // Closing by the title bar reverts the row in the same way.
        e.Size()->close(); // the title bar: the same
        QCOMPARE(e.Store().Text(ProfileGroup::Video, "Video Size"),
                 QStringLiteral("Original Size"));
    }

    // Double-clicking a pick list's value steps to the next caption; its drop button opens
    // the list.
    void pickListDoubleClickAndDropButton()
    {
        Editor e;
        ProfileGrid* grid = e.Grid(ProfileGroup::Advanced);
        const QModelIndex value = grid->Model()->index(0, 1);
        QCOMPARE(value.data().toString(), QStringLiteral("No"));
        // A point 20 by 8 pixels into the value cell of row 0.
        const QPoint at = grid->visualRect(value).topLeft() + QPoint(20, 8);
        // The first click makes row 0 current and may place a cell widget under the pointer.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(grid->currentIndex().row(), 0);
        // What lies under the pointer now takes the double-click.
        QWidget* under = grid->viewport()->childAt(at);
        // The double click goes to the widget now under the point if there is one, otherwise to
        // the viewport, with the point mapped into its coordinates.
        QWidget* target = under ? under : grid->viewport();
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(grid->viewport(), at));
        QCOMPARE(e.Store().Text(ProfileGroup::Advanced, grid->Model()->Row(0).name),
                 QStringLiteral("Yes"));
        // Stepping from Yes returns to No, so the step wraps past the last caption.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(grid->Model()->index(0, 1).data().toString(), QStringLiteral("No"));

        // The drop button: the list opens, and a pick takes effect at once.
        const QPoint button = grid->DropButtonRect(value).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, button);
        // The drop button puts a QComboBox on the cell as its index widget.
        auto* combo = qobject_cast<QComboBox*>(grid->indexWidget(value));
        QVERIFY(combo);
        QTRY_VERIFY(combo->view()->isVisible());
        QTest::keyClick(combo->view(), Qt::Key_Down);
        // Down then Return picks the next entry. The value changes at once and the combo box is
        // then removed from the cell.
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_COMPARE(grid->Model()->index(0, 1).data().toString(), QStringLiteral("Yes"));
        QTRY_VERIFY(!grid->indexWidget(value));
    }

    // Key cells on the button face; the current row marked blue in the grid with the focus
    // (its cell editor included) and white in the others.
    void currentRowMarks()
    {
        Editor e;
        e.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.Form()));
        ProfileGrid* video = e.Grid(ProfileGroup::Video);
        ProfileGrid* audio = e.Grid(ProfileGroup::Audio);
        const int bitRate = e.Store().FindRow(ProfileGroup::Video, "Bit Rate");
        // Samples the rendered key cell 3 pixels in from its right edge at mid-height, from a grab
        // of the viewport.
        auto keyColour = [](ProfileGrid* grid, int row) {
            const QRect key = grid->visualRect(grid->Model()->index(row, 0));
            return grid->viewport()->grab().toImage().pixelColor(key.right() - 3, key.center().y());
        };
        // Before any click, the key cell shows the button face, not white.
        QVERIFY(keyColour(video, bitRate) != QColor(Qt::white));
        // A click on a free value opens its editor; the row stays marked.
        QTest::mouseClick(video->viewport(), Qt::LeftButton, {},
                          video->visualRect(video->Model()->index(bitRate, 1)).center());
        QTRY_VERIFY(video->indexWidget(video->Model()->index(bitRate, 1)));
        QTRY_VERIFY(video->HasFocusWithin());
        // With the cell editor holding the focus, HasFocusWithin counts for the grid, and the row
        // is marked blue.
        QCOMPARE(keyColour(video, bitRate), QColor(49, 106, 197));
        QTest::mouseClick(audio->viewport(), Qt::LeftButton, {},
                          audio->visualRect(audio->Model()->index(0, 0)).center());
        QTRY_VERIFY(audio->hasFocus());
        // Once the Audio grid takes the focus, the Video row turns white and Audio row 0 turns
        // blue.
        QCOMPARE(keyColour(video, bitRate), QColor(Qt::white));
        QCOMPARE(keyColour(audio, 0), QColor(49, 106, 197));
        ProgramFixture::Screenshot(e.Form(), "editor-marks");
    }

    void dragTheColumnDivider()
    {
        Editor e;
        ProfileGrid* grid = e.Grid(ProfileGroup::Video);
        QCOMPARE(grid->columnWidth(0), ProfileGrid::KeyWidth);
        const int y = grid->visualRect(grid->Model()->index(0, 0)).center().y();
        // Pressing exactly on the divider at KeyWidth, moving 40 pixels right and releasing widens
        // column 0 by 40.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, {ProfileGrid::KeyWidth, y});
        QTest::mouseMove(grid->viewport(), {ProfileGrid::KeyWidth + 40, y});
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, {ProfileGrid::KeyWidth + 40, y});
        QCOMPARE(grid->columnWidth(0), ProfileGrid::KeyWidth + 40);
    }

    // Enter in a grid commits the cell and never presses OK.
    void enterStaysInTheGrid()
    {
        Editor e;
        e.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.Form()));
        const QByteArray before = Fixture("example.apf");
        ProfileGrid* grid = e.Grid(ProfileGroup::Video);
        const int bitRate = e.Store().FindRow(ProfileGroup::Video, "Bit Rate");
        // No editor open: a key cell is current.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->Model()->index(0, 0)).center());
        QTRY_VERIFY(grid->hasFocus());
        // Enter with a key cell current must not close the form through OK.
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(e.Form()->isVisible());
        // Typing a value and Enter.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->Model()->index(bitRate, 1)).center());
        QLineEdit* edit = nullptr;
        // The cell editor appears only after the click is processed, so QTRY polls for it; the
        // assignment keeps the edit it finds.
        QTRY_VERIFY((edit = qobject_cast<QLineEdit*>(
                         grid->indexWidget(grid->Model()->index(bitRate, 1)))) != nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("900k"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(e.Store().Text(ProfileGroup::Video, "Bit Rate"), QStringLiteral("900k"));
        QVERIFY(e.Form()->isVisible());
        QFile f(e.Path("example"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is unchanged, so Enter did not press OK, which would have written it as in
        // okStoresOriginalSize.
        QCOMPARE(f.readAll(), before);
    }

    // A shipped profile in the editor: every row in its group, the grids as tall as their rows.
    void shippedProfile()
    {
        Editor e;
        QCOMPARE(
            LoadProfile(QStringLiteral(BRINDLE_SOURCE_DIR "/data/Profiles/MP4 (H.264 + AAC).apf"),
                        e.Store()),
            ProfileError{});
        QCOMPARE(e.Grid(ProfileGroup::Video)->Model()->rowCount(), 7);
        QCOMPARE(e.Grid(ProfileGroup::Audio)->Model()->rowCount(), 6);
        QCOMPARE(e.Grid(ProfileGroup::Advanced)->Model()->rowCount(), 5);
        // Seven rows at 18 pixels each give 126.
        QCOMPARE(e.Grid(ProfileGroup::Video)->height(), 7 * 18);
        // The Advanced bar sits below the Video bar, the Video grid, the Audio bar and the Audio
        // grid: 18 + 126 + 18 + 108 = 270.
        QCOMPARE(e.Form()->Bar(ProfileGroup::Advanced)->y(), 18 + 7 * 18 + 18 + 6 * 18);
        e.Grid(ProfileGroup::Video)->setFocus();
        // The focus and a current index inside the scroll area.
        e.Grid(ProfileGroup::Video)
            ->setCurrentIndex(e.Grid(ProfileGroup::Video)->Model()->index(1, 0));
        QScrollArea* box = e.Form()->Form()->ScrollBox1;
        // The content is taller than the box, so it must scroll.
        QTRY_VERIFY(box->verticalScrollBar()->maximum() > 0);
        // Scrolled to the end, the last row shows whole: no horizontal bar covers it.
        QVERIFY(!box->horizontalScrollBar()->isVisible());
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        ProfileGrid* advanced = e.Grid(ProfileGroup::Advanced);
        // Row 4 is the last of the five Advanced rows.
        const QRect last = advanced->visualRect(advanced->Model()->index(4, 1));
        // Maps the cell's rectangle into the scroll box's viewport. On failure, the message gives
        // its bottom and the viewport's height.
        const QRect shown(advanced->viewport()->mapTo(box->viewport(), last.topLeft()),
                          last.size());
        QVERIFY2(
            box->viewport()->rect().contains(shown),
            qPrintable(QStringLiteral("%1 %2").arg(shown.bottom()).arg(box->viewport()->height())));
        ProgramFixture::Screenshot(e.Form(), "editor-mp4");
    }
};

BRINDLE_TEST_CLASS(TestEditor)
#include "tst_editor.moc"
