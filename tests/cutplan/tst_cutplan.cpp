// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless section's plan over groups of pictures of every layout: closed and open groups,
// B-frames, marks on, inside and between key frames, one frame, the last frame and none.
#include "TestSupport.h"
#include "encoder/CutPlan.h"

#include <QStringList>
#include <QTest>

namespace {

// Frames in decoding order as "I0 P3 B1 ...": the letter I for a key frame, then the showing
// time (one tick a frame); the decoding time is the frame's place.
std::vector<cut::PlanFrame> Layout(const QString& text)
{
    // Decoding times count 0, 1, 2 by place. For example, "P3" in second place is shown at 3,
    // decoded at 1, and is not a key frame.
    std::vector<cut::PlanFrame> frames;
    int64_t dts = 0;
    for (const QString& f : text.split(' ', Qt::SkipEmptyParts)) {
        frames.push_back({f.mid(1).toLongLong(), dts++, f.startsWith('I')});
    }
    return frames;
}

// Prints cut::End as "end", so expected strings can show parts that run to the stream's end.
QString Time(int64_t t)
{
    return t == cut::End ? QStringLiteral("end") : QString::number(t);
}

// Shows the showing range, the decoding range it is rebuilt from, how many frames are skipped
// before it, and how many it holds.
QString Describe(const cut::Rebuild& r)
{
    return QStringLiteral("%1-%2 from %3-%4 skip %5 count %6")
        .arg(Time(r.from), Time(r.to), Time(r.decodeFrom), Time(r.decodeTo))
        .arg(r.skip)
        .arg(r.count);
}

// The plan in a line: "none", "keys IN-OUT: why" or "FIRST-END nFRAMES" followed by the parts.
QString Describe(const cut::CutPlan& plan)
{
    switch (plan.mode) {
    case cut::CutPlan::Mode::NoFrame:
        return QStringLiteral("none");
    // Key-frame plans show only their widened marks and the reason; exact plans fall through to
    // the parts below.
    case cut::CutPlan::Mode::KeyFrames:
        return QStringLiteral("keys %1-%2: %3")
            .arg(Time(plan.keyIn), Time(plan.keyOut), QString::fromStdString(plan.why));
    case cut::CutPlan::Mode::Exact:
        break;
    }
    QString text =
        QStringLiteral("%1-%2 n%3").arg(Time(plan.first), Time(plan.end)).arg(plan.frames);
    // Parts are appended in showing order: head, copy, tail.
    if (plan.hasHead) {
        text += " | head " + Describe(plan.head);
    }
    if (plan.hasCopy) {
        text += QStringLiteral(" | copy %1-%2 holds to %3")
                    .arg(Time(plan.copyFrom), Time(plan.copyTo), Time(plan.copyEnd));
        if (plan.copyDropsLeading) {
            text += " without leading pictures";
        }
    }
    if (plan.hasTail) {
        text += " | tail " + Describe(plan.tail);
    }
    return text;
}

// Key frames every 4 frames, no reordering; the scan reached the stream's end.
const QString Closed = "I0 P1 P2 P3 I4 P5 P6 P7 I8 P9 P10 P11 I12 P13";
// Closed groups of 9 frames with B-frames stored after the frames they show before.
const QString ClosedB = "I0 P3 B1 B2 P6 B4 B5 P8 B7 I9 P12 B10 B11 P15 B13 B14 P17 B16 "
                        "I18 P21 B19 B20 P23 B22";
// Open groups: the B-frames stored after I9 and I18 show before them.
const QString Open = "I0 P3 B1 B2 P6 B4 B5 I9 B7 B8 P12 B10 B11 P15 B13 B14 I18 B16 B17 P21 B19 "
                     "B20";

} // namespace

class TestCutPlan : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a layout, the marks in showing ticks, the two options and the plan's expected
    // line.
    void plan_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qint64>("markIn");
        QTest::addColumn<qint64>("markOut");
        QTest::addColumn<bool>("openGop"); // a copy may start on an open group's key frame
        QTest::addColumn<bool>("canRebuild");
        QTest::addColumn<QString>("expected");

        // Both marks fall on key frames, so the section is copied with nothing rebuilt.
        QTest::newRow("closed, marks on key frames")
            << Closed << qint64(4) << qint64(8) << true << true << "4-8 n4 | copy 4-8 holds to 8";
        // The head decodes from key 0 up to key 4 and skips 2 frames to reach frame 2. The tail
        // decodes from key 8 to key 12. n8 is 10 − 2.
        QTest::newRow("closed, marks inside groups")
            << Closed << qint64(2) << qint64(10) << true << true
            << "2-10 n8 | head 2-4 from 0-4 skip 2 count 2 | copy 4-8 holds to 8 | tail 8-10 "
               "from 8-12 skip 0 count 2";
        // With no whole group inside the section, the single rebuilt part is a tail that starts at
        // the section's start.
        QTest::newRow("closed, both marks inside one group")
            << Closed << qint64(5) << qint64(7) << true << true
            << "5-7 n2 | tail 5-7 from 4-8 skip 1 count 2";
        QTest::newRow("closed, one frame") << Closed << qint64(6) << qint64(7) << true << true
                                           << "6-7 n1 | tail 6-7 from 4-8 skip 2 count 1";
        // Out 14 is past the last frame 13, so the end becomes "end", and a count of −1 stands for
        // "up to the end".
        QTest::newRow("closed, the last frame")
            << Closed << qint64(13) << qint64(14) << true << true
            << "13-end n1 | tail 13-end from 12-end skip 1 count -1";
        // In 14 has no frame at or after it, so there is no plan.
        QTest::newRow("closed, no frame after the last")
            << Closed << qint64(14) << qint64(15) << true << true << "none";
        QTest::newRow("closed, marks between key frames, out one frame after the last key")
            << Closed << qint64(3) << qint64(13) << true << true
            << "3-13 n10 | head 3-4 from 0-4 skip 3 count 1 | copy 4-12 holds to 12 | tail 12-13 "
               "from 12-end skip 0 count 1";
        QTest::newRow("closed, to the stream's end")
            << Closed << qint64(5) << qint64(100) << true << true
            << "5-end n9 | head 5-8 from 4-8 skip 1 count 3 | copy 8-end holds to end";
        // A mark before the first frame moves to 0.
        QTest::newRow("closed, the mark in just before the first key frame shown")
            << Closed << qint64(-3) << qint64(4) << true << true << "0-4 n4 | copy 0-4 holds to 4";
        // There is no key after 18, so the tail decodes to the stream's end.
        QTest::newRow("B-frames, marks inside groups")
            << ClosedB << qint64(4) << qint64(20) << true << true
            << "4-20 n16 | head 4-9 from 0-9 skip 4 count 5 | copy 9-18 holds to 18 | tail 18-20 "
               "from 18-end skip 0 count 2";
        QTest::newRow("B-frames, marks on key frames") << ClosedB << qint64(9) << qint64(18) << true
                                                       << true << "9-18 n9 | copy 9-18 holds to 18";
        // B10 is stored after P12 but is still inside the group of key 9, so it is decoded from 9
        // with 1 frame skipped.
        QTest::newRow("B-frames, one frame shown before the frame stored before it")
            << ClosedB << qint64(10) << qint64(11) << true << true
            << "10-11 n1 | tail 10-11 from 9-18 skip 1 count 1";
        // B16 and B17 are stored after I18 and show before it, so the copy holds only to 16 and
        // the tail rebuilds 16 to 20 from key 9, skipping 7. B7 and B8 are stored after I9, so the
        // head decodes up to 18.
        QTest::newRow("open, marks inside groups")
            << Open << qint64(4) << qint64(20) << true << true
            << "4-20 n16 | head 4-9 from 0-18 skip 4 count 5 | copy 9-18 holds to 16 without "
               "leading "
               "pictures | tail 16-20 "
               "from 9-end skip 7 count 4";
        // Even on key frames, B16 and B17 lead I18 and must be rebuilt.
        QTest::newRow("open, marks on key frames: the leading pictures are rebuilt")
            << Open << qint64(9) << qint64(18) << true << true
            << "9-18 n9 | copy 9-18 holds to 16 without leading pictures | tail 16-18 from 9-end "
               "skip 7 "
               "count 2";
        // The head holds only B7 and B8.
        QTest::newRow("open, marks on leading pictures")
            << Open << qint64(7) << qint64(16) << true << true
            << "7-16 n9 | head 7-9 from 0-18 skip 7 count 2 | copy 9-18 holds to 16 without "
               "leading "
               "pictures";
        // With no copy allowed to start on I9 or I18, the whole section is one tail decoded from
        // key 0, skipping 4.
        QTest::newRow("open, but no copy may start on an open group")
            << Open << qint64(4) << qint64(20) << false << true
            << "4-20 n16 | tail 4-20 from 0-end skip 4 count 16";
        QTest::newRow("open, the last frame")
            << Open << qint64(21) << qint64(22) << true << true
            << "21-end n1 | tail 21-end from 18-end skip 3 count -1";
        QTest::newRow("one key frame") << "I0 P1 P2 P3 P4" << qint64(2) << qint64(4) << true << true
                                       << "2-4 n2 | tail 2-4 from 0-end skip 2 count 2";
        // P5 is stored before any key frame, so it cannot be decoded and the section starts at 6.
        QTest::newRow("frames stored before the first key frame are left out")
            << "P5 I6 P7 P8" << qint64(5) << qint64(7) << true << true
            << "6-7 n1 | tail 6-7 from 6-end skip 0 count 1";
        QTest::newRow("no key frame")
            << "P0 P1 P2" << qint64(0) << qint64(2) << true << true << "none";
        // Without rebuilding, the marks move to key frames and carry the reason. For example, 2–10
        // becomes 0–8, 5–7 becomes 4–4 and 13–14 becomes 12-end.
        QTest::newRow("not rebuilt, marks inside groups")
            << Closed << qint64(2) << qint64(10) << true << false << "keys 0-8: no encoder";
        QTest::newRow("not rebuilt, marks on key frames")
            << Closed << qint64(4) << qint64(12) << true << false << "keys 4-12: no encoder";
        QTest::newRow("not rebuilt, both marks inside one group")
            << Closed << qint64(5) << qint64(7) << true << false << "keys 4-4: no encoder";
        QTest::newRow("not rebuilt, the last frame")
            << Closed << qint64(13) << qint64(14) << true << false << "keys 12-end: no encoder";
        // A section after the last frame gives no plan even in key-frame mode.
        QTest::newRow("not rebuilt, no frame")
            << Closed << qint64(20) << qint64(24) << true << false << "none";
    }
    void plan()
    {
        QFETCH(QString, layout);
        QFETCH(qint64, markIn);
        QFETCH(qint64, markOut);
        QFETCH(bool, openGop);
        QFETCH(bool, canRebuild);
        QFETCH(QString, expected);
        cut::PlanOptions options;
        options.openGop = openGop;
        options.canRebuild = canRebuild;
        // The reason text appears in every key-frame row's expected line.
        options.whyNot = "no encoder";
        QCOMPARE(Describe(cut::PlanCut(Layout(layout), markIn, markOut, options)), expected);
    }

    // However the marks fall, the parts of an exact plan hold the section's frames once each,
    // in showing order: the head up to the copy, the copy up to the tail.
    void partsTileTheSection_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("openGop");
        QTest::newRow("closed") << Closed << true;
        QTest::newRow("B-frames") << ClosedB << true;
        QTest::newRow("open") << Open << true;
        QTest::newRow("open, copies on closed groups only") << Open << false;
    }
    // Tries every in from 0 to the last frame and every out up to two past it. canRebuild is left
    // as PlanOptions sets it, and each pair must still plan exactly.
    void partsTileTheSection()
    {
        QFETCH(QString, layout);
        QFETCH(bool, openGop);
        const std::vector<cut::PlanFrame> frames = Layout(layout);
        // Showing ticks in these layouts run from 0 to the frame count minus 1, so last is one
        // past the last shown frame.
        const int64_t last = int64_t(frames.size());
        cut::PlanOptions options;
        options.openGop = openGop;
        for (int64_t in = 0; in < last; ++in) {
            for (int64_t out = in + 1; out <= last + 1; ++out) {
                const cut::CutPlan plan = cut::PlanCut(frames, in, out, options);
                const QString where =
                    QStringLiteral("%1-%2: %3").arg(in).arg(out).arg(Describe(plan));
                QVERIFY2(plan.mode == cut::CutPlan::Mode::Exact, qPrintable(where));
                QCOMPARE(plan.first, in);
                // An out at or past last becomes cut::End.
                QCOMPARE(plan.end, out >= last ? cut::End : out);
                // For example, in 5 and out 100 on Closed give 14 − 5 = 9 frames.
                QCOMPARE(plan.frames, std::min(out, last) - in);
                // at walks forward through showing time, part by part, and counted adds up each
                // part's frames.
                int64_t at = plan.first;
                int64_t counted = 0;
                if (plan.hasHead) {
                    // A head appears only before a copy, starts at the first frame, and skips
                    // exactly the frames between its decoding start and its own start.
                    QVERIFY2(plan.head.from == at && plan.hasCopy, qPrintable(where));
                    at = plan.head.to;
                    counted += plan.head.count;
                    QVERIFY2(plan.head.decodeFrom <= plan.head.from, qPrintable(where));
                    QCOMPARE(plan.head.skip, plan.head.from - plan.head.decodeFrom);
                }
                if (plan.hasCopy) {
                    QVERIFY2(plan.copyFrom == at, qPrintable(where));
                    at = plan.copyEnd;
                    // A copy that holds to cut::End is counted up to last.
                    counted += (at == cut::End ? last : at) - plan.copyFrom;
                }
                if (plan.hasTail) {
                    QVERIFY2(plan.tail.from == at, qPrintable(where));
                    at = plan.tail.to;
                    // A tail count of −1 means every frame from its start to the stream's end.
                    counted += plan.tail.count < 0 ? last - plan.tail.from : plan.tail.count;
                    QVERIFY2(plan.tail.decodeFrom <= plan.tail.from, qPrintable(where));
                }
                // Ending exactly at plan.end with the full frame count means the parts neither
                // leave a gap nor overlap.
                QVERIFY2(at == plan.end, qPrintable(where));
                QCOMPARE(counted, plan.frames);
            }
        }
    }
};

BRINDLE_TEST_CLASS(TestCutPlan)
#include "tst_cutplan.moc"
