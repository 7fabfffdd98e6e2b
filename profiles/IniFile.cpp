// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniFile.h"

#include "base/TimeCodes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

// The byte-order mark the constructor looks for; when the data starts with it, m_bodyStart skips
// it, and Bytes treats the whole file as UTF-8.
const QByteArray Bom("\xEF\xBB\xBF");

// Sections with more entries than this get an index by key.
constexpr size_t ShortSection = 16;

// Windows-1252 where it differs from Latin-1: bytes 0x80 to 0x9F. The five bytes the code page
// leaves undefined stand for the control characters of the same number, as on Windows.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The two ways a run of bytes can be read. Bytes uses it to write new text the way the file
// already stores it.
enum class Encoding
{
    Utf8,
    Cp1252
};

// Also true for an empty view, since all_of over an empty range holds. ASCII reads the same in
// UTF-8, Latin-1 and Windows-1252, so callers use this as a fast path.
bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Lead bytes 0xC0 and 0xC1 are not accepted, because they can only start overlong two-byte
        // forms. Neither is anything from 0xF5 up, nor a stray continuation byte 0x80 to 0xBF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the view fails; for example, a lone 0xC3 as the last
        // byte.
        if (n - i < length) {
            return false;
        }
        // Only the second byte has ranges that depend on the lead. 0xE0 needs 0xA0 or more and
        // 0xF0 needs 0x90 or more, or the form is overlong. 0xED above 0x9F would encode a
        // surrogate. 0xF4 above 0x8F goes past U+10FFFF.
        const unsigned c1 = s[i + 1];
        if ((c1 & 0xC0) != 0x80 || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) ||
            (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) {
            return false;
        }
        for (int k = 2; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// ASCII counts as UTF-8 here, since it is valid UTF-8.
Encoding EncodingOf(QByteArrayView bytes)
{
    return IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Cp1252;
}

// Makes one QChar per byte, so the text has exactly as many characters as there are bytes. Bytes
// below 0x80 and from 0xA0 up are taken as Latin-1. Only 0x80 to 0x9F go through the table, at
// index b - 0x80; byte 0x85, for example, takes Cp1252High[5].
QString FromCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Text as this reader reads bytes: UTF-8 when they are valid UTF-8, Windows-1252 otherwise.
QString Decode(QByteArrayView bytes)
{
    // ASCII skips the UTF-8 validation that the general case needs.
    if (IsAscii(bytes)) {
        return QString::fromLatin1(bytes);
    }
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromCp1252(bytes);
}

// The reverse of FromCp1252. A character outside the Latin-1 ranges is looked up in the table, and
// its position plus 0x80 is its byte. Any character with no byte gives nullopt, so Encode falls
// back to UTF-8.
std::optional<QByteArray> ToCp1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes += char(u);
            continue;
        }
        const auto* found = std::find(std::begin(Cp1252High), std::end(Cp1252High), u);
        if (found == std::end(Cp1252High)) {
            return std::nullopt;
        }
        bytes += char(0x80 + (found - std::begin(Cp1252High)));
    }
    return bytes;
}

// The bytes of text in that encoding, or in UTF-8 when Windows-1252 cannot hold the text or
// its bytes would read back as other text.
QByteArray Encode(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::Cp1252) {
        const std::optional<QByteArray> bytes = ToCp1252(text);
        // The Windows-1252 bytes are kept only when Decode cannot mistake them for UTF-8. "Ã©" in
        // Windows-1252 is C3 A9, which is valid UTF-8 and would read back as "é", so that text is
        // written as UTF-8 instead.
        if (bytes && (IsAscii(*bytes) || !IsValidUtf8(*bytes))) {
            return *bytes;
        }
    }
    return text.toUtf8();
}

// Line breaks are not blanks here: LineWalker has already cut them off each line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Returns the first non-blank position in [from, to), or to when all are blank.
qsizetype SkipBlanks(const char* d, qsizetype from, qsizetype to)
{
    while (from < to && IsBlank(d[from])) {
        ++from;
    }
    return from;
}

// Returns the end of [from, to) without its trailing blanks; the result is never below from.
qsizetype TrimBlanks(const char* d, qsizetype from, qsizetype to)
{
    while (to > from && IsBlank(d[to - 1])) {
        --to;
    }
    return to;
}

// Trims the same four ASCII blanks that the byte functions trim, so a name asked for is trimmed
// the way keys in the file are. Non-ASCII spaces stay.
QString TrimmedText(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) {
        return c.unicode() < 0x80 && IsBlank(char(c.unicode()));
    };
    while (from < to && blank(text[from])) {
        ++from;
    }
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    return text.mid(from, to - from);
}

// The value as read from its trimmed text: one enclosing pair of quotes removed, then cut.
QString ValueOf(QString text)
{
    // Quotes are removed only when both ends carry the same quote and there are at least two
    // characters. "'a'" gives a, while "\"a'" and a lone "\"" stay as they are. The cut comes
    // after unquoting, so a quoted value keeps up to 2047 characters of its inner text.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
        text.back() == text.front()) {
        text = text.mid(1, text.size() - 2);
    }
    text.truncate(IniDocument::MaxValueLength);
    return text;
}

// Text up to its first line break.
QString OneLine(const QString& text)
{
    // Every write passes through this, so "a\r\nb" is written as "a" and a write cannot add lines.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            return text.left(i);
        }
    }
    return text;
}

QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

// The NUL between the parts keeps pairs apart: section "a" with key "bc" and section "ab" with key
// "c" give different keys.
QString WriteKey(const QString& section, const QString& key)
{
    return Folded(section) + QChar(0) + Folded(key);
}

// Walks the lines of data[from, to): each ends at LF, CR LF or a lone CR. Finding the line
// breaks keeps its place, so the walk is linear even in a file with one kind of break only.
class LineWalker
{
public:
    // Keeps a raw pointer into data, so the array must not change during a walk. The cached break
    // positions start at -1, which forces a first search.
    LineWalker(const QByteArray& data, qsizetype from, qsizetype to)
        : m_d(data.constData()), m_pos(from), m_to(to)
    {}

    // Sets the current line: [begin, end) is its text, next is where the following one starts.
    bool Next(qsizetype& begin, qsizetype& end, qsizetype& next)
    {
        if (m_pos >= m_to) {
            return false;
        }
        // Each cached break is reused until the walk passes it. A miss caches m_to, which stays
        // ahead for the rest of the walk, so a file with only LF breaks searches for CR just once.
        const qsizetype lf = Find('\n', m_lf);
        const qsizetype cr = Find('\r', m_cr);
        begin = m_pos;
        end = std::min(lf, cr);
        if (end == m_to) {
            next = m_to;
        } else if (end == cr && cr + 1 < m_to && m_d[cr + 1] == '\n') {
            next = lf + 1;
        } else {
            next = end + 1;
        }
        m_pos = next;
        return true;
    }

private:
    qsizetype Find(char c, qsizetype& cached)
    {
        // A cached position is searched again only when it lies behind the current line's start.
        if (cached < m_pos) {
            const void* p = std::memchr(m_d + m_pos, c, size_t(m_to - m_pos));
            cached = p ? static_cast<const char*>(p) - m_d : m_to;
        }
        return cached;
    }

    const char* m_d;
    qsizetype m_pos;
    qsizetype m_to;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

} // namespace

QString IniWriteError(const QString& path)
{
    // The absolute path names the file in the message even when the document was given a relative
    // path.
    return QStringLiteral("Unable to write to ") + QFileInfo(path).absoluteFilePath();
}

IniDocument::IniDocument(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    // An absent file keeps m_readable true and m_data empty: it reads as empty, and Save can
    // create it.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_readable = false;
        return;
    }
    m_data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        // The data is dropped so a partial read is never parsed or written back over the file.
        m_data.clear();
        m_readable = false;
        return;
    }
    if (m_data.startsWith(Bom)) {
        m_bodyStart = Bom.size();
    }
    Parse();
}

IniDocument::~IniDocument() = default;

// Finds only section headers; the entries of a section are split out later, by Index, when the
// section is first asked about.
void IniDocument::Parse()
{
    const char* d = m_data.constData();
    const qsizetype size = m_data.size();
    qsizetype open = -1; // the section whose body is being read; -1 for none or a duplicate
    LineWalker lines(m_data, m_bodyStart, size);
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    while (lines.Next(begin, end, next)) {
        const qsizetype s = SkipBlanks(d, begin, end);
        if (s == end || d[s] != '[') {
            continue;
        }
        // Searches backwards, so the name runs to the last "]": "[Video [Size]]" gives "Video
        // [Size]". Anything after that "]" is ignored.
        qsizetype close = end - 1;
        while (close > s && d[close] != ']') {
            --close;
        }
        if (close == s) {
            continue; // no "]": no section
        }
        // Each header ends the body of the section before it at its own line start, even when the
        // new header is a duplicate.
        if (open >= 0) {
            m_sections[open].bodyEnd = begin;
        }
        open = -1;
        // The name is everything between the brackets, blanks included, as Windows keeps it.
        const QString name = Decode(QByteArrayView(d + s + 1, close - s - 1));
        const QString folded = Folded(name);
        // Only the first section of a folded name gets a Section. A duplicate leaves open at -1,
        // so its lines belong to no section and are never read.
        if (!m_sectionIndex.contains(folded)) {
            open = qsizetype(m_sections.size());
            Section section;
            // insertAt starts right after the header, so a key added to a section with no entries
            // goes directly below it.
            section.bodyBegin = next;
            section.bodyEnd = size;
            section.insertAt = next;
            m_sections.push_back(std::move(section));
            m_sectionIndex.insert(folded, open);
        }
    }
    if (open >= 0) {
        m_sections[open].bodyEnd = size;
    }
}

// Appends the section's entries to m_entries, so each section's entries stay contiguous, in
// whatever order sections are first asked about. It is called from const lookups, hence the
// mutable members.
void IniDocument::Index(Section& section) const
{
    section.indexed = true;
    section.firstEntry = qsizetype(m_entries.size());
    const char* d = m_data.constData();
    LineWalker lines(m_data, section.bodyBegin, section.bodyEnd);
    Entry e;
    // The same Entry is reused for each line; every field is set again before it is stored.
    while (lines.Next(e.lineBegin, e.contentEnd, e.next)) {
        e.keyBegin = SkipBlanks(d, e.lineBegin, e.contentEnd);
        if (e.keyBegin == e.contentEnd || d[e.keyBegin] == ';') {
            continue; // blank or comment
        }
        // The first "=" splits the line, and later ones belong to the value: "a = b=c" gives the
        // key "a" and the value "b=c".
        const void* eq = std::memchr(d + e.keyBegin, '=', size_t(e.contentEnd - e.keyBegin));
        const qsizetype keyStop = eq ? static_cast<const char*>(eq) - d : e.contentEnd;
        e.keyEnd = TrimBlanks(d, e.keyBegin, keyStop);
        e.hasValue = eq != nullptr;
        e.valueBegin = eq ? SkipBlanks(d, keyStop + 1, e.contentEnd) : e.contentEnd;
        e.valueEnd = TrimBlanks(d, e.valueBegin, e.contentEnd);
        // insertAt moves only past entries, so trailing blank and comment lines stay below a key
        // added to the section.
        section.insertAt = e.next;
        m_entries.push_back(e);
    }
    section.endEntry = qsizetype(m_entries.size());
    // Short sections are searched entry by entry; a long one gets an index.
    if (size_t(section.endEntry - section.firstEntry) > ShortSection) {
        section.byKey.reserve(section.endEntry - section.firstEntry);
        for (qsizetype i = section.firstEntry; i < section.endEntry; ++i) {
            const QString folded = Folded(KeyOf(m_entries[i]));
            if (!section.byKey.contains(folded)) {
                section.byKey.insert(folded, i);
            }
        }
    }
}

QString IniDocument::KeyOf(const Entry& entry) const
{
    return Decode(
        QByteArrayView(m_data.constData() + entry.keyBegin, entry.keyEnd - entry.keyBegin));
}

// Returns a copy of the entry. ASCII keys are compared without being decoded.
std::optional<IniDocument::Entry> IniDocument::FindEntry(const Section& section,
                                                         const QString& key) const
{
    if (!section.byKey.isEmpty()) {
        const auto found = section.byKey.constFind(Folded(key));
        return found == section.byKey.cend() ? std::nullopt
                                             : std::optional<Entry>(m_entries[*found]);
    }
    for (qsizetype i = section.firstEntry; i < section.endEntry; ++i) {
        const Entry& e = m_entries[i];
        const QByteArrayView bytes(m_data.constData() + e.keyBegin, e.keyEnd - e.keyBegin);
        const bool same = IsAscii(bytes)
                              ? QLatin1StringView(bytes).compare(key, Qt::CaseInsensitive) == 0
                              : Decode(bytes).compare(key, Qt::CaseInsensitive) == 0;
        if (same) {
            return e;
        }
    }
    return std::nullopt;
}

// Indexes the section on first use. The pointer stays valid because m_sections grows only in
// Parse.
const IniDocument::Section* IniDocument::FindSection(const QString& section) const
{
    // The name asked for is trimmed; the names in the file are not.
    const auto found = m_sectionIndex.constFind(Folded(TrimmedText(section)));
    if (found == m_sectionIndex.cend()) {
        return nullptr;
    }
    Section& s = m_sections[*found];
    if (!s.indexed) {
        Index(s);
    }
    return &s;
}

std::optional<IniDocument::Entry> IniDocument::FindEntry(const QString& section,
                                                         const QString& key) const
{
    const Section* s = FindSection(section);
    if (!s) {
        return std::nullopt;
    }
    return FindEntry(*s, key);
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const
{
    // Unsaved writes come first. Their value goes through the same trimming and unquoting, so it
    // reads as it will after a save and reload.
    if (!m_writes.empty()) {
        const auto written = m_writeIndex.constFind(WriteKey(section, key));
        if (written != m_writeIndex.cend()) {
            return ValueOf(TrimmedText(m_writes[*written].value));
        }
    }
    const std::optional<Entry> e = FindEntry(section, key);
    // A key without "=" reads as absent, yet as the entry found it still hides a later "key=value"
    // of the same name.
    if (!e || !e->hasValue) {
        return std::nullopt;
    }
    return ValueOf(
        Decode(QByteArrayView(m_data.constData() + e->valueBegin, e->valueEnd - e->valueBegin)));
}

QString IniDocument::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const
{
    return Value(section, key).value_or(defaultValue);
}

qint32 IniDocument::ReadInteger(const QString& section, const QString& key,
                                qint32 defaultValue) const
{
    const auto text = Value(section, key);
    if (!text) {
        return defaultValue;
    }
    // The free function from base/TimeCodes.h; text that does not read as an integer gives the
    // default.
    return ::ReadInteger(*text).value_or(defaultValue);
}

bool IniDocument::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The default maps to 1 or 0, so a missing key returns defaultValue. Any other integer, such
    // as 2, reads as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Lists the file's keys first, in file order, then the keys of pending writes in write order. A
// written key already in the file is listed once, with the file's spelling.
QStringList IniDocument::Keys(const QString& section) const
{
    const Section* s = FindSection(section);
    QStringList keys;
    QSet<QString> seen;
    auto add = [&](const QString& key) {
        const QString folded = Folded(key);
        if (!seen.contains(folded)) {
            seen.insert(folded);
            keys += key;
        }
    };
    if (s) {
        for (qsizetype i = s->firstEntry; i < s->endEntry; ++i) {
            if (m_entries[i].hasValue) {
                add(KeyOf(m_entries[i]));
            }
        }
    }
    const QString folded = Folded(section);
    for (const Write& w : m_writes) {
        if (Folded(w.section) == folded) {
            add(w.key);
        }
    }
    return keys;
}

// A repeated write to the same section and key only replaces the value. The first write's position
// in m_writes and its spelling are kept.
void IniDocument::WriteString(const QString& section, const QString& key, const QString& value)
{
    Write w{OneLine(section), OneLine(key), OneLine(value)};
    const QString id = WriteKey(w.section, w.key);
    const auto found = m_writeIndex.constFind(id);
    if (found != m_writeIndex.cend()) {
        m_writes[*found].value = w.value;
        return;
    }
    m_writeIndex.insert(id, qsizetype(m_writes.size()));
    m_writes.push_back(std::move(w));
}

void IniDocument::WriteInteger(const QString& section, const QString& key, qint32 value)
{
    WriteString(section, key, QString::number(value));
}

void IniDocument::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Splices edits of existing lines in at their positions, then appends the sections the file does
// not have yet.
QByteArray IniDocument::Bytes() const
{
    const char* d = m_data.constData();
    const qsizetype size = m_data.size();

    // New lines end as the file's first line does.
    QByteArray eol("\n");
    {
        LineWalker lines(m_data, m_bodyStart, size);
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype next = 0;
        // next > end only when the first line has a break. A file of one unbroken line keeps "\n".
        if (lines.Next(begin, end, next) && next > end) {
            eol = m_data.mid(end, next - end);
        }
    }
    std::optional<Encoding> fileEncoding;
    auto encodingOfFile = [&] {
        if (!fileEncoding) {
            const QByteArrayView body(d + m_bodyStart, size - m_bodyStart);
            // Computed once, on first need. A byte-order mark means UTF-8; otherwise the validity
            // of the whole body decides.
            fileEncoding = m_bodyStart > 0 ? Encoding::Utf8 : EncodingOf(body);
        }
        return *fileEncoding;
    };
    // A written line keeps the encoding its value, or else its key, shows.
    auto encodingOfLine = [&](const Entry& e) {
        const QByteArrayView value(d + e.valueBegin, e.valueEnd - e.valueBegin);
        const QByteArrayView key(d + e.keyBegin, e.keyEnd - e.keyBegin);
        if (!IsAscii(value)) {
            return EncodingOf(value);
        }
        if (!IsAscii(key)) {
            return EncodingOf(key);
        }
        return encodingOfFile();
    };

    struct Edit
    {
        qsizetype at;
        qsizetype end;
        QByteArray bytes;
    };
    std::vector<Edit> edits;
    std::vector<QByteArray> newSections;
    QHash<QString, qsizetype> newSectionIndex;
    for (const Write& w : m_writes) {
        const Section* s = FindSection(w.section);
        if (!s) {
            const QString folded = Folded(w.section);
            auto found = newSectionIndex.constFind(folded);
            // Writes to the same absent section share one header, with their keys in write order.
            if (found == newSectionIndex.cend()) {
                found = newSectionIndex.insert(folded, qsizetype(newSections.size()));
                newSections.push_back('[' + Encode(w.section, encodingOfFile()) + ']' + eol);
            }
            newSections[*found] +=
                Encode(w.key, encodingOfFile()) + '=' + Encode(w.value, encodingOfFile()) + eol;
            continue;
        }
        const std::optional<Entry> found = FindEntry(*s, w.key);
        if (!found) {
            // An insertion has at == end, so it removes no bytes.
            edits.push_back(
                {s->insertAt, s->insertAt,
                 Encode(w.key, encodingOfFile()) + '=' + Encode(w.value, encodingOfFile()) + eol});
            continue;
        }
        const Entry& e = *found;
        if (e.hasValue && ValueOf(Decode(QByteArrayView(d + e.valueBegin,
                                                        e.valueEnd - e.valueBegin))) == w.value) {
            continue; // the value reads as written already: its line keeps its bytes
        }
        // Keeps the bytes from the line start to the key end, indentation and key spelling
        // included. The blanks around "=" are not kept. The line's own ending follows, or eol when
        // the line had none.
        QByteArray line = m_data.mid(e.lineBegin, e.keyEnd - e.lineBegin) + '=' +
                          Encode(w.value, encodingOfLine(e));
        line += e.next > e.contentEnd ? m_data.mid(e.contentEnd, e.next - e.contentEnd) : eol;
        edits.push_back({e.lineBegin, e.next, line});
    }
    // The sort is stable, so two keys added to one section keep their write order at the same
    // insertAt.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.at < b.at; });

    QByteArray out;
    // Only a size hint: the file's size plus 64 bytes for each write.
    out.reserve(size + 64 * qsizetype(m_writes.size()));
    // A line added after a last line that has no line ending first gets one.
    auto endLine = [&] {
        // A body that is empty, or holds only the byte-order mark, needs no break before its first
        // line.
        if (out.size() > m_bodyStart && !out.endsWith('\n') && !out.endsWith('\r')) {
            out += eol;
        }
    };
    qsizetype pos = 0;
    for (const Edit& edit : edits) {
        out.append(d + pos, edit.at - pos);
        // Only insertions need this; a replaced line carries its own ending.
        if (edit.end == edit.at) {
            endLine();
        }
        out += edit.bytes;
        pos = edit.end;
    }
    out.append(d + pos, size - pos);
    // New sections come after all of the original content.
    for (const QByteArray& section : newSections) {
        endLine();
        out += section;
    }
    return out;
}

bool IniDocument::Replace(const QString& path, const QByteArray& bytes) const
{
    const QFileInfo info(path);
    // A file without any write permission bit is marked read-only, even for root.
    constexpr auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A path that exists but is not a plain file, such as a folder, is refused.
    if (info.exists() && (!info.isFile() || !(info.permissions() & writeBits))) {
        return false;
    }
    QSaveFile out(path);
    // Atomic where the folder allows the temporary file; in place where only the file is
    // writable.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write cancels, so the target keeps its old content.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        return false;
    }
    if (info.exists()) {
        // The replacement keeps the permissions the file had.
        QFile::setPermissions(path, info.permissions());
    }
    return true;
}

bool IniDocument::Save()
{
    // Without writes nothing is touched, so an absent file is not created and an unreadable one
    // reports success.
    if (m_writes.empty()) {
        return true;
    }
    if (!m_readable) {
        return false;
    }
    return Replace(m_path, Bytes());
}

bool IniDocument::SaveAs(const QString& target) const
{
    // Writes even with no pending writes, copying the file as read.
    return m_readable && Replace(target, Bytes());
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const
{
    // Each call builds a new IniDocument, so every read and write loads and parses the file again
    // and sees changes made since the last call.
    return IniDocument(m_path).Value(section, key);
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return IniDocument(m_path).ReadString(section, key, defaultValue);
}

qint32 IniFile::ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const
{
    return IniDocument(m_path).ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return IniDocument(m_path).ReadBool(section, key, defaultValue);
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    IniDocument document(m_path);
    // One read, edit and save per call: the file is replaced once for each written key.
    document.WriteString(section, key, value);
    return document.Save();
}

bool IniFile::WriteInteger(const QString& section, const QString& key, qint32 value) const
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) const
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
