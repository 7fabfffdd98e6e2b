// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "app/ImageButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor LookColours[3] = {Qt::red, Qt::green, Qt::blue};

QPixmap Filled(const QColor& colour)
{
    QPixmap pixmap(40, 20);
    pixmap.fill(colour);
    return pixmap;
}

// A button on a panel, as the main window has them.
struct Panel
{
    Panel()
    {
        panel.resize(200, 100);
        panel.setMouseTracking(true);
        button = new ImageButton(&panel);
        button->setGeometry(10, 10, 40, 20);
        button->SetLooks({Filled(LookColours[0]), Filled(LookColours[1]), Filled(LookColours[2])});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
    }

    // The colour the button shows, which tells its picture.
    int ShownColour() const
    {
        const QImage image = button->pixmap().toImage();
        for (int look = 0; look < 3; ++look) {
            if (image.pixelColor(0, 0) == LookColours[look]) {
                return look;
            }
        }
        return -1;
    }

    QWidget panel;
    ImageButton* button = nullptr;
};

void Move(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestImageButton : public QObject
{
    Q_OBJECT
private slots:
    // Each row is a script of mouse events: "m" a move over the button, "p<b>" and "r<b>" a
    // press and a release of button l(eft), r(ight) or m(iddle) over it, "d" a double click
    // of the left button, "o" a release of the left button outside the button, "x" a move over
    // the panel beside it (the owner resets the look).
    void looksAndClicks_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("clicks");
        QTest::newRow("untouched") << "" << 0 << 0;
        QTest::newRow("pointer over it") << "m" << 1 << 0;
        QTest::newRow("moves again keep hover") << "m m" << 1 << 0;
        QTest::newRow("pressed") << "m pl" << 2 << 0;
        QTest::newRow("pressed without a move first") << "pl" << 2 << 0;
        QTest::newRow("left click") << "m pl rl" << 1 << 1;
        QTest::newRow("two clicks") << "m pl rl pl rl" << 1 << 2;
        QTest::newRow("right button presses") << "m pr" << 2 << 0;
        QTest::newRow("right button does not click") << "m pr rr" << 1 << 0;
        QTest::newRow("middle button does not click") << "m pm rm" << 1 << 0;
        QTest::newRow("released outside: no click") << "m pl o" << 1 << 0;
        QTest::newRow("double click presses") << "m d" << 2 << 0;
        QTest::newRow("panel resets the look") << "m x" << 0 << 0;
        QTest::newRow("reset after a click") << "m pl rl x" << 0 << 1;
    }
    void looksAndClicks()
    {
        QFETCH(QString, script);
        QFETCH(int, tag);
        QFETCH(int, clicks);
        Panel p;
        QSignalSpy clicked(p.button, &ImageButton::clicked);
        ImageButton* b = p.button;
        const QPoint in(5, 5);
        auto button = [](QChar c) {
            return c == u'l' ? Qt::LeftButton : c == u'r' ? Qt::RightButton : Qt::MiddleButton;
        };
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            if (step == "m") {
                Move(b, in);
            } else if (step == "x") {
                Move(&p.panel, {150, 80});
                b->ResetLook(); // what the owner does for a move over its panel
            } else if (step == "d") {
                QTest::mouseDClick(b, Qt::LeftButton, {}, in);
            } else if (step == "o") {
                QTest::mouseRelease(b, Qt::LeftButton, {}, {100, 60});
            } else if (step.startsWith(u'p')) {
                QTest::mousePress(b, button(step[1]), {}, in);
            } else if (step.startsWith(u'r')) {
                QTest::mouseRelease(b, button(step[1]), {}, in);
            }
        }
        QCOMPARE(b->Tag(), tag);
        QCOMPARE(b->ShownLook(), tag);
        QCOMPARE(p.ShownColour(), tag);
        QCOMPARE(clicked.count(), clicks);
    }

    // A drag with a button held keeps the pressed look.
    void dragKeepsPressed()
    {
        Panel p;
        QTest::mousePress(p.button, Qt::LeftButton, {}, {5, 5});
        Move(p.button, {15, 8}, Qt::LeftButton);
        QCOMPARE(p.button->Tag(), 2);
        QCOMPARE(p.ShownColour(), 2);
    }

    // Moves over the button are its own: the panel beneath does not see them.
    void movesStayWithTheButton()
    {
        struct Counter : QObject
        {
            int moves = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                moves += event->type() == QEvent::MouseMove;
                return false;
            }
        } counter;
        Panel p;
        p.panel.installEventFilter(&counter);
        Move(p.button, {5, 5});
        QCOMPARE(counter.moves, 0);
        Move(&p.panel, {150, 80});
        QCOMPARE(counter.moves, 1);
    }

    // While disabled (a dialog over the window) the button neither changes its look nor clicks.
    void disabledDoesNothing()
    {
        Panel p;
        QSignalSpy clicked(p.button, &ImageButton::clicked);
        p.button->setEnabled(false);
        Move(p.button, {5, 5});
        QTest::mousePress(p.button, Qt::LeftButton, {}, {5, 5});
        QTest::mouseRelease(p.button, Qt::LeftButton, {}, {5, 5});
        QCOMPARE(p.button->Tag(), 0);
        QCOMPARE(p.ShownColour(), 0);
        QCOMPARE(clicked.count(), 0);
    }

    // New pictures show in the current look.
    void looksReplaced()
    {
        Panel p;
        Move(p.button, {5, 5});
        p.button->SetLooks({Filled(Qt::black), Filled(Qt::yellow), Filled(Qt::white)});
        QCOMPARE(p.button->pixmap().toImage().pixelColor(0, 0), QColor(Qt::yellow));
    }
};

BRINDLE_TEST_CLASS(TestImageButton)
#include "tst_imagebutton.moc"
