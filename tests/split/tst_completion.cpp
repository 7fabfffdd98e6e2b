// SPDX-License-Identifier: GPL-3.0-or-later
#include "../app/ProgramFixture.h"
#include "settings/SettingForm.h"
#include "split/CountDownForm.h"
#include "ui_Countdown.h"
#include "ui_Settings.h"

#include <QCheckBox>
#include <QTest>
#include <QWindow>

namespace {

// A window in the state the last section leaves it in, with the three preferences given.
struct Finished : ProgramFixture
{
    // Checks the three preference boxes, then enters the splitting look before calling Completion,
    // so each test begins where a finished split leaves the window. Completion reads the
    // preferences at that point.
    Finished(bool turnOff, bool exit, bool openDir)
    {
        auto* s = program->Settings()->Form();
        s->chkTurnoff->setChecked(turnOff);
        s->chkExit->setChecked(exit);
        s->chkOpenDir->setChecked(openDir);
        // The "opened" column of choice_data expects this exact text when the folder preference is
        // set.
        Ui()->edtOutputDir->setText("/clips");
        Main()->BeginSplitUi();
        Main()->Completion();
    }
    TCountDownForm* Countdown() const { return program->Countdown(); }
};

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT
private slots:
    // The rows give the order of precedence: turn off, then exit, then the folder. Only rows with
    // no countdown expect the completion message. The folder row expects it before the folder
    // opens.
    void choice_data()
    {
        QTest::addColumn<bool>("turnOff");
        QTest::addColumn<bool>("exit");
        QTest::addColumn<bool>("openDir");
        QTest::addColumn<QString>("now"); // countdown button; empty: no countdown
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("opened");
        const QStringList done{"Completed: Splitting is completed successfully."};
        QTest::newRow("turn off wins")
            << true << true << true << "Turn off Now" << QStringList{} << QStringList{};
        QTest::newRow("exit wins over open")
            << false << true << true << "Exit Now" << QStringList{} << QStringList{};
        QTest::newRow("message, then the folder as typed")
            << false << false << true << "" << done << QStringList{"/clips"};
        QTest::newRow("message only") << false << false << false << "" << done << QStringList{};
    }
    // SplitState is 0 in every row, even while a countdown runs. With no countdown the start image
    // shows again. With one, the window keeps the progress panel and stays disabled until the
    // countdown ends.
    void choice()
    {
        QFETCH(bool, turnOff);
        QFETCH(bool, exit);
        QFETCH(bool, openDir);
        QFETCH(QString, now);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, opened);
        Finished f(turnOff, exit, openDir);
        QCOMPARE(f.dialogs.Texts(), boxes);
        QCOMPARE(f.shell.opened, opened);
        QCOMPARE(f.Countdown()->isVisible(), !now.isEmpty());
        QCOMPARE(f.Main()->SplitState(), 0);
        if (now.isEmpty()) {
            QVERIFY(f.Ui()->imgStart->isVisible()); // idle again
            return;
        }
        QCOMPARE(f.Countdown()->Form()->btnDoNow->text(), now);
        QVERIFY(f.Ui()->panProgress->isVisible()); // splitting look while counting
        QVERIFY(!f.Main()->isEnabled());
    }

    // Only exit is chosen, so the countdown starts at 10. Calling the timer slot directly stands
    // in for each one-second tick. Nine ticks bring the label to 1 with the main window still
    // open. The tenth reaches 0, stops the timer and runs Now.
    void countdownTexts()
    {
        Finished f(false, true, false);
        TCountDownForm* c = f.Countdown();
        QCOMPARE(c->size(), QSize(376, 106));
        QCOMPARE(c->windowTitle(), QStringLiteral("Countdown"));
        QCOMPARE(c->Timer().interval(), 1000);
        QVERIFY(c->Timer().isActive());
        QCOMPARE(c->Form()->labMessage->text(),
                 QStringLiteral("The program will exit within 10 seconds."));
        // Closing through the window handle acts like the title bar, and it must leave the main
        // window up.
        f.Main()->windowHandle()->close(); // the title bar's close is refused meanwhile
        QVERIFY(f.Main()->isVisible());
        for (int left = 9; left >= 1; --left) {
            c->tmrCountdownTimer();
            QCOMPARE(c->Form()->labMessage->text(),
                     "The program will exit within " + QString::number(left) + " seconds.");
            QVERIFY(f.Main()->isVisible());
        }
        // The screenshot shows the dialog at 1 second, before the last tick closes everything.
        ProgramFixture::Screenshot(c, "countdown");
        c->tmrCountdownTimer();
        QCOMPARE(c->Form()->labMessage->text(),
                 QStringLiteral("The program will exit within 0 seconds."));
        QVERIFY(!c->Timer().isActive());
        QVERIFY(!f.Main()->isVisible()); // Now ran: the main window closed
    }

    // Only turn off is chosen. The fake power service counts its calls instead of turning anything
    // off, so each call counts as refused.
    void turnOffAtZero()
    {
        Finished f(true, false, false);
        TCountDownForm* c = f.Countdown();
        QCOMPARE(c->Form()->labMessage->text(),
                 QStringLiteral("The computer will be turned off within 10 seconds."));
        // The first power-off comes from the click.
        QTest::mouseClick(c->Form()->btnDoNow, Qt::LeftButton);
        QCOMPARE(f.power.powerOffs, 1);
        QVERIFY(c->Timer().isActive()); // Now does not stop the countdown
        // Ten ticks take the count from 10 to 0, and 0 makes the second power-off attempt.
        for (int i = 0; i < 10; ++i) {
            c->tmrCountdownTimer();
        }
        QCOMPARE(f.power.powerOffs, 2);
        // Refused: the dialog stays at 0 seconds; Cancel then returns the window to idle.
        QVERIFY(c->isVisible());
        // Cancel must work even after the countdown has reached 0.
        QTest::mouseClick(c->Form()->btnCancel, Qt::LeftButton);
        QVERIFY(!c->isVisible());
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(f.Ui()->imgStart->isVisible());
        QVERIFY(!f.Ui()->panProgress->isVisible());
    }

    // The keyboard never acts at once: Enter stops the countdown, as Cancel does.
    void enterCancels_data()
    {
        // The key is stored as int and cast back to Qt::Key when fetched. Space is tried only with
        // turn off, and Enter only with exit.
        QTest::addColumn<bool>("turnOff");
        QTest::addColumn<int>("key");
        QTest::newRow("exit, Return") << false << int(Qt::Key_Return);
        QTest::newRow("exit, Enter") << false << int(Qt::Key_Enter);
        QTest::newRow("turn off, Return") << true << int(Qt::Key_Return);
        QTest::newRow("turn off, Space") << true << int(Qt::Key_Space);
    }
    // Key clicks go to the focus widget, so the test waits up to a minute for the countdown to
    // become the active window. It then checks that the focus lies inside that window before
    // pressing the key.
    void enterCancels()
    {
        QFETCH(bool, turnOff);
        QFETCH(int, key);
        Finished f(turnOff, true, false);
        TCountDownForm* c = f.Countdown();
        QTRY_VERIFY_WITH_TIMEOUT(c->isActiveWindow(), 60000);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->window(), c);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!c->isVisible());
        QVERIFY(!c->Timer().isActive());
        QCOMPARE(f.power.powerOffs, 0);
        QVERIFY(f.Main()->isVisible());
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(f.Ui()->imgStart->isVisible());
        // Shown again after a Tab moved the focus to Now, Enter still cancels.
        f.Main()->BeginSplitUi();
        f.Main()->Completion();
        QTRY_VERIFY_WITH_TIMEOUT(c->isActiveWindow(), 60000);
        // A single Tab moves the focus from its starting place onto Now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), c->Form()->btnDoNow);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!c->isVisible());
        // No power-off and a visible main window show that Return did not act on Now.
        QCOMPARE(f.power.powerOffs, 0);
        QVERIFY(f.Main()->isVisible());
    }

    // Closing the countdown window itself acts as Cancel: the timer stops and the main window
    // becomes usable and idle again.
    void closeBoxAsCancel()
    {
        Finished f(false, true, false);
        f.Countdown()->close();
        QVERIFY(!f.Countdown()->Timer().isActive());
        QVERIFY(f.Main()->isEnabled());
        QVERIFY(f.Ui()->imgStart->isVisible());
        QVERIFY(f.Main()->isVisible());
    }
};

BRINDLE_TEST_CLASS(TestCompletion)
#include "tst_completion.moc"
