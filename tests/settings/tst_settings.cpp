// SPDX-License-Identifier: GPL-3.0-or-later
#include "../app/ProgramFixture.h"
#include "profiles/IniFile.h"
#include "settings/SettingForm.h"
#include "ui_Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Reads the six check boxes in a fixed order: preview, overwrite, output dir, open dir, exit, turn
// off.
QList<bool> Boxes(const TSettingForm* s)
{
    const auto* ui = s->Form();
    return {ui->chkPreview->isChecked(),   ui->chkOverwrite->isChecked(),
            ui->chkoutputdir->isChecked(), ui->chkOpenDir->isChecked(),
            ui->chkExit->isChecked(),      ui->chkTurnoff->isChecked()};
}

// The "Main" and "Default" sections differ in every box and folder, so each test can tell which
// section was read. Profile=1 selects the second profile.
const QByteArray Saved = "[Main]\nPreview=0\nOverwrite=0\nAptotic=0\nOutput Dir=/saved/\n"
                         "Auto Open Dir=1\nAuto Exit=0\nAuto Turn Off=0\nProfile=1\n"
                         "[Default]\nPreview=1\nOverwrite=1\nAptotic=1\nOutput Dir=/default/\n"
                         "Auto Open Dir=0\nAuto Exit=0\nAuto Turn Off=0\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // With no preferences file, the defaults fill the dialog. The main window's output folder is
    // the application folder, and the first profile is selected.
    void noFile()
    {
        ProgramFixture f;
        TSettingForm* s = f.program->Settings();
        // Every box on but the two that end the program or power the computer off.
        QCOMPARE(Boxes(s), (QList<bool>{true, true, true, true, false, false}));
        QCOMPARE(s->Form()->edtOutputDir->text(), f.app.Paths().AppDir());
        QCOMPARE(f.Ui()->edtOutputDir->text(), f.app.Paths().AppDir());
        QCOMPARE(f.Ui()->cmbProfile->currentIndex(), 0);
        QCOMPARE(s->size(), QSize(351, 332));
        QCOMPARE(s->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(s->Form()->chkOpenDir->text(),
                 QStringLiteral("Open the output directory when the task is completed. "));
        QVERIFY(!QFile::exists(f.app.Paths().PreferencesPath())); // nothing written yet
        // Closing the main window writes the preferences, with exit and turn-off stored as 0.
        QVERIFY(f.Main()->close());
        QFile file(f.app.Paths().PreferencesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("\nAuto Exit=0\nAuto Turn Off=0\n"));
    }

    // A file that cannot be read, or values that are not numbers, leave both off as well.
    void exitAndTurnOffOff_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: the file is a folder
        QTest::newRow("unreadable") << QByteArray();
        QTest::newRow("not numbers") << QByteArray("[Main]\nAuto Exit=yes\nAuto Turn Off=on\n"
                                                   "[Default]\nAuto Exit=x\nAuto Turn Off=\n");
        QTest::newRow("empty sections") << QByteArray("[Main]\n[Default]\n");
    }
    void exitAndTurnOffOff()
    {
        QFETCH(QByteArray, content);
        // Both boxes start on, so a reload that turns them off shows.
        ProgramFixture f(QByteArray("[Main]\nAuto Exit=1\nAuto Turn Off=1\n"));
        TSettingForm* s = f.program->Settings();
        QVERIFY(s->Exit() && s->TurnOff());
        const QString path = f.app.Paths().PreferencesPath();
        QVERIFY(QFile::remove(path));
        // A folder in place of the file makes it unreadable while the path still exists.
        if (content.isNull()) {
            QVERIFY(QDir().mkpath(path));
        } else {
            f.app.WriteFile("Preferences.ini", content);
        }
        QTest::mouseClick(f.Ui()->sbtnSettings, Qt::LeftButton);
        QTest::mouseClick(s->Form()->btnCancel, Qt::LeftButton); // reloads "Main"
        // Cancel reloaded "Main" from the replaced file. Missing or non-numeric values give the
        // defaults, with exit and turn-off off.
        QCOMPARE(Boxes(s), (QList<bool>{true, true, true, true, false, false}));
        QTest::mouseClick(f.Ui()->sbtnSettings, Qt::LeftButton);
        s->Form()->chkExit->setChecked(true);
        s->Form()->chkTurnoff->setChecked(true);
        QTest::mouseClick(s->Form()->btnDefault, Qt::LeftButton); // reads "Default"
        QVERIFY(!s->Exit());
        QVERIFY(!s->TurnOff());
        s->close();
    }

    void loadsMain()
    {
        ProgramFixture f(Saved);
        TSettingForm* s = f.program->Settings();
        // The boxes follow "Main", not "Default".
        QCOMPARE(Boxes(s), (QList<bool>{false, false, false, true, false, false}));
        QCOMPARE(s->Form()->edtOutputDir->text(), QStringLiteral("/saved/"));
        QVERIFY(f.Ui()->edtOutputDir->text().isEmpty()); // "Aptotic" off: not set at start
        // Profile=1 selects the second profile, "b".
        QCOMPARE(f.Ui()->cmbProfile->currentText(), QStringLiteral("b"));
        QVERIFY(!s->Overwrite());
    }

    void profilePosition_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("index");
        // -1 or an index past the list selects nothing. "$1" is read as hexadecimal 1, and text
        // that is not a number selects the first profile.
        QTest::newRow("none") << QByteArray("-1") << -1;
        QTest::newRow("beyond the list") << QByteArray("5") << -1;
        QTest::newRow("hexadecimal") << QByteArray("$1") << 1;
        QTest::newRow("not a number") << QByteArray("first") << 0;
    }
    void profilePosition()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, index);
        ProgramFixture f("[Main]\nProfile=" + value + "\n");
        QCOMPARE(f.Ui()->cmbProfile->currentIndex(), index);
        // Selecting loads nothing until the window is shown: only then is the store filled.
        QCOMPARE(f.program->Store().OutputExt(),
                 index < 0 ? QString() : "." + f.Ui()->cmbProfile->currentText());
    }

    // "Default" only refills the dialog; the file still holds the "Main" folder.
    void loadDefault()
    {
        ProgramFixture f(Saved);
        TSettingForm* s = f.program->Settings();
        s->show();
        QTest::mouseClick(s->Form()->btnDefault, Qt::LeftButton);
        QCOMPARE(Boxes(s), (QList<bool>{true, true, true, false, false, false}));
        QCOMPARE(s->Form()->edtOutputDir->text(), QStringLiteral("/default/"));
        QCOMPARE(IniFile(f.app.Paths().PreferencesPath()).ReadString("Main", "Output Dir"),
                 QStringLiteral("/saved/")); // nothing written

        // Without a "Default" section, the dialog gets the same values as with no file at all.
        ProgramFixture none("[Main]\nAptotic=0\n");
        QTest::mouseClick(none.program->Settings()->Form()->btnDefault, Qt::LeftButton);
        QCOMPARE(Boxes(none.program->Settings()),
                 (QList<bool>{true, true, true, true, false, false}));
        QCOMPARE(none.program->Settings()->Form()->edtOutputDir->text(), none.app.Paths().AppDir());
    }

    // While the dialog is shown, the main window is disabled. Cancel drops the edits and restores
    // the values of "Main".
    void cancelRestores()
    {
        ProgramFixture f(Saved);
        TSettingForm* s = f.program->Settings();
        QTest::mouseClick(f.Ui()->sbtnSettings, Qt::LeftButton);
        QVERIFY(s->isVisible());
        QVERIFY(!f.Main()->isEnabled());
        s->Form()->chkOverwrite->setChecked(true);
        s->Form()->edtOutputDir->setText("/edited/");
        QTest::mouseClick(s->Form()->btnCancel, Qt::LeftButton);
        QVERIFY(!s->isVisible());
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(!s->Overwrite());
        QCOMPARE(s->Form()->edtOutputDir->text(), QStringLiteral("/saved/"));
    }

    // Closing from the title bar keeps the edits in memory without writing them. They are written
    // only when the main window closes; 9 is the default, which would reveal a missing key.
    void titleBarCloseKeepsEdits()
    {
        ProgramFixture f(Saved);
        TSettingForm* s = f.program->Settings();
        s->show();
        s->Form()->chkOverwrite->setChecked(true);
        s->close();
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(s->Overwrite()); // in force for the next job
        QCOMPARE(IniFile(f.app.Paths().PreferencesPath()).ReadInteger("Main", "Overwrite", 9), 0);
        QVERIFY(f.Main()->close()); // and saved when the main window closes
        QCOMPARE(IniFile(f.app.Paths().PreferencesPath()).ReadInteger("Main", "Overwrite", 9), 1);
    }

    // From an empty file, OK writes every key of "Main" in this fixed order. "Profile" takes the
    // main window's combo index.
    void okWritesInOrder()
    {
        ProgramFixture f(QByteArray(""));
        TSettingForm* s = f.program->Settings();
        s->show();
        s->Form()->chkExit->setChecked(false);
        s->Form()->chkTurnoff->setChecked(false);
        s->Form()->edtOutputDir->setText("/clips/");
        f.Ui()->cmbProfile->setCurrentIndex(1);
        QTest::mouseClick(s->Form()->btnOK, Qt::LeftButton);
        QVERIFY(!s->isVisible());
        QFile file(f.app.Paths().PreferencesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("[Main]\nPreview=1\nOverwrite=1\nAptotic=1\nOutput Dir=/clips/\n"
                            "Auto Open Dir=1\nAuto Exit=0\nAuto Turn Off=0\nProfile=1\n"));
        QCOMPARE(f.Ui()->edtOutputDir->text(), QStringLiteral("/clips/")); // "Aptotic" on
    }

    // With "Aptotic" off, OK leaves the typed folder alone, and loading a source sets the output
    // folder to the source's folder. With it on, the saved folder is set at start and kept.
    void aptoticOff()
    {
        ProgramFixture f(Saved);
        f.Ui()->edtOutputDir->setText("/typed/");
        TSettingForm* s = f.program->Settings();
        s->show();
        QTest::mouseClick(s->Form()->btnOK, Qt::LeftButton);
        QCOMPARE(f.Ui()->edtOutputDir->text(), QStringLiteral("/typed/")); // OK leaves it
        const QString video = f.app.WriteFile("videos/a.avi", "v");
        f.Main()->LoadSource(video);
        QCOMPARE(f.Ui()->edtOutputDir->text(), f.app.Path("videos/"));

        ProgramFixture on("[Main]\nAptotic=1\nOutput Dir=/fixed/\n");
        QCOMPARE(on.Ui()->edtOutputDir->text(), QStringLiteral("/fixed/"));
        on.Main()->LoadSource(on.app.WriteFile("videos/a.avi", "v"));
        QCOMPARE(on.Ui()->edtOutputDir->text(), QStringLiteral("/fixed/"));
    }

    // A file carried over from Windows: OK writes every key of "Main", and only the one that
    // changed differs by a byte; the folder reads as the user sees it on Windows.
    void windows1252File()
    {
        QFile fixture(
            QStringLiteral(BRINDLE_SOURCE_DIR "/tests/fixtures/ini/cp1252_preferences.ini"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray before = fixture.readAll();
        ProgramFixture f(before);
        TSettingForm* s = f.program->Settings();
        // The stored path is read as Windows-1252, so the accented letter and the dash appear as
        // the user sees them.
        QCOMPARE(s->Form()->edtOutputDir->text(),
                 QStringLiteral("C:\\Vid\u00e9os\\Ferienfilme \u2013 2009\\"));
        s->show();
        f.Ui()->cmbProfile->setCurrentIndex(1);
        QTest::mouseClick(s->Form()->btnOK, Qt::LeftButton);
        QVERIFY(!s->isVisible());
        QByteArray after = before;
        // Only the "Profile" value changes, so the file must match the original except for that
        // one byte.
        after.replace("Profile=0\r\n", "Profile=1\r\n");
        QVERIFY(after != before);
        QFile file(f.app.Paths().PreferencesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), after);
    }

    // A preferences file marked read-only cannot be written: the dialog says so and stays.
    void unwritable()
    {
        ProgramFixture f(Saved);
        // Owner and group may read and nobody may write, so saving fails.
        QFile::setPermissions(f.app.Paths().PreferencesPath(), QFile::ReadOwner | QFile::ReadGroup);
        TSettingForm* s = f.program->Settings();
        s->show();
        QTest::mouseClick(s->Form()->btnOK, Qt::LeftButton);
        QVERIFY(s->isVisible());
        // Exactly one message box is shown, owned by the dialog rather than the main window.
        QCOMPARE(f.dialogs.boxes.size(), 1);
        QCOMPARE(f.dialogs.boxes[0].text, "Unable to write to " + f.app.Paths().PreferencesPath());
        QCOMPARE(f.dialogs.boxes[0].owner, s);
        s->close();
        QVERIFY(f.Main()->close()); // the window still closes
    }

    // A picked folder gets a trailing slash, and the prompt is passed to the folder dialog. An
    // empty pick acts as cancel and leaves the folder unchanged.
    void browse()
    {
        ProgramFixture f;
        TSettingForm* s = f.program->Settings();
        s->show();
        f.dialogs.folderToPick = "/media/disk";
        QTest::mouseClick(s->Form()->bbtnBrowse, Qt::LeftButton);
        QCOMPARE(f.dialogs.filters.last(), QStringLiteral("Select the output directory."));
        QCOMPARE(s->Form()->edtOutputDir->text(), QStringLiteral("/media/disk/"));
        f.dialogs.folderToPick.clear(); // cancelled: unchanged
        QTest::mouseClick(s->Form()->bbtnBrowse, Qt::LeftButton);
        QCOMPARE(s->Form()->edtOutputDir->text(), QStringLiteral("/media/disk/"));
        // Saves an image of the dialog under the name "settings".
        ProgramFixture::Screenshot(s, "settings");
    }
};

BRINDLE_TEST_CLASS(TestSettings)
#include "tst_settings.moc"
