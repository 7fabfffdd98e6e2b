// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include "CliReport.h"
#include "base/ProgramInfo.h"
#include "settings/Preferences.h"

#include <QCommandLineParser>
#include <cstdio>

// Builds the parser, then either returns an exit code (help, version or a parse error) or fills
// options and returns std::nullopt so the caller goes on; options are written only on that last
// path.
std::optional<int> ParseCommandLine(const QStringList& arguments, const AppPaths& paths,
                                    CliOptions& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cuts the marked range of a video out as one clip, into N equal sections, "
                       "into sections of a length or into its chapters, with the profiles and "
                       "preferences of %1. Several sources are split one after the other with "
                       "the same settings.")
            .arg(QString::fromLatin1(ProgramInfo::ProductName)));
    parser.addHelpOption();
    parser.addVersionOption();
    // With a default value, parser.value(start) gives "00:00:00" when -s is not typed, so
    // options.start is filled either way.
    const QCommandLineOption start({"s", "start"},
                                   "Start of the marked range (default 00:00:00); see TIME below.",
                                   "TIME", "00:00:00");
    // No default here: value(end) is empty when -e is absent, and endGiven tells that apart from a
    // typed empty value.
    const QCommandLineOption end(
        {"e", "end"}, "End of the marked range (default: the source's duration).", "TIME");
    const QCommandLineOption sections({"n", "sections"}, "N equal sections (default: one clip).",
                                      "N");
    // Long name only, with no short letter.
    const QCommandLineOption every(
        "every", "Sections of this length from start to end, the last one shorter; see TIME.",
        "DURATION");
    const QCommandLineOption chapters(
        "chapters", "One clip per chapter of the source that overlaps the marked range, cut to "
                    "it; the chapter's title is shown beside its clip on stderr.");
    const QCommandLineOption profile(
        {"p", "profile"}, "Profile display name (default: the one Preferences.ini selects).",
        "NAME");
    const QCommandLineOption output(
        {"o", "output"},
        "Output folder (default: \"Output Dir\" when \"Aptotic\" is on, else the source's folder; "
        "the current folder when the program folder has no Preferences.ini).",
        "DIR");
    // Both overwrite switches may be given together; which one wins is settled where the request
    // is built.
    const QCommandLineOption overwrite("overwrite", "Replace existing clips without asking.");
    const QCommandLineOption noOverwrite("no-overwrite", "Answer No to every overwrite question.");
    const QCommandLineOption set(
        "set",
        "Set the shown text of the profile row NAME before the arguments are built (repeatable).",
        "NAME=TEXT");
    const QCommandLineOption dryRun(
        "dry-run", "Check and plan, then print the command line of the encoder front end "
                   "(wmaspi.dll, which runs FFmpeg) for each section that would be written; "
                   "existing clips are settled as a run would settle them, a question counting "
                   "as No. Runs nothing and asks nothing.");
    const QCommandLineOption listProfiles("list-profiles",
                                          "Print the profile names in list order.");
    const QCommandLineOption quiet({"q", "quiet"}, "No progress display.");
    // Only the options added here are recognised; the option objects stay in scope so their values
    // can be read after parsing.
    parser.addOptions({start, end, sections, every, chapters, profile, output, overwrite,
                       noOverwrite, set, dryRun, listProfiles, quiet});
    parser.addPositionalArgument("SOURCE", "The video to split; several may follow.",
                                 "SOURCE [SOURCE...]");
    // parse() instead of process(), so an error returns the usage code (2) here instead of exiting
    // the process.
    if (!parser.parse(arguments)) {
        Say(parser.errorText());
        return Usage;
    }
    // Help is checked before version, so when both are given only the help is printed; the
    // epilogue follows the option list on stdout, and the exit code is 0.
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::fputs(HelpEpilogue(), stdout);
        return Ok;
    }
    if (parser.isSet("version")) {
        std::printf("%s %s\n", ProgramInfo::ProductName, qPrintable(ReadVersionText(paths)));
        return Ok;
    }
    // From here every option is copied without checks; values such as the section count and times
    // stay as typed for later checks.
    options.start = parser.value(start);
    options.endGiven = parser.isSet(end);
    options.end = parser.value(end);
    options.sectionsGiven = parser.isSet(sections);
    options.sections = parser.value(sections);
    options.everyGiven = parser.isSet(every);
    options.every = parser.value(every);
    options.chapters = parser.isSet(chapters);
    options.profileGiven = parser.isSet(profile);
    options.profile = parser.value(profile);
    options.outputGiven = parser.isSet(output);
    options.output = parser.value(output);
    options.overwrite = parser.isSet(overwrite);
    options.noOverwrite = parser.isSet(noOverwrite);
    // values() keeps every --set, in the order typed.
    options.sets = parser.values(set);
    options.dryRun = parser.isSet(dryRun);
    options.listProfiles = parser.isSet(listProfiles);
    options.quiet = parser.isSet(quiet);
    // May be empty; the list of sources is not checked here.
    options.sources = parser.positionalArguments();
    return std::nullopt;
}
