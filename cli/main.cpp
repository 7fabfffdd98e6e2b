// SPDX-License-Identifier: GPL-3.0-or-later
// brindle-split: the split job without windows.
#include "CliOptions.h"
#include "CliReport.h"
#include "CliRequest.h"
#include "CliRun.h"
#include "profiles/ProfileList.h"
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // libmpv needs the C library's numbers in the "C" form; the application object has just
    // set them from the environment.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("brindle-split"));

    const AppPaths paths = AppPaths::FromApplication();
    QCoreApplication::setApplicationVersion(ReadVersionText(paths));

    CliOptions options;
    if (const auto done = ParseCommandLine(QCoreApplication::arguments(), paths, options)) {
        return *done;
    }
    if (options.listProfiles) {
        const FileListing profiles = ListProfiles(paths.ProfileDir());
        if (!profiles.error.isEmpty()) {
            Say(profiles.error);
            return CheckFailed;
        }
        for (const QString& name : profiles.names) {
            std::printf("%s\n", qPrintable(name));
        }
        return Ok;
    }
    if (options.sources.isEmpty()) {
        Say(QStringLiteral("give a SOURCE (see --help)."));
        return Usage;
    }
    if (int(options.sectionsGiven) + int(options.everyGiven) + int(options.chapters) > 1) {
        Say(QStringLiteral("-n, --every and --chapters exclude each other."));
        return Usage;
    }
    if (options.overwrite && options.noOverwrite) {
        Say(QStringLiteral("--overwrite and --no-overwrite exclude each other."));
        return Usage;
    }

    // The profile and the --set rows are the same for every source: a fault in them is told
    // once, before anything runs.
    SplitRequest request;
    if (const auto failed = BuildRequest(options, paths, options.sources.first(), request)) {
        return *failed;
    }
    return RunSplit(options, paths);
}
