// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "base/Rounding.h"

#include <QTest>
#include <limits>

class TestRounding : public QObject
{
    Q_OBJECT
private slots:
    // Rows pin ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4. -2.5 gives -2, so the even
    // choice also holds below zero. 2.51 is above the tie and goes up to 3.
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("3.5") << 3.5 << qint64(4);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("2.51") << 2.51 << qint64(3);
        // Neither NaN nor infinity raises an error; both are expected to come back as 0.
        QTest::newRow("not a number") << qQNaN() << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(0);
        // Out-of-range input is expected to clamp to plus or minus 9000000000000000000, which is
        // below the qint64 maximum.
        QTest::newRow("beyond the limit") << 1.0e19 << qint64(9000000000000000000);
        QTest::newRow("below the limit") << -1.0e19 << qint64(-9000000000000000000);
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, rounded);
        QCOMPARE(RoundHalfEven(value), rounded);
    }
};

BRINDLE_TEST_CLASS(TestRounding)
#include "tst_rounding.moc"
