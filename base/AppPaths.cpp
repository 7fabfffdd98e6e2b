// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppPaths.h"

#include "TimeCodes.h"
#include "base/ProgramInfo.h"

#include <QCoreApplication>

// The folder is normalised once here, so every path getter can append a file or folder name
// directly.
AppPaths::AppPaths(const QString& folder) : m_appDir(WithTrailingBackslash(folder))
{}

AppPaths AppPaths::FromApplication()
{
    return AppPaths(QCoreApplication::applicationDirPath());
}

QString AppPaths::HelpPath() const
{
    // The program folder followed by the help file name from ProgramInfo.
    return m_appDir + QString::fromLatin1(ProgramInfo::HelpFileName);
}
