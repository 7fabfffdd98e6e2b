// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The split request brindle-split builds from its options, the preferences and the profile.

#include "CliOptions.h"
#include "base/AppPaths.h"
#include "split/SplitPlan.h"

#include <QChar>
#include <QString>
#include <optional>

// Times are taken in the program's own form ("h:m:s", seconds with the user's decimal
// separator) and as FFmpeg takes them, always with a full stop: "90", "90.5", "1:30",
// "00:01:30.5". The second form is rewritten into the first; anything else is passed on as it
// is, for the job's checks to refuse.
QString ProgramTime(const QString& text, QChar decimalSeparator);

// The request for source, everything but the source's duration and the end mark, which come
// once the source is loaded. Returns the exit code when it cannot be built (said on stderr).
std::optional<int> BuildRequest(const CliOptions& options, const AppPaths& paths,
                                const QString& source, SplitRequest& request);
