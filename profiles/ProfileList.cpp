// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileList.h"

#include "base/TimeCodes.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

QStringList SplitCommaList(const QString& text)
{
    QStringList items;
    qsizetype from = 0;
    // Each pass takes the text from just after the previous comma up to the next one. When no
    // further comma is found the loop ends, so "A,,B" gives "A" and an empty item, and "B" is
    // dropped.
    for (qsizetype comma = text.indexOf(u','); comma >= 0; comma = text.indexOf(u',', from)) {
        items += text.mid(from, comma - from);
        from = comma + 1;
    }
    return items;
}

FileListing ListFilesByExt(const QString& folder, const QString& ext)
{
    FileListing result;
    const QFileInfo info(folder);
    const QDir dir(folder);
    if (!info.isDir() || !dir.isReadable()) {
        result.error =
            QStringLiteral("Cannot open the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    // Names that tie when case is ignored fall back to the ordinary comparison, so the order is
    // total and does not depend on the order the directory returned them in.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    const QString wanted = AsciiLower(ext);
    for (const QString& name : names) {
        // A name without a dot has an empty extension, which matches only an empty ext;
        // "clip.tar.apf" has the extension ".apf".
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString own = dot < 0 ? QString() : name.mid(dot);
        if (AsciiLower(own) == wanted) {
            result.names += name;
        }
    }
    return result;
}

FileListing ListProfiles(const QString& folder)
{
    FileListing listing = ListFilesByExt(folder, QStringLiteral(".apf"));
    for (QString& name : listing.names) {
        name = NameWithoutExt(name);
    }
    return listing;
}
