// SPDX-License-Identifier: GPL-3.0-or-later
#include "../app/ProgramFixture.h"
#include "about/AboutForm.h"
#include "ui_About.h"

#include <QApplication>
#include <QTest>

class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void labels()
    {
        ProgramFixture f;
        // The fixture writes no Preferences.ini, so the default version text is expected.
        TAboutForm* a = f.program->About();
        QCOMPARE(a->windowTitle(), QStringLiteral("About"));
        // The box's size is checked as an exact 476 by 330.
        QCOMPARE(a->size(), QSize(476, 330));
        QCOMPARE(a->Form()->labProgramName->text(), QStringLiteral("Brindle Video Splitter"));
        QVERIFY(a->Form()->labProgramName->font().bold() &&
                a->Form()->labProgramName->font().italic());
        QCOMPARE(a->Form()->labVersion->text(), QStringLiteral("Version 1.8"));
        QCOMPARE(a->Form()->labVisitWebsite->text(), QStringLiteral("Visit our website"));
        QCOMPARE(a->Form()->Label7->text(), QStringLiteral("More video converting softwares"));
        QCOMPARE(a->Form()->labMore->text(), QStringLiteral("(More)"));

        // A Version key in [Main] changes both the box's label and the main window's title.
        ProgramFixture v("[Main]\nVersion=2.0 beta\n");
        QCOMPARE(v.program->About()->Form()->labVersion->text(),
                 QStringLiteral("Version 2.0 beta"));
        QCOMPARE(v.Main()->windowTitle(), QStringLiteral("Brindle Video Splitter V2.0 beta"));
    }

    void links()
    {
        ProgramFixture f;
        TAboutForm* a = f.program->About();
        QTest::mouseClick(f.Ui()->sbtnAbout, Qt::LeftButton);
        QVERIFY(a->isVisible());
        // While the box is open the main window is disabled, and closing with OK enables it again.
        QVERIFY(!f.Main()->isEnabled());
        for (QLabel* label : {a->Form()->labWebsite, a->Form()->labMore, a->Form()->Label8,
                              a->Form()->Label9, a->Form()->Label10}) {
            QTest::mouseClick(label, Qt::LeftButton);
        }
        // Both labWebsite and labMore open labWebsite's own text; the other three labels open
        // fixed links, in the order clicked.
        QCOMPARE(f.shell.opened,
                 (QStringList{a->Form()->labWebsite->text(), a->Form()->labWebsite->text(),
                              "https://ffmpeg.org/", "https://mpv.io/", "https://www.qt.io/"}));
        // A picture is saved only when BRINDLE_SCREENSHOTS names a folder.
        ProgramFixture::Screenshot(a, "about");
        QTest::mouseClick(a->Form()->btnOK, Qt::LeftButton);
        QVERIFY(!a->isVisible());
        QVERIFY(f.Main()->isEnabled());
    }

    // Enter in a fresh box closes it and opens nothing, even after the focus was on a link.
    void keyboard()
    {
        ProgramFixture f;
        TAboutForm* a = f.program->About();
        QTest::mouseClick(f.Ui()->sbtnAbout, Qt::LeftButton);
        // Focus follows activation, so the test waits for the box to become active before checking
        // which widget has it.
        QTRY_VERIFY_WITH_TIMEOUT(a->isActiveWindow(), 60000);
        QCOMPARE(QApplication::focusWidget(), a->Form()->btnOK);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the links follow OK
        QCOMPARE(QApplication::focusWidget(), a->Form()->labWebsite);
        // Escape closes the box even with the focus on a link.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!a->isVisible());
        QVERIFY(f.Main()->isEnabled());
        QTest::mouseClick(f.Ui()->sbtnAbout, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(a->isActiveWindow(), 60000);
        // On the reopened box the focus is back on OK, so Return closes it; the empty shell record
        // shows neither key opened a link.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!a->isVisible());
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(f.shell.opened.isEmpty());
    }

    // The About button stays usable during a job.
    void duringJob()
    {
        ProgramFixture f;
        // BeginSplitUi puts the main window into its job state without running a split.
        f.Main()->BeginSplitUi();
        QVERIFY(f.Ui()->sbtnAbout->isEnabled());
        QTest::mouseClick(f.Ui()->sbtnAbout, Qt::LeftButton);
        QVERIFY(f.program->About()->isVisible());
    }
};

// Registers the class, so TestRegistry::RunAll runs it with the others.
BRINDLE_TEST_CLASS(TestAbout)
#include "tst_about.moc"
