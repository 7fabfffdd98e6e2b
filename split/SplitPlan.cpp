// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitPlan.h"

#include "EncoderContract.h"
#include "base/TimeCodes.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

CheckFailure Fail(const char* message, const char* caption, const char* focus = "")
{
    return {QString::fromLatin1(message), QString::fromLatin1(caption), QString::fromLatin1(focus)};
}

// A rest of the range shorter than this is no section of its own.
constexpr double ShortestRest = 1e-6;

} // namespace

qint64 EveryCount(double start, double end, double every)
{
    const double length = end - start;
    // The tests are written as negations so that NaN values also give 0 sections.
    if (!(every > 0) || !(length > 0) || !std::isfinite(length) || !std::isfinite(every)) {
        return 0;
    }
    // The range is shortened by ShortestRest before dividing, so 10.0000005 in sections of 5 gives
    // ceil(1.9999999) = 2 sections rather than a third of half a microsecond. For comparison, 10
    // in sections of 3 gives 4.
    const double n = std::ceil((length - ShortestRest) / every);
    // A range shorter than ShortestRest gives n of 0 or less, but still counts as one section.
    if (!(n >= 1.0)) {
        return 1;
    }
    // Counts at or past the largest qint64 are held there rather than overflowing the conversion.
    if (n >= double(std::numeric_limits<qint64>::max())) {
        return std::numeric_limits<qint64>::max();
    }
    return qint64(n);
}

SectionRange EverySection(double start, double end, double every, qint64 i)
{
    SectionRange r;
    // Each start from its index, so that no error adds up over many sections.
    r.start = start + double(i - 1) * every;
    // The last section takes whatever is left: start 0, end 10 and every 3 give section 4 at 9,
    // lasting 1.
    r.duration = i >= EveryCount(start, end, every) ? end - r.start : every;
    return r;
}

QList<SectionRange> ChapterSections(const QList<Chapter>& chapters, double start, double end)
{
    QList<SectionRange> sections;
    for (const Chapter& c : chapters) {
        const double from = std::max(c.start, start);
        const double to = std::min(c.end, end);
        // Each chapter is cut to the range and kept, in order, only if at least ShortestRest of it
        // remains. For example, chapter 0-60 in range 30-45 gives a section at 30 lasting 15.
        if (to - from >= ShortestRest) {
            sections.append({from, to - from, c.title});
        }
    }
    return sections;
}

std::variant<CheckFailure, SplitPlan> CheckAndPlan(const SplitRequest& request,
                                                   const AppPaths& paths)
{
    if (!IsSourceValid(request.sourcePath)) {
        return Fail("Please specify a valid input video file.", "Invalid File", "edtSource");
    }
    const double start = ParseTime(request.startText, request.decimalSeparator);
    if (start == -1.0) {
        return Fail("Please varify the Start Time you selected.", "Invalid Start Time");
    }
    // The start must lie before the source's end, so a 90000 ms source rejects a start of 90 s;
    // the end time is not checked against the source.
    if (!(double(request.sourceDurationMs) / 1000.0 > start)) {
        return Fail("Please varify the Start Time you selected.", "Invalid Start Time");
    }
    const double end = ParseTime(request.endText, request.decimalSeparator);
    if (end == -1.0 || !(end > 0)) {
        return Fail("Please varify the End Time you selected.", "Invalid End Time");
    }
    const double length = end - start;
    if (!(length > 0)) {
        return Fail("The End Time should be later than the Start Time.", "Invalid Time");
    }
    qint32 count = 1;
    double every = 0.0;
    QList<SectionRange> ranges;
    // A non-empty section length takes precedence over chapters and over equal sections.
    if (!request.everyText.isEmpty()) {
        every = ParseTime(request.everyText, request.decimalSeparator);
        if (every == -1.0 || !(every > 0)) {
            return Fail("Please specify a valid section length.", "Invalid Section");
        }
        const qint64 n = EveryCount(start, end, every);
        // Counts beyond qint32 are refused because plan.count and the section indices are qint32.
        if (n > std::numeric_limits<qint32>::max()) {
            return Fail("The section length is too short: it gives more than 2147483647 "
                        "sections.",
                        "Invalid Section");
        }
        count = qint32(n);
    } else if (request.byChapters) {
        if (request.chapters.isEmpty()) {
            return Fail("The source has no chapters.", "Invalid Section");
        }
        ranges = ChapterSections(request.chapters, start, end);
        if (ranges.isEmpty()) {
            return Fail("No chapter of the source lies in the marked range.", "Invalid Section");
        }
        count = qint32(ranges.size());
    } else if (request.equalSections) {
        const auto n = ReadInteger(request.sectionQtyText);
        if (!n) {
            return Fail("Please specify a valid section quantity.", "Invalid Section",
                        "edtSectionQty");
        }
        count = *n;
    }
    // The profile and output folder are checked only after the times and sections, so time errors
    // are reported first.
    if (!QFileInfo(paths.ProfilePath(request.profileName)).isFile()) {
        return Fail("Please select a valid output profile.", "Invalid Output Path", "cmbProfile");
    }
    if (request.outputDirText.isEmpty() || !QFileInfo(request.outputDirText).isDir()) {
        return Fail("Please specify a valid output path.", "Invalid Output Path", "edtOutputDir");
    }

    SplitPlan plan;
    plan.sourcePath = request.sourcePath;
    plan.sourceFileName = FileNameOf(request.sourcePath);
    plan.outputDir = WithTrailingBackslash(request.outputDirText);
    plan.clipExt = request.outputExt;
    if (request.profileName == QLatin1String(LosslessProfileName)) {
        // A lossless clip keeps the source's container, so it keeps its extension too.
        const QString sourceExt = ExtensionOf(plan.sourceFileName);
        if (!sourceExt.isEmpty()) {
            plan.clipExt = sourceExt;
        }
    }
    plan.profileArgs = request.profileArgs;
    // Sections by length or by chapter are settled as equal sections are: a clip that is kept
    // skips its section.
    plan.equalSections = request.equalSections || every > 0 || !ranges.isEmpty();
    plan.overwrite = request.overwrite;
    plan.count = count;
    plan.start = start;
    plan.length = length;
    plan.every = every;
    plan.ranges = ranges;
    return plan;
}

SectionPlan PlanSection(const SplitPlan& plan, qint32 i)
{
    SectionPlan s;
    s.index = i;
    // The name is outputDir, then the source name without its extension, then "_Clip", the index
    // and clipExt; section 3 of movie.mkv gives movie_Clip3 plus the extension.
    s.outputPath = plan.outputDir + NameWithoutExt(plan.sourceFileName) + QStringLiteral("_Clip") +
                   QString::number(i) + plan.clipExt;
    // Chapters come first, then section length, then equal parts, and otherwise one clip of the
    // whole range.
    if (!plan.ranges.isEmpty()) {
        // Indices are 1-based, so section i uses ranges[i - 1].
        const SectionRange& r = plan.ranges[i - 1];
        s.start = r.start;
        s.duration = r.duration;
        s.title = r.title;
        s.label = QStringLiteral("Splitting: Section ") + QString::number(i);
    } else if (plan.every > 0) {
        const SectionRange r = EverySection(plan.start, plan.start + plan.length, plan.every, i);
        s.start = r.start;
        s.duration = r.duration;
        s.label = QStringLiteral("Splitting: Section ") + QString::number(i);
    } else if (plan.equalSections) {
        // For equal parts, a length of 10 in 4 sections gives 2.5 each, and section 3 starts 5
        // after plan.start.
        s.duration = plan.length / plan.count;
        s.start = (i - 1) * s.duration + plan.start;
        s.label = QStringLiteral("Splitting: Section ") + QString::number(i);
    } else {
        s.duration = plan.length;
        s.start = plan.start;
        s.label = QStringLiteral("Splitting: ") + plan.sourceFileName;
    }
    // The command is built from the same five values RunSection passes to BuildEncoderArguments,
    // so the shown command describes the actual run.
    s.command =
        BuildEncoderCommand({plan.sourcePath, s.start, s.duration, plan.profileArgs, s.outputPath});
    return s;
}
