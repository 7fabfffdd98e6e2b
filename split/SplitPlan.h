// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A split job's request, its eight checks and the plan of its sections, as plain values.

#include "base/AppPaths.h"

#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// The profile for which clips keep the source's container: its encoder arguments copy the
// streams, and the clips take the source's own extension.
inline constexpr const char* LosslessProfileName = "Settings of the source file.";

// A chapter of the source, in seconds from its beginning.
struct Chapter
{
    double start = 0.0;
    double end = 0.0;
    QString title;

    bool operator==(const Chapter&) const = default;
};

// One section of a plan that is not worked out from a count.
struct SectionRange
{
    double start = 0.0;
    double duration = 0.0;
    QString title; // the chapter's, when the section is one

    bool operator==(const SectionRange&) const = default;
};

struct SplitRequest
{
    QString sourcePath;            // edtSource, as typed
    QString startText;             // edtStart
    QString endText;               // edtEnd
    bool equalSections = false;    // rdbEqual checked (else rdbStartEnd)
    QString sectionQtyText;        // edtSectionQty
    QString profileName;           // cmbProfile text
    QString profileArgs;           // built from the profile before the checks
    QString outputExt;             // "." + Type of the profile last loaded
    QString outputDirText;         // edtOutputDir
    bool overwrite = false;        // chkOverwrite
    qint64 sourceDurationMs = 0;   // 0 when no source is loaded
    QChar decimalSeparator = u'.'; // the user's, for the typed times
    // Instead of one clip or equal sections: sections of this length (a typed time), the last
    // one shorter; empty when not asked for.
    QString everyText;
    // Instead: one section per chapter that overlaps the marked range, cut to it.
    bool byChapters = false;
    QList<Chapter> chapters; // the source's, in order
};

// The first check that failed: the message box's text and caption, and the object name of the
// control that gets the focus (empty: none).
struct CheckFailure
{
    QString message;
    QString caption;
    QString focus;

    bool operator==(const CheckFailure&) const = default;
};

struct SplitPlan
{
    QString sourcePath;
    QString sourceFileName;
    QString outputDir; // with its trailing "/"
    QString clipExt;   // the extension the clips are named with
    QString profileArgs;
    bool equalSections = false;
    bool overwrite = false;
    qint32 count = 1; // N; 0 or less runs no section
    double start = 0.0;
    double length = 0.0;
    double every = 0.0;         // above 0: sections of this length, the last one shorter
    QList<SectionRange> ranges; // when not empty: these sections, count of them
};

struct SectionPlan
{
    qint32 index = 1; // 1-based
    double start = 0.0;
    double duration = 0.0;
    QString outputPath;
    QString label;   // labProcessing's caption
    QString command; // EncoderCommand
    QString title;   // the chapter's title, for a section that is a chapter
};

// Runs the eight checks in their order; the first failure is returned, otherwise the plan.
std::variant<CheckFailure, SplitPlan> CheckAndPlan(const SplitRequest& request,
                                                   const AppPaths& paths);

// Section i (1-based, 1 <= i <= plan.count). Computed on demand: a count has no upper limit.
SectionPlan PlanSection(const SplitPlan& plan, qint32 i);

// Sections of `every` seconds from start to end, the last one shorter (a rest shorter than a
// microsecond goes to the one before): how many. 0 when the range is empty or every is not above
// 0; no upper limit.
qint64 EveryCount(double start, double end, double every);

// Section i (1-based, 1 <= i <= EveryCount) of those: its start and duration.
SectionRange EverySection(double start, double end, double every, qint64 i);

// One section per chapter that overlaps the range from start to end, cut to it, in the
// chapters' order; empty when none does.
QList<SectionRange> ChapterSections(const QList<Chapter>& chapters, double start, double end);
