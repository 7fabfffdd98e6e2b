// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliRequest.h"

#include "CliReport.h"
#include "base/TimeCodes.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileStore.h"
#include "settings/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace {

bool AllDigits(QStringView text)
{
    // ASCII digits only; an empty view is false, so "", "1a" and "١" are all rejected.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The row named `name` in the first group that has one.
std::optional<ProfileGroup> GroupOfRow(const ProfileStore& store, const QString& name)
{
    // Groups are searched in AllProfileGroups order, so a name that appears in several groups
    // resolves to the first of them.
    for (ProfileGroup g : AllProfileGroups) {
        if (store.FindRow(g, name) >= 0) {
            return g;
        }
    }
    return std::nullopt;
}

} // namespace

// Text ParseTime already accepts is returned as typed; otherwise FFmpeg forms become h:m:s with
// the given separator, e.g. "90.5" with ',' gives "0:0:90,5" and "1:30" gives "0:1:30". Anything
// else is returned unchanged, for a later check to report.
QString ProgramTime(const QString& text, QChar decimalSeparator)
{
    if (ParseTime(text, decimalSeparator) != -1.0) {
        return text;
    }
    QStringList fields = text.trimmed().split(u':');
    if (fields.size() > 3) {
        return text;
    }
    QString seconds = fields.takeLast();
    const qsizetype dot = seconds.indexOf(u'.');
    const QStringView whole = QStringView(seconds).left(dot < 0 ? seconds.size() : dot);
    const QStringView fraction = dot < 0 ? QStringView() : QStringView(seconds).mid(dot + 1);
    // A trailing dot with no fraction, such as "90.", still passes, and its dot becomes the
    // separator.
    if (!AllDigits(whole) || (dot >= 0 && !fraction.isEmpty() && !AllDigits(fraction))) {
        return text;
    }
    for (const QString& f : fields) {
        if (!AllDigits(f)) {
            return text;
        }
    }
    // Pads missing hour and minute fields with "0", so the result always has three fields.
    while (fields.size() < 2) {
        fields.prepend(QStringLiteral("0"));
    }
    seconds.replace(u'.', decimalSeparator);
    return fields.join(u':') + u':' + seconds;
}

// Fills the request for one source from the options, Preferences.ini and the profile; returns an
// exit code on a bad profile or --set, std::nullopt when the request is ready.
std::optional<int> BuildRequest(const CliOptions& options, const AppPaths& paths,
                                const QString& source, SplitRequest& request)
{
    const FileListing profiles = ListProfiles(paths.ProfileDir());
    const Preferences prefs = ReadPreferences(paths);
    request.sourcePath = source;
    // Times are written with the system locale's decimal separator, its first character only.
    request.decimalSeparator = QLocale::system().decimalPoint().front();
    request.startText = ProgramTime(options.start, request.decimalSeparator);
    request.equalSections = options.sectionsGiven;
    request.sectionQtyText = options.sections;
    if (options.profileGiven) {
        request.profileName = options.profile;
    } else if (prefs.profile >= 0 && prefs.profile < profiles.names.size()) {
        request.profileName = profiles.names[prefs.profile];
    }
    if (options.outputGiven) {
        request.outputDirText = options.output;
    } else if (!QFileInfo::exists(paths.PreferencesPath())) {
        // No preferences: where a command-line tool writes, not into the program folder.
        request.outputDirText = WithTrailingBackslash(QDir::currentPath());
    } else if (prefs.aptotic) {
        request.outputDirText = prefs.outputDir;
    } else {
        request.outputDirText = FolderOf(QFileInfo(request.sourcePath).absoluteFilePath());
    }
    // --overwrite wins over --no-overwrite; the preference counts only when neither is given.
    request.overwrite = options.overwrite || (!options.noOverwrite && prefs.overwrite);

    // The profile's choices, as the profile editor would show them, then the arguments.
    ProfileStore store;
    const QString profilePath = paths.ProfilePath(request.profileName);
    if (const ProfileError error = LoadProfile(profilePath, store)) {
        Say(*error);
        return CheckFailed;
    }
    // Each --set is applied in order, so a later one for the same row is applied last.
    for (const QString& assignment : options.sets) {
        const qsizetype eq = assignment.indexOf(u'=');
        // eq is -1 without '=' and 0 for an empty name; both are rejected.
        if (eq <= 0) {
            Say(QStringLiteral("--set takes NAME=TEXT, not \"%1\".").arg(assignment));
            return Usage;
        }
        const QString name = assignment.left(eq);
        const auto group = GroupOfRow(store, name);
        if (!group) {
            Say(QStringLiteral("the profile has no row named \"%1\".").arg(name));
            return Usage;
        }
        // The text is everything after the first '=', so "a=b=c" sets row "a" to "b=c".
        store.SetText(*group, name, assignment.mid(eq + 1));
    }
    // Arguments are built after the --set changes, so those changes reach the encoder's command
    // line.
    if (const ProfileError error = BuildProfileArgs(profilePath, store, request.profileArgs)) {
        Say(*error);
        return CheckFailed;
    }
    request.outputExt = store.OutputExt();
    return std::nullopt;
}
