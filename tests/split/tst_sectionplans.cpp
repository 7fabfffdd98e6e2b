// SPDX-License-Identifier: GPL-3.0-or-later
// Sections by length and by chapter: the plans, and the checks and command lines built on them.
#include "TestSupport.h"
#include "split/EncoderContract.h"
#include "split/SplitPlan.h"

#include <QDir>
#include <QTest>

using Ranges = QList<SectionRange>;
using Chapters = QList<Chapter>;
// These declarations let the QTest columns below hold lists of SectionRange and of Chapter;
// QTest::addColumn and QFETCH need them.
Q_DECLARE_METATYPE(Ranges)
Q_DECLARE_METATYPE(Chapters)

namespace {

// Prints each range as "(start duration title)" with 17 significant digits, so two doubles that
// differ only in their last bits still print differently in a failure message.
QString Show(const Ranges& ranges)
{
    QStringList parts;
    for (const SectionRange& r : ranges) {
        parts << QStringLiteral("(%1 %2 %3)")
                     .arg(r.start, 0, 'g', 17)
                     .arg(r.duration, 0, 'g', 17)
                     .arg(r.title);
    }
    return parts.join(u' ');
}

// Lists match only with equal sizes, equal titles, and each start and duration within 1e-9; the
// tolerance lets a computed 0.1 + 0.1 match the literal 0.2 in the data.
bool Near(const Ranges& a, const Ranges& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (qAbs(a[i].start - b[i].start) > 1e-9 || qAbs(a[i].duration - b[i].duration) > 1e-9 ||
            a[i].title != b[i].title) {
            return false;
        }
    }
    return true;
}

// A request that passes every check in `app`: a 60-second source, 0 to 9 s, profile "avi".
SplitRequest GoodRequest(const TempAppDir& app)
{
    // The mode fields (everyText, byChapters, equalSections) keep their defaults; each test sets
    // the one it checks.
    SplitRequest r;
    r.sourcePath = app.WriteFile("in/talk.avi", "video");
    r.startText = "00:00:00";
    r.endText = "00:00:09";
    r.profileName = "avi";
    r.profileArgs = " -f avi";
    r.outputExt = ".avi";
    r.outputDirText = app.Path("out");
    r.sourceDurationMs = 60000;
    // The profile file must exist under the app's Profiles folder for the profile check to pass.
    app.WriteFile("Profiles/avi.apf", "[Main]\nType=avi\n");
    // The output folder is created here because a missing output folder fails the checks.
    QDir().mkpath(r.outputDirText);
    return r;
}

// Each chapter is start, end, title: the second value is the chapter's end, not its length, so
// {20, 30, "End"} gives a section of 10 s.
const Chapters ThreeChapters{{0, 10, "Opening"}, {10, 20, "Middle"}, {20, 30, "End"}};

} // namespace

class TestSectionPlans : public QObject
{
    Q_OBJECT
private slots:
    void every_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("every");
        QTest::addColumn<Ranges>("sections");
        QTest::newRow("divides the range")
            << 0.0 << 10.0 << 2.5
            << Ranges{{0, 2.5, ""}, {2.5, 2.5, ""}, {5, 2.5, ""}, {7.5, 2.5, ""}};
        // Three-second steps from 1 give starts 1, 4 and 7, and the last section keeps only the 1
        // s left before 8.
        QTest::newRow("does not divide it: the last is shorter")
            << 1.0 << 8.0 << 3.0 << Ranges{{1, 3, ""}, {4, 3, ""}, {7, 1, ""}};
        QTest::newRow("longer than the range") << 5.0 << 9.0 << 600.0 << Ranges{{5, 4, ""}};
        QTest::newRow("as long as the range") << 5.0 << 9.0 << 4.0 << Ranges{{5, 4, ""}};
        // In doubles, 0.3 / 0.1 comes out just below 3, yet exactly three sections of 0.1 are
        // expected.
        QTest::newRow("tenths that do not add up exactly")
            << 0.0 << 0.3 << 0.1 << Ranges{{0, 0.1, ""}, {0.1, 0.1, ""}, {0.2, 0.1, ""}};
        // The 0.0000004 s left after three whole seconds is too short for a section of its own, so
        // the third section grows to 1.0000004 s.
        QTest::newRow("a rest below a microsecond joins the last")
            << 0.0 << 3.0000004 << 1.0 << Ranges{{0, 1, ""}, {1, 1, ""}, {2, 1.0000004, ""}};
        QTest::newRow("a rest of a millisecond is a section")
            << 0.0 << 2.001 << 1.0 << Ranges{{0, 1, ""}, {1, 1, ""}, {2, 0.001, ""}};
        // An empty range and a zero length both give a count of 0 and no sections.
        QTest::newRow("empty range") << 4.0 << 4.0 << 1.0 << Ranges{};
        QTest::newRow("no length") << 0.0 << 4.0 << 0.0 << Ranges{};
    }
    void every()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, every);
        QFETCH(Ranges, sections);
        // Sections are numbered from 1, so the loop asks EverySection for indexes 1 through the
        // count.
        const qint64 n = EveryCount(start, end, every);
        Ranges got;
        for (qint64 i = 1; i <= n; ++i) {
            got << EverySection(start, end, every, i);
        }
        QVERIFY2(Near(got, sections), qPrintable(Show(got) + " / " + Show(sections)));
    }

    // Far beyond what a section index can count, without working through the sections.
    void everyCountHasNoLimit()
    {
        // 1e7 s in steps of 1e-3 s gives 1e10 sections, beyond the largest 32-bit value, so the
        // count is a qint64, and the last section is asked for by its index alone.
        QCOMPARE(EveryCount(0, 1e7, 1e-3), qint64(10000000000));
        const SectionRange last = EverySection(0, 1e7, 1e-3, 10000000000);
        // The last section must end at the range's end and keep the full step as its length,
        // within 1e-6 s.
        QVERIFY(qAbs(last.start + last.duration - 1e7) < 1e-6);
        QVERIFY(qAbs(last.duration - 1e-3) < 1e-6);
    }

    void chapters_data()
    {
        QTest::addColumn<Chapters>("chapters");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<Ranges>("sections");
        QTest::newRow("the whole source")
            << ThreeChapters << 0.0 << 30.0
            << Ranges{{0, 10, "Opening"}, {10, 10, "Middle"}, {20, 10, "End"}};
        // Chapters are cut to the range: Opening keeps 5 to 10 and End keeps 20 to 25, while
        // Middle stays whole.
        QTest::newRow("range across three, cut to it")
            << ThreeChapters << 5.0 << 25.0
            << Ranges{{5, 5, "Opening"}, {10, 10, "Middle"}, {20, 5, "End"}};
        QTest::newRow("range inside one chapter")
            << ThreeChapters << 12.0 << 14.5 << Ranges{{12, 2.5, "Middle"}};
        // Chapters that only touch the range at 10 s and 20 s give no sections of zero length.
        QTest::newRow("range on one chapter's bounds: the neighbours only touch it")
            << ThreeChapters << 10.0 << 20.0 << Ranges{{10, 10, "Middle"}};
        QTest::newRow("chapters before the range") << ThreeChapters << 30.0 << 40.0 << Ranges{};
        // A chapter that starts where the range ends adds nothing.
        QTest::newRow("chapters after the range")
            << Chapters{{5, 10, "Late"}} << 0.0 << 5.0 << Ranges{};
        // The time between 2 s and 4 s belongs to no chapter, so no section covers it.
        QTest::newRow("a gap between chapters is left out")
            << Chapters{{0, 2, "A"}, {4, 6, "B"}} << 0.0 << 6.0 << Ranges{{0, 2, "A"}, {4, 2, "B"}};
        QTest::newRow("no chapters") << Chapters{} << 0.0 << 30.0 << Ranges{};
    }
    void chapters()
    {
        QFETCH(Chapters, chapters);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(Ranges, sections);
        const Ranges got = ChapterSections(chapters, start, end);
        QVERIFY2(Near(got, sections), qPrintable(Show(got) + " / " + Show(sections)));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("every");
        QTest::addColumn<bool>("byChapters");
        QTest::addColumn<Chapters>("chapters");
        QTest::addColumn<QString>("message");
        QTest::newRow("length not a time")
            << "abc" << false << Chapters{} << "Please specify a valid section length.";
        QTest::newRow("length zero")
            << "0:0:0" << false << Chapters{} << "Please specify a valid section length.";
        QTest::newRow("length negative")
            << "-1:00:00" << false << Chapters{} << "Please specify a valid section length.";
        // The range is 0 to 9 s, so a length of one nanosecond gives 9e9 sections; the plan
        // refuses that many, though EveryCount itself has no such limit.
        QTest::newRow("more sections than can be counted")
            << "0:0:0.000000001" << false << Chapters{}
            << "The section length is too short: it gives more than 2147483647 sections.";
        // In chapter mode the empty length text does not fail first; the missing chapters are
        // reported.
        QTest::newRow("no chapters") << "" << true << Chapters{} << "The source has no chapters.";
        // The only chapter starts at 20 s, after the 0 to 9 s range of GoodRequest.
        QTest::newRow("no chapter in the range")
            << "" << true << Chapters{{20, 30, "Late"}}
            << "No chapter of the source lies in the marked range.";
    }
    void checks()
    {
        QFETCH(QString, every);
        QFETCH(bool, byChapters);
        QFETCH(Chapters, chapters);
        QFETCH(QString, message);
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.everyText = every;
        r.byChapters = byChapters;
        r.chapters = chapters;
        // CheckAndPlan returns a variant holding either a CheckFailure or a SplitPlan.
        const auto checked = CheckAndPlan(r, app.Paths());
        QVERIFY(std::holds_alternative<CheckFailure>(checked));
        QCOMPARE(std::get<CheckFailure>(checked).message, message);
        QCOMPARE(std::get<CheckFailure>(checked).caption, QStringLiteral("Invalid Section"));
    }

    // The times are checked first, as in the other modes.
    void timesCheckedBeforeTheSections()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.byChapters = true;
        // Chapter mode has no chapters here, yet the broken end time is what gets reported.
        r.endText = "nonsense";
        const auto checked = CheckAndPlan(r, app.Paths());
        QCOMPARE(std::get<CheckFailure>(checked).caption, QStringLiteral("Invalid End Time"));
    }

    // A length that divides the range into three gives the front end the very command lines
    // that three equal sections give it.
    void everyBuildsCommandsAsEqualSections()
    {
        TempAppDir app;
        SplitRequest equal = GoodRequest(app);
        equal.equalSections = true;
        equal.sectionQtyText = "3";
        SplitRequest every = GoodRequest(app);
        // Three-second steps over 0 to 9 s give the same three sections as an equal split into
        // three.
        every.everyText = "0:0:3";
        const auto a = std::get<SplitPlan>(CheckAndPlan(equal, app.Paths()));
        const auto b = std::get<SplitPlan>(CheckAndPlan(every, app.Paths()));
        QCOMPARE(b.count, 3);
        QVERIFY(b.equalSections); // a kept clip skips its section
        for (qint32 i = 1; i <= 3; ++i) {
            // Section indexes start at 1 for PlanSection.
            const SectionPlan x = PlanSection(a, i);
            const SectionPlan y = PlanSection(b, i);
            QCOMPARE(y.command, x.command);
            QCOMPARE(y.outputPath, x.outputPath);
            QCOMPARE(y.label, x.label);
        }
    }

    void chapterSectionsAndTheirCommands()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.startText = "0:0:5";
        r.endText = "0:0:25";
        r.byChapters = true;
        r.chapters = ThreeChapters;
        // The range 5 to 25 s cuts ThreeChapters into sections of 5, 10 and 5 s starting at 5, 10
        // and 20.
        const auto plan = std::get<SplitPlan>(CheckAndPlan(r, app.Paths()));
        QCOMPARE(plan.count, 3);
        const QStringList titles{"Opening", "Middle", "End"};
        const QList<double> starts{5, 10, 20};
        const QList<double> durations{5, 10, 5};
        for (qint32 i = 1; i <= 3; ++i) {
            const SectionPlan s = PlanSection(plan, i);
            QCOMPARE(s.title, titles[i - 1]);
            // Clip names are the source's base name, "_Clip", the 1-based index, then the output
            // extension.
            QCOMPARE(s.outputPath, app.Path("out/talk_Clip" + QString::number(i) + ".avi"));
            QCOMPARE(s.label, "Splitting: Section " + QString::number(i));
            // Each command must be exactly what BuildEncoderCommand gives for that chapter's start
            // and length, the profile arguments and the output path.
            QCOMPARE(s.command, BuildEncoderCommand({r.sourcePath, starts[i - 1], durations[i - 1],
                                                     r.profileArgs, s.outputPath}));
        }
    }
};

BRINDLE_TEST_CLASS(TestSectionPlans)
#include "tst_sectionplans.moc"
