// SPDX-License-Identifier: GPL-3.0-or-later
#include "Preferences.h"

#include "base/ProgramInfo.h"
#include "profiles/IniFile.h"

Preferences ReadPreferences(const AppPaths& paths, bool fromDefaults)
{
    const IniDocument ini(paths.PreferencesPath());
    // Only the section differs between the two modes; nothing below writes "Default".
    const QString section = fromDefaults ? QStringLiteral("Default") : QStringLiteral("Main");
    Preferences p;
    p.preview = ini.ReadBool(section, QStringLiteral("Preview"), true);
    p.overwrite = ini.ReadBool(section, QStringLiteral("Overwrite"), true);
    p.aptotic = ini.ReadBool(section, QStringLiteral("Aptotic"), true);
    p.outputDir = ini.ReadString(section, QStringLiteral("Output Dir"), paths.AppDir());
    p.autoOpenDir = ini.ReadBool(section, QStringLiteral("Auto Open Dir"), true);
    // These fallbacks come from a default-constructed Preferences, so the struct's initializers
    // decide them: both off.
    p.autoExit = ini.ReadBool(section, QStringLiteral("Auto Exit"), Preferences().autoExit);
    p.autoTurnOff =
        ini.ReadBool(section, QStringLiteral("Auto Turn Off"), Preferences().autoTurnOff);
    // Without a stored value the position falls back to 0, the first entry of the list.
    p.profile = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Profile"), 0);
    return p;
}

std::optional<QString> WritePreferences(const AppPaths& paths, const Preferences& p)
{
    // The eight writes below change only the loaded document. Save is the single step that touches
    // the file, and its error text is returned as it is.
    IniDocument ini(paths.PreferencesPath());
    const QString main = QStringLiteral("Main");
    ini.WriteBool(main, QStringLiteral("Preview"), p.preview);
    ini.WriteBool(main, QStringLiteral("Overwrite"), p.overwrite);
    ini.WriteBool(main, QStringLiteral("Aptotic"), p.aptotic);
    ini.WriteString(main, QStringLiteral("Output Dir"), p.outputDir);
    ini.WriteBool(main, QStringLiteral("Auto Open Dir"), p.autoOpenDir);
    ini.WriteBool(main, QStringLiteral("Auto Exit"), p.autoExit);
    ini.WriteBool(main, QStringLiteral("Auto Turn Off"), p.autoTurnOff);
    ini.WriteInteger(main, QStringLiteral("Profile"), p.profile);
    if (!ini.Save()) {
        return ini.WriteError();
    }
    return std::nullopt;
}

QString ReadVersionText(const AppPaths& paths)
{
    // The fallback is the program's built-in default version text.
    return IniFile(paths.PreferencesPath())
        .ReadString(QStringLiteral("Main"), QStringLiteral("Version"),
                    QString::fromLatin1(ProgramInfo::DefaultVersion));
}
