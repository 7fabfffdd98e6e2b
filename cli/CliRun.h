// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running brindle-split's job: the source loaded for its duration, the checks, the sections
// one after the other, Ctrl+C and SIGTERM.

#include "CliOptions.h"
#include "base/AppPaths.h"

// Splits each source in turn in the application's event loop and returns the worst of their exit
// codes. Ctrl+C and SIGTERM are caught from here on: they stop the running section and run no
// further source.
int RunSplit(const CliOptions& options, const AppPaths& paths);
