#pragma once

// Running brindle-split's job: the source loaded for its duration, the checks, the sections
// one after the other, Ctrl+C and SIGTERM.

#include "CliOptions.h"
#include "app/AppPaths.h"
#include "split/SplitPlan.h"

// Runs the request for the source it names in the application's event loop and returns the
// exit code. Ctrl+C and SIGTERM are caught from here on.
int RunSplit(const CliOptions& options, const AppPaths& paths, SplitRequest request);
