// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// brindle-split's command line, read into plain values.

#include "base/AppPaths.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CliOptions
{
    QString start; // as typed; "00:00:00" when not given
    bool endGiven = false;
    QString end;
    bool sectionsGiven = false;
    QString sections;
    bool everyGiven = false;
    QString every; // a section length, as typed
    bool chapters = false;
    bool profileGiven = false;
    QString profile;
    bool outputGiven = false;
    QString output;
    bool overwrite = false;
    bool noOverwrite = false;
    QStringList sets; // NAME=TEXT, in order
    bool dryRun = false;
    bool listProfiles = false;
    bool quiet = false;
    QStringList sources;
};

// Reads the arguments (the program's name first) into options. Returns the exit code when the
// program is done: help or version printed, or the command line wrong (said on stderr).
std::optional<int> ParseCommandLine(const QStringList& arguments, const AppPaths& paths,
                                    CliOptions& options);
