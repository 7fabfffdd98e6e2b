// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preferences file, "Preferences.ini" in the program folder: sections "Main" (the live
// values) and "Default" (what "Load Default" restores; never written by the program).

#include "base/AppPaths.h"

#include <QString>
#include <optional>

struct Preferences
{
    bool preview = true;     // "Preview"
    bool overwrite = true;   // "Overwrite": replace existing clips without asking
    bool aptotic = true;     // "Aptotic": use the fixed output folder
    QString outputDir;       // "Output Dir"; AppDir when absent
    bool autoOpenDir = true; // "Auto Open Dir"
    // Off unless the file says on: a missing or unreadable file never ends the program or
    // powers the computer off after a job.
    bool autoExit = false;    // "Auto Exit"
    bool autoTurnOff = false; // "Auto Turn Off"
    qint32 profile = 0;       // "Profile": the main profile list's position; -1 for none
};

// Reads section "Default" (fromDefaults) or "Main". Missing keys, and values that are not whole
// numbers where one is expected, give the defaults above. "Profile" is read from "Main" only.
Preferences ReadPreferences(const AppPaths& paths, bool fromDefaults = false);

// Writes section "Main" in the order Preview, Overwrite, Aptotic, Output Dir, Auto Open Dir,
// Auto Exit, Auto Turn Off, Profile (new keys are added in that order), all in one write of
// the file. When the file cannot be written it is left as it was, and the result is
// "Unable to write to <path>"; nullopt on success.
std::optional<QString> WritePreferences(const AppPaths& paths, const Preferences& preferences);

// "Version" of section "Main", "1.8" when absent. Read only; the program never writes it.
QString ReadVersionText(const AppPaths& paths);
