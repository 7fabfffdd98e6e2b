// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileFile.h"

#include "IniFile.h"
#include "ProfileList.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <limits>

namespace {

const QString Main = QStringLiteral("Main");

QString OutOfBounds(qint64 index)
{
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

int IndexOfCaption(const QStringList& captions, const QString& text)
{
    for (int i = 0; i < captions.size(); ++i) {
        if (captions[i].compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// The store's rows by name, for one operation: the first row of a name without regard to
// case, found without going through the group.
class RowFinder
{
public:
    explicit RowFinder(const ProfileStore& store) : m_store(store)
    {
        for (ProfileGroup g : AllProfileGroups) {
            const QList<ProfileRow>& rows = store.Rows(g);
            QHash<QString, int>& index = m_index[int(g)];
            index.reserve(rows.size());
            for (int i = 0; i < rows.size(); ++i) {
                const QString folded = rows[i].name.toCaseFolded();
                if (!index.contains(folded)) {
                    index.insert(folded, i);
                }
            }
        }
    }
    const ProfileRow* Row(ProfileGroup group, const QString& name) const
    {
        const QHash<QString, int>& index = m_index[int(group)];
        const auto found = index.constFind(name.toCaseFolded());
        return found == index.cend() ? nullptr : &m_store.Rows(group)[*found];
    }
    QString Text(ProfileGroup group, const QString& name) const
    {
        const ProfileRow* row = Row(group, name);
        return row ? row->text : QString();
    }

private:
    const ProfileStore& m_store;
    std::array<QHash<QString, int>, 3> m_index;
};

// One parameter as "Main" names it.
struct Parameter
{
    QString section;
    std::optional<ProfileGroup> group;
};

// Key n of "Main" is spelt as n is written in decimal: no sign, no leading zero.
std::optional<qint32> ParameterNumber(const QString& key)
{
    if (key.isEmpty() || key.size() > 10 || (key.size() > 1 && key.front() == u'0')) {
        return std::nullopt;
    }
    qint64 n = 0;
    for (const QChar c : key) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= std::numeric_limits<qint32>::max() ? std::optional<qint32>(qint32(n))
                                                   : std::nullopt;
}

// The parameters 0 to "Para" - 1 in order. Only the numbers "Main" holds are visited: a
// missing one names no section, and a parameter without a section name is left out, so a huge
// "Para" costs nothing.
QList<Parameter> ReadParameters(const IniDocument& ini)
{
    const qint32 count = ini.ReadInteger(Main, QStringLiteral("Para"), 0);
    QList<std::pair<qint32, QString>> numbered;
    for (const QString& key : ini.Keys(Main)) {
        const std::optional<qint32> n = ParameterNumber(key);
        if (n && *n < count) {
            numbered.append({*n, key});
        }
    }
    std::sort(numbered.begin(), numbered.end());
    QList<Parameter> parameters;
    for (const auto& [n, key] : numbered) {
        Parameter p;
        p.section = ini.ReadString(Main, key);
        if (p.section.isEmpty()) {
            continue;
        }
        p.group = GroupOfSort(ini.ReadInteger(p.section, QStringLiteral("Sort"), -1));
        parameters.append(p);
    }
    return parameters;
}

} // namespace

ProfileError LoadProfile(const QString& path, ProfileStore& store)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    const IniDocument ini(path);
    for (ProfileGroup g : AllProfileGroups) {
        store.ClearGroup(g);
    }
    store.SetOutputExt(u'.' + ini.ReadString(Main, QStringLiteral("Type"), QStringLiteral("mp4")));
    for (const Parameter& p : ReadParameters(ini)) {
        if (!p.group) {
            continue;
        }
        ProfileRow row;
        row.name = p.section;
        row.readOnly = ini.ReadBool(p.section, QStringLiteral("ReadOnly"), false);
        const bool list = ini.ReadBool(p.section, QStringLiteral("List"), true);
        const QString caption = ini.ReadString(p.section, QStringLiteral("Caption"));
        if (list) {
            row.pickList = SplitCommaList(caption);
            row.readOnly = true; // a pick list is never typed into
            const qint32 index = ini.ReadInteger(p.section, QStringLiteral("Index"), 0);
            if (index < 0 || index >= row.pickList.size()) {
                store.AppendRow(*p.group, row);
                return OutOfBounds(index);
            }
            row.text = row.pickList[index];
        } else {
            row.text = caption;
        }
        store.AppendRow(*p.group, row);
    }
    store.UpdateGridHeights();
    return std::nullopt;
}

namespace {

// Writes the shown texts of the storable parameters into the document, not yet into the file.
void WriteChoices(IniDocument& ini, const ProfileStore& store)
{
    const RowFinder rows(store);
    for (const Parameter& p : ReadParameters(ini)) {
        if (ini.ReadBool(p.section, QStringLiteral("ReadOnly"), false) || !p.group) {
            continue;
        }
        // A row the store lacks belongs to another profile: writing it would spoil this one.
        const ProfileRow* row = rows.Row(*p.group, p.section);
        if (!row) {
            continue;
        }
        if (ini.ReadBool(p.section, QStringLiteral("List"), true)) {
            ini.WriteInteger(p.section, QStringLiteral("Index"),
                             IndexOfCaption(row->pickList, row->text));
        } else {
            ini.WriteString(p.section, QStringLiteral("Caption"), row->text);
            ini.WriteString(p.section, QStringLiteral("Value"), row->text);
        }
    }
}

} // namespace

ProfileError SaveProfile(const QString& path, const ProfileStore& store)
{
    IniDocument ini(path);
    WriteChoices(ini, store);
    if (!ini.Save()) {
        return ini.WriteError();
    }
    return std::nullopt;
}

ProfileError SaveProfileAs(const QString& source, const QString& target, const ProfileStore& store)
{
    const QFileInfo from(source);
    if (!from.isFile()) {
        return std::nullopt;
    }
    const QFileInfo to(target);
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) {
        return SaveProfile(target, store);
    }
    // The copy and the choices reach the target in one write, which replaces it whole or
    // leaves it alone; a target marked read-only is left alone, as OK leaves it.
    IniDocument ini(source);
    WriteChoices(ini, store);
    if (!ini.SaveAs(target)) {
        return IniWriteError(target);
    }
    return std::nullopt;
}

ProfileError BuildProfileArgs(const QString& path, const ProfileStore& store, QString& args)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    const IniDocument ini(path);
    const RowFinder rows(store);
    for (const Parameter& p : ReadParameters(ini)) {
        if (!p.group) {
            continue;
        }
        const bool readOnly = ini.ReadBool(p.section, QStringLiteral("ReadOnly"), false);
        const QString cmd = ini.ReadString(p.section, QStringLiteral("cmd"));
        const bool list = ini.ReadBool(p.section, QStringLiteral("List"), true);
        const QString shown = rows.Text(*p.group, p.section);
        QString value;
        if (list) {
            const QStringList captions =
                SplitCommaList(ini.ReadString(p.section, QStringLiteral("Caption")));
            const QStringList values =
                SplitCommaList(ini.ReadString(p.section, QStringLiteral("Value")));
            const int i = IndexOfCaption(captions, shown);
            if (i < 0) {
                value = shown;
            } else if (i >= values.size()) {
                return OutOfBounds(i);
            } else {
                value = values[i];
            }
        } else if (readOnly) {
            value = ini.ReadString(p.section, QStringLiteral("Value"));
        } else {
            value = shown;
        }
        if (cmd.isEmpty() || value.isEmpty()) {
            continue;
        }
        if (value == QStringLiteral("\\")) {
            value.clear();
        }
        args += u' ' + cmd + u' ' + value;
    }
    return std::nullopt;
}
