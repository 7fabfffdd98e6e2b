// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "preview/RangeMarking.h"
#include "preview/TrackBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The marking's widgets on a panel of their own, with a button that marks the start at the
// bar's position, one that erases, and another edit to move the focus to.
struct Marking
{
    // Every widget is parented to the panel, so the panel's destruction frees them. The 100 s
    // default duration is what the "beyond the end" row clamps to.
    explicit Marking(double durationSeconds = 100.0) : duration(durationSeconds)
    {
        panel.resize(400, 200);
        bar = new TrackBar(&panel);
        bar->setGeometry(39, 10, 296, 30);
        // The bar's range is in whole seconds, 0 to 100 with the default duration.
        bar->SetRange(0, qint64(duration));
        startEdit = new QLineEdit(&panel);
        startEdit->setGeometry(10, 100, 80, 24);
        endEdit = new QLineEdit(&panel);
        endEdit->setGeometry(100, 100, 80, 24);
        other = new QLineEdit(&panel);
        other->setGeometry(190, 100, 80, 24);
        startMarker = new QLabel(&panel);
        // Both markers start at the same spot. Where they move once something is marked is left to
        // RangeMarking.
        startMarker->move(0, 45);
        endMarker = new QLabel(&panel);
        endMarker->move(0, 45);
        length = new QLabel(&panel);
        length->setGeometry(10, 130, 380, 20);
        markStart = new QPushButton(QStringLiteral("["), &panel);
        markStart->setGeometry(10, 160, 30, 24);
        erase = new QPushButton(QStringLiteral("x"), &panel);
        erase->setGeometry(50, 160, 30, 24);
        marking = std::make_unique<RangeMarking>(
            RangeMarking::Widgets{bar, startEdit, endEdit, startMarker, endMarker, length},
            [this] { return duration; });
        QObject::connect(markStart, &QPushButton::clicked,
                         [this] { marking->MarkFromPlayer(true); });
        QObject::connect(erase, &QPushButton::clicked, [this] { marking->Erase(); });
        // Clear runs before the panel is shown. The tests then expect SelStart 0 and hidden
        // markers before anything is marked.
        marking->Clear();
        panel.show();
        panel.activateWindow();
        // Focus, Tab and click handling in the tests need the panel to be the active window.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
    }

    // Types into an edit as a person does: focus by a click, select all, type.
    void TypeInto(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        // Ctrl+A selects the old text so that the typed text replaces it instead of being
        // appended.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    double duration;
    QWidget panel;
    TrackBar* bar = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QLineEdit* other = nullptr;
    QLabel* startMarker = nullptr;
    QLabel* endMarker = nullptr;
    QLabel* length = nullptr;
    QPushButton* markStart = nullptr;
    QPushButton* erase = nullptr;
    // Declared last, so it is destroyed first, before the panel and the widgets it was given.
    std::unique_ptr<RangeMarking> marking;
};

} // namespace

class TestRangeMarking : public QObject
{
    Q_OBJECT
private slots:
    // A time typed into an edit and applied by Enter or by leaving the edit with Tab or a
    // click elsewhere.
    void typed_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("mark");
        QTest::addColumn<QString>("edit");
        QTest::newRow("start by Enter") << true << "0:0:5"
                                        << "enter" << qint64(5) << "00:00:05";
        // Typing 0:1:2 gives 1 × 60 + 2 = 62 seconds, and the edit is rewritten zero-padded as
        // 00:01:02.
        QTest::newRow("start by Tab") << true << "0:1:2"
                                      << "tab" << qint64(62) << "00:01:02";
        QTest::newRow("start by a click elsewhere") << true << "0:0:7"
                                                    << "click" << qint64(7) << "00:00:07";
        QTest::newRow("end by Enter") << false << "0:0:30"
                                      << "enter" << qint64(30) << "00:00:30";
        QTest::newRow("end by Tab") << false << "0:0:31"
                                    << "tab" << qint64(31) << "00:00:31";
        // 2.5 s marks 2, as rounding half to even does; by the same rule 3.5 would give 4.
        QTest::newRow("half rounds to even") << true << "0:0:2.5"
                                             << "enter" << qint64(2) << "00:00:02";
        // Five minutes against the 100 s duration: the mark is clamped to 100 while the edit shows
        // the typed time, padded.
        QTest::newRow("beyond the end: mark at the end, edit as typed")
            << false << "0:5:0"
            << "enter" << qint64(100) << "00:05:00";
    }
    void typed()
    {
        QFETCH(bool, start);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(qint64, mark);
        QFETCH(QString, edit);
        Marking m;
        // Without a loaded source nothing is marked, as nothingWithoutSource shows.
        m.marking->SetSourceLoaded(true);
        QLineEdit* target = start ? m.startEdit : m.endEdit;
        m.TypeInto(target, typed);
        if (how == "enter") {
            QTest::keyClick(target, Qt::Key_Return);
        } else if (how == "tab") {
            QTest::keyClick(target, Qt::Key_Tab);
            // Tab must take the focus off the edit, since leaving the edit is what applies the
            // typed time.
            QVERIFY(!target->hasFocus());
        } else {
            QTest::mouseClick(m.other, Qt::LeftButton);
            QVERIFY(m.other->hasFocus());
        }
        QCOMPARE(start ? m.bar->SelStart() : m.bar->SelEnd(), mark);
        QCOMPARE(target->text(), edit);
        QLabel* marker = start ? m.startMarker : m.endMarker;
        QVERIFY(marker->isVisible());
        // The start marker's text begins with "[ " and the end marker's ends with " ]".
        QCOMPARE(marker->text(), start ? "[ " + edit : edit + " ]");
        QVERIFY(m.length->isVisible());
    }

    void lengthLine()
    {
        Marking m;
        m.marking->SetSourceLoaded(true);
        m.TypeInto(m.startEdit, "0:0:10");
        QTest::keyClick(m.startEdit, Qt::Key_Return);
        m.TypeInto(m.endEdit, "0:0:40");
        QTest::keyClick(m.endEdit, Qt::Key_Return);
        // 40 s minus 10 s gives 30 s, shown as 00:00:30. The text is compared exactly as it is
        // displayed.
        QCOMPARE(m.length->text(), QStringLiteral("The length of the marked rang is 00:00:30"));
        // An end of 4 s falls before the 10 s start, so the line shows the order message instead
        // of a length.
        m.TypeInto(m.endEdit, "0:0:4");
        QTest::keyClick(m.endEdit, Qt::Key_Return);
        QCOMPARE(m.length->text(),
                 QStringLiteral("The End Time should be later than the Start Time."));
    }

    // Text that reads as no time leaves the mark and the edit as they are.
    void junkIgnored()
    {
        Marking m;
        m.marking->SetSourceLoaded(true);
        m.TypeInto(m.startEdit, "abc");
        QTest::keyClick(m.startEdit, Qt::Key_Return);
        // The mark stays at 0, as Clear left it, and the text is not reformatted.
        QCOMPARE(m.bar->SelStart(), qint64(0));
        QCOMPARE(m.startEdit->text(), QStringLiteral("abc"));
        QVERIFY(!m.startMarker->isVisible());
    }

    // With no source loaded nothing is marked, typed or by the button.
    void nothingWithoutSource()
    {
        Marking m;
        // With the bar at 20, a working button would mark 20. A mark still at 0 shows the button
        // was ignored as well.
        m.bar->SetPosition(20);
        m.TypeInto(m.startEdit, "0:0:5");
        QTest::keyClick(m.startEdit, Qt::Key_Tab);
        QTest::mouseClick(m.markStart, Qt::LeftButton);
        QCOMPARE(m.bar->SelStart(), qint64(0));
        // The typed text is left as typed; it is neither reformatted nor cleared.
        QCOMPARE(m.startEdit->text(), QStringLiteral("0:0:5"));
        QVERIFY(!m.startMarker->isVisible());
    }

    // The button marks the bar's position and writes it into the edit.
    void fromPlayer()
    {
        Marking m;
        m.marking->SetSourceLoaded(true);
        // Position 42 s becomes 00:00:42 in both the edit and the marker.
        m.bar->SetPosition(42);
        QTest::mouseClick(m.markStart, Qt::LeftButton);
        QCOMPARE(m.bar->SelStart(), qint64(42));
        QCOMPARE(m.startEdit->text(), QStringLiteral("00:00:42"));
        QCOMPARE(m.startMarker->text(), QStringLiteral("[ 00:00:42"));
        QVERIFY(m.startMarker->isVisible());
    }

    void erase()
    {
        Marking m;
        m.marking->SetSourceLoaded(true);
        m.TypeInto(m.startEdit, "0:0:10");
        QTest::keyClick(m.startEdit, Qt::Key_Return);
        m.TypeInto(m.endEdit, "0:0:40");
        QTest::keyClick(m.endEdit, Qt::Key_Return);
        QTest::mouseClick(m.erase, Qt::LeftButton);
        QCOMPARE(m.bar->SelStart(), qint64(0));
        QCOMPARE(m.bar->SelEnd(), qint64(0));
        // Erase writes zero times into both edits rather than emptying them, and hides both
        // markers.
        QCOMPARE(m.startEdit->text(), QStringLiteral("00:00:00"));
        QCOMPARE(m.endEdit->text(), QStringLiteral("00:00:00"));
        QVERIFY(!m.startMarker->isVisible());
        QVERIFY(!m.endMarker->isVisible());
    }

    // The window losing activation takes the focus from the edit without applying it.
    void deactivationDoesNotApply()
    {
        Marking m;
        m.marking->SetSourceLoaded(true);
        m.TypeInto(m.startEdit, "0:0:9");
        // A second top-level window takes the activation, so the edit loses its focus without any
        // Tab or click.
        QWidget elsewhere;
        elsewhere.resize(50, 50);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QCOMPARE(m.bar->SelStart(), qint64(0));
        QCOMPARE(m.startEdit->text(), QStringLiteral("0:0:9"));
        // Back in the window, Enter applies it.
        m.panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m.panel));
        // Enter still applies after reactivation, so the typed text was kept through the focus
        // loss.
        QTest::keyClick(m.startEdit, Qt::Key_Return);
        QCOMPARE(m.bar->SelStart(), qint64(9));
    }
};

BRINDLE_TEST_CLASS(TestRangeMarking)
#include "tst_rangemarking.moc"
