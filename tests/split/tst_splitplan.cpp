// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "split/EncoderContract.h"
#include "split/SplitPlan.h"

#include <QDir>
#include <QTest>

// This declaration lets SplitRequest be stored as a QVariant and used in QTest data.
Q_DECLARE_METATYPE(SplitRequest)

namespace {

// A request that passes every check in `app`: a 60-second source, 0 to 10 s, profile "avi".
SplitRequest GoodRequest(const TempAppDir& app)
{
    // Unlike the request in the section tests, this one asks for 3 sections over 0 to 10 s, so an
    // equal split gives 10/3 s each.
    SplitRequest r;
    r.sourcePath = app.WriteFile("in/trip.avi", "video");
    r.startText = "00:00:00";
    r.endText = "00:00:10";
    r.sectionQtyText = "3";
    r.profileName = "avi";
    r.profileArgs = " -f avi";
    r.outputExt = ".avi";
    r.outputDirText = app.Path("out");
    r.sourceDurationMs = 60000;
    app.WriteFile("Profiles/avi.apf", "[Main]\nType=avi\n");
    QDir().mkpath(r.outputDirText);
    return r;
}

} // namespace

class TestSplitPlan : public QObject
{
    Q_OBJECT
private slots:
    // The number that begins each row name is the rank of the check that row trips; checkOrder
    // confirms that the earlier check wins.
    void checks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("focus");
        // The messages are compared character for character with what CheckAndPlan returns.
        const QString file = "Please specify a valid input video file.";
        const QString start = "Please varify the Start Time you selected.";
        const QString end = "Please varify the End Time you selected.";
        const QString order = "The End Time should be later than the Start Time.";
        const QString section = "Please specify a valid section quantity.";
        // The last column is the CheckFailure's focus text; the time checks give an empty one.
        QTest::newRow("1 missing source") << "source"
                                          << "/nonexistent/a.avi" << file << "Invalid File"
                                          << "edtSource";
        // A folder is not an input file, even though it exists.
        QTest::newRow("1 source is a folder") << "source"
                                              << "/" << file << "Invalid File"
                                              << "edtSource";
        QTest::newRow("2 start unreadable") << "start"
                                            << "abc" << start << "Invalid Start Time"
                                            << "";
        // The source lasts 60000 ms, so a start of exactly one minute is rejected: the start must
        // lie below the duration.
        QTest::newRow("3 start at duration") << "start"
                                             << "00:01:00" << start << "Invalid Start Time"
                                             << "";
        // A duration of 0 ms fails the start check even for a start of 0.
        QTest::newRow("3 no source loaded") << "duration"
                                            << "0" << start << "Invalid Start Time"
                                            << "";
        QTest::newRow("4 end unreadable") << "end"
                                          << "1:2" << end << "Invalid End Time"
                                          << "";
        QTest::newRow("4 end zero") << "end"
                                    << "00:00:00" << end << "Invalid End Time"
                                    << "";
        // Changing only the start to 10 s makes it equal the end, which trips the order check.
        QTest::newRow("5 end equals start") << "start"
                                            << "00:00:10" << order << "Invalid Time"
                                            << "";
        // Letters and empty text fail only because equalSections is set in checks(); in one-clip
        // mode the count text is ignored.
        QTest::newRow("6 letters") << "qty"
                                   << "abc" << section << "Invalid Section"
                                   << "edtSectionQty";
        QTest::newRow("6 empty") << "qty"
                                 << "" << section << "Invalid Section"
                                 << "edtSectionQty";
        // The profile check reports under the output path caption.
        QTest::newRow("7 no profile") << "profile"
                                      << ""
                                      << "Please select a valid output profile."
                                      << "Invalid Output Path"
                                      << "cmbProfile";
        QTest::newRow("8 missing folder") << "output"
                                          << "/nonexistent/out"
                                          << "Please specify a valid output path."
                                          << "Invalid Output Path"
                                          << "edtOutputDir";
        QTest::newRow("8 empty folder") << "output"
                                        << ""
                                        << "Please specify a valid output path."
                                        << "Invalid Output Path"
                                        << "edtOutputDir";
    }
    void checks()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(QString, focus);
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        // Equal-sections mode is switched on for every row so that the quantity check runs.
        r.equalSections = true;
        if (field == "source")
            r.sourcePath = value;
        if (field == "start")
            r.startText = value;
        if (field == "end")
            r.endText = value;
        if (field == "duration")
            r.sourceDurationMs = value.toLongLong();
        if (field == "qty")
            r.sectionQtyText = value;
        if (field == "profile")
            r.profileName = value;
        if (field == "output")
            r.outputDirText = value;
        const auto result = CheckAndPlan(r, app.Paths());
        QVERIFY(std::holds_alternative<CheckFailure>(result));
        // The whole CheckFailure is compared, with message, caption and focus in that order.
        QCOMPARE(std::get<CheckFailure>(result), (CheckFailure{message, caption, focus}));
    }

    // The checks run in their order: with everything wrong, the source is reported.
    void checkOrder()
    {
        TempAppDir app;
        // A default request is wrong in every field, and the source is the first thing reported.
        SplitRequest r;
        r.equalSections = true;
        auto result = CheckAndPlan(r, app.Paths());
        QCOMPARE(std::get<CheckFailure>(result).caption, QStringLiteral("Invalid File"));
        r = GoodRequest(app);
        r.startText = "x";
        r.endText = "x";
        // With start, end and output folder all broken, only the start is reported.
        r.outputDirText.clear();
        result = CheckAndPlan(r, app.Paths());
        QCOMPARE(std::get<CheckFailure>(result).caption, QStringLiteral("Invalid Start Time"));
    }

    void accepted_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<int>("count");
        // An end ten hours past a 60-second source is still accepted, as a single clip.
        QTest::newRow("end beyond duration") << "0:0:0"
                                             << "10:00:00" << false << "" << 1;
        QTest::newRow("one-clip ignores the count text") << "0:0:0"
                                                         << "0:0:10" << false << "abc" << 1;
        QTest::newRow("zero sections") << "0:0:0"
                                       << "0:0:10" << true << "0" << 0;
        // The quantity is not range-checked: a leading blank is allowed, and " -4" gives a count
        // of -4.
        QTest::newRow("negative sections") << "0:0:0"
                                           << "0:0:10" << true << " -4" << -4;
        // "$A" is read as hexadecimal, giving 10 sections.
        QTest::newRow("hex sections") << "0:0:0"
                                      << "0:0:10" << true << "$A" << 10;
        // A negative start passes the checks.
        QTest::newRow("negative start") << "0:0:-5"
                                        << "0:0:10" << false << "" << 1;
    }
    void accepted()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, equal);
        QFETCH(QString, qty);
        QFETCH(int, count);
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.startText = start;
        r.endText = end;
        r.equalSections = equal;
        r.sectionQtyText = qty;
        const auto result = CheckAndPlan(r, app.Paths());
        QVERIFY(std::holds_alternative<SplitPlan>(result));
        QCOMPARE(std::get<SplitPlan>(result).count, count);
    }

    void commaSeparator()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        // With a comma as the decimal separator, "2,5" reads as 2.5 s and the range length is 2.5;
        // the same time written with a point then fails.
        r.decimalSeparator = u',';
        r.endText = "0:0:2,5";
        const auto plan = std::get<SplitPlan>(CheckAndPlan(r, app.Paths()));
        QCOMPARE(plan.length, 2.5);
        r.endText = "0:0:2.5";
        QVERIFY(std::holds_alternative<CheckFailure>(CheckAndPlan(r, app.Paths())));
    }

    void equalSections()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.equalSections = true;
        const auto plan = std::get<SplitPlan>(CheckAndPlan(r, app.Paths()));
        QCOMPARE(plan.count, 3);
        const QString src = r.sourcePath;
        const QString out = app.Path("out/");
        // With 10/3 s sections over 0 to 10 s, the starts 0, 3.333… and 6.666… print with one
        // decimal.
        const QStringList starts{"0.0", "3.3", "6.7"};
        for (int i = 1; i <= 3; ++i) {
            const SectionPlan s = PlanSection(plan, i);
            QCOMPARE(s.outputPath, out + "trip_Clip" + QString::number(i) + ".avi");
            QCOMPARE(s.label, "Splitting: Section " + QString::number(i));
            // Each command starts with a blank, then -y, the quoted source, -ss start, -t length,
            // the profile arguments (which bring their own leading blank) and the quoted output
            // path.
            QCOMPARE(s.command, " -y -i \"" + src + "\" -ss " + starts[i - 1] +
                                    " -t 3.33333333333333 -f avi \"" + s.outputPath + "\"");
        }
    }

    void oneClip()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        // Only the last extension is stripped from a name with two dots, so "movie.final.avi"
        // gives "movie.final_Clip1.avi".
        r.sourcePath = app.WriteFile("in/movie.final.avi", "v");
        r.startText = "0:0:12.25";
        r.endText = "0:0:19.75";
        // An output folder given with a trailing slash still gives a path with a single separator.
        r.outputDirText = app.Path("out/");
        const auto plan = std::get<SplitPlan>(CheckAndPlan(r, app.Paths()));
        const SectionPlan s = PlanSection(plan, 1);
        QCOMPARE(s.outputPath, app.Path("out/movie.final_Clip1.avi"));
        // A single clip is labelled with the source's file name instead of "Section 1".
        QCOMPARE(s.label, QStringLiteral("Splitting: movie.final.avi"));
        QCOMPARE(s.command,
                 " -y -i \"" + r.sourcePath + "\" -ss 12.3 -t 7.5 -f avi \"" + s.outputPath + "\"");
    }

    // The lossless profile names its clips with the source's own extension.
    void losslessKeepsContainer()
    {
        TempAppDir app;
        SplitRequest r = GoodRequest(app);
        r.sourcePath = app.WriteFile("in/holiday.MOV", "v");
        // With the lossless profile the clip takes the source's extension, ".MOV" with its case
        // kept, and the requested ".mp4" is ignored.
        r.profileName = LosslessProfileName;
        r.outputExt = ".mp4";
        app.WriteFile("Profiles/Settings of the source file..apf", "[Main]\n");
        const auto plan = std::get<SplitPlan>(CheckAndPlan(r, app.Paths()));
        QCOMPARE(PlanSection(plan, 1).outputPath, app.Path("out/holiday_Clip1.MOV"));
    }

    void sectionStart_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Starts are printed with exactly one decimal, rounded half away from zero.
        QTest::newRow("zero") << 0.0 << "0.0";
        // The double nearest 0.15 lies just below it, yet the result is "0.2", as the number was
        // written.
        QTest::newRow("0.15 as read") << 0.15 << "0.2";
        QTest::newRow("12.25 as read") << 12.25 << "12.3";
        QTest::newRow("third") << 10.0 / 3 << "3.3";
        QTest::newRow("two thirds") << 20.0 / 3 << "6.7";
        // Rounding can carry into the whole part: 9.96 gives "10.0".
        QTest::newRow("carry") << 9.96 << "10.0";
        QTest::newRow("small half") << 0.05 << "0.1";
        QTest::newRow("below half") << 0.04 << "0.0";
        QTest::newRow("negative") << -5.0 << "-5.0";
        QTest::newRow("negative half away") << -0.25 << "-0.3";
        // A negative value that rounds to zero prints as "0.0", with no minus sign.
        QTest::newRow("negative zero") << -0.04 << "0.0";
        // Large starts keep all their whole digits and never switch to an exponent.
        QTest::newRow("large") << 123456789.96 << "123456790.0";
    }
    void sectionStart()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatSectionStart(value), text);
    }

    void sectionDuration_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Lengths are printed with at most 15 significant digits, with trailing zeros and a bare
        // point dropped.
        QTest::newRow("third") << 10.0 / 3 << "3.33333333333333";
        QTest::newRow("whole") << 60.0 << "60";
        QTest::newRow("half") << 7.5 << "7.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("two thirds") << 2.0 / 3 << "0.666666666666667";
        QTest::newRow("small plain") << 0.0001 << "0.0001";
        // Down to 0.00001 the number is written out in full; 1.5e-6 switches to a capital E with
        // no padded exponent.
        QTest::newRow("smallest plain") << 0.00001 << "0.00001";
        QTest::newRow("tiny") << 1.5e-6 << "1.5E-6";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        // Sixteen whole digits no longer fit in 15 significant digits, so the value is written
        // with an exponent.
        QTest::newRow("16 digits") << 1234567890123456.0 << "1.23456789012346E15";
        // 1000000000000005 is exact in a double, so its 16th digit is an exact tie, which rounds
        // away from zero to ...01E15.
        QTest::newRow("exact tie away from zero") << 1000000000000005.0 << "1.00000000000001E15";
    }
    void sectionDuration()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatSectionDuration(value), text);
    }

    void splitCommandLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("empty") << "" << QStringList{};
        // Blanks and tabs separate arguments, and runs of them give no empty arguments.
        QTest::newRow("blanks") << "  -f  avi\t-y " << QStringList{"-f", "avi", "-y"};
        QTest::newRow("quotes group")
            << "-vf \"scale=640:480, fps=25\"" << QStringList{"-vf", "scale=640:480, fps=25"};
        // Quotes group text wherever they stand and are themselves removed, so a"b c"d is the
        // single argument ab cd.
        QTest::newRow("quotes inside a word") << "a\"b c\"d" << QStringList{"ab cd"};
        // A pair of empty quotes yields one empty argument.
        QTest::newRow("empty quotes") << "-metadata \"\"" << QStringList{"-metadata", ""};
        QTest::newRow("escaped quote") << "a\\\"b" << QStringList{"a\"b"};
        // Backslashes that come before no quote stay as they are.
        QTest::newRow("literal backslashes") << "a\\\\b\\c" << QStringList{"a\\\\b\\c"};
        // An even run of backslashes before a quote halves (two give one), and the quote still
        // opens or closes a group.
        QTest::newRow("even backslashes before quote") << "\"a\\\\\" b" << QStringList{"a\\", "b"};
        // An odd run before a quote halves rounding down and keeps the quote as a character: three
        // backslashes give one backslash and a quote.
        QTest::newRow("odd backslashes before quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
        // Inside quotes, a doubled quote yields one quote character.
        QTest::newRow("doubled quote inside quotes") << "\"a\"\"b\" c" << QStringList{"a\"b", "c"};
        // A quote left open runs to the end of the text.
        QTest::newRow("unclosed quote") << "\"a b" << QStringList{"a b"};
        QTest::newRow("option without value") << " -an " << QStringList{"-an"};
    }
    void splitCommandLine()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QCOMPARE(SplitCommandLine(text), args);
    }

    // For paths without a double quote the shown text and the started argument list agree.
    void commandMatchesArguments_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("args");
        QTest::newRow("plain") << "/v/trip.avi"
                               << " -f avi";
        QTest::newRow("blanks in path") << "/my videos/a b.mp4"
                                        << " -c:v libx264 -crf 23";
        // Characters a shell would treat specially stay inside the one source argument.
        QTest::newRow("odd characters") << "/v/it's $HOME & ; `x`.mov"
                                        << " -an ";
        QTest::newRow("no profile args") << "/v/a.avi"
                                         << "";
        QTest::newRow("quoted filter") << "/v/a.avi"
                                       << " -vf \"scale=320:240\"";
    }
    void commandMatchesArguments()
    {
        QFETCH(QString, source);
        QFETCH(QString, args);
        const EncoderCommandInput in{source, 1.25, 3.5, args, "/out dir/a_Clip1.avi"};
        const QStringList list = BuildEncoderArguments(in);
        // Splitting the shown command text must give back exactly the argument list that is
        // started.
        QCOMPARE(SplitCommandLine(BuildEncoderCommand(in)), list);
        QCOMPARE(list.first(3), (QStringList{"-y", "-i", source}));
        QCOMPARE(list.last(), in.outputPath);
    }

    void pathWithQuoteStaysOneArgument()
    {
        // With no profile arguments the list is -y, -i, source, -ss, start, -t, length, output: 8
        // entries, so the source is at index 2 and the output at index 7.
        const EncoderCommandInput in{"/v/say \"hi\".avi", 0, 1, "", "/o/say \"hi\"_Clip1.avi"};
        const QStringList list = BuildEncoderArguments(in);
        QCOMPARE(list.size(), 8);
        QCOMPARE(list[2], in.sourcePath);
        QCOMPARE(list[7], in.outputPath);
    }
};

BRINDLE_TEST_CLASS(TestSplitPlan)
#include "tst_splitplan.moc"
