// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The INI dialect of profiles and preferences, read as Windows reads it.
//
// IniDocument reads a file once and answers every question about it from memory; its writes
// are collected and reach the file in one go with Save(). One operation of the program (a
// profile load, an argument build, a save, reading the preferences) uses one document, so
// nothing is cached between operations, while a file is never parsed more than once by one.
// IniFile answers one question at a time, each straight from the file.
//
// Reading:
//  - Lines end at LF, CR LF, or a lone CR.
//  - A line "[name]" starts a section; the name runs to the last "]" of the line, so
//    "[Video [Size]]" is the section "Video [Size]". A line that begins with "[" but has no
//    "]" starts no section: it is a line like any other of the section it stands in.
//  - Blanks inside the brackets are part of the section's name, while the name asked for is
//    trimmed: "[Default  ]" and "[ Default]" are sections no question reaches ("Default" asks
//    for "[Default]"), and a write to "Default" adds "[Default]" at the end of the file.
//  - Lines whose first non-blank character is ";" are comments. Any other line is an entry:
//    "key=value", or a key alone when the line has no "=". A key alone has no value: it reads
//    as absent (the caller's default) and is not listed by Keys(), yet as the first of its
//    name it still hides a later "key=value" of the same name; a write gives it its value
//    where it stands. Lines before the first section belong to no section.
//  - Section and key names match without regard to case; blanks around key names and values
//    are trimmed. Of duplicate sections, or of duplicate keys in a section, the first counts.
//  - One enclosing pair of single or double quotes is removed from a value; then the value is
//    cut to 2047 characters.
//  - A UTF-8 byte-order mark is skipped. A name or value that is valid UTF-8 is read as
//    UTF-8, any other as Windows-1252.
//  - An absent file, section or key, and a file that cannot be read, give the caller's
//    default. Integers use ReadInteger's syntax (base/TimeCodes.h) and give the default when
//    the text does not read in full; booleans are integers where 0 is false, others true.
//
// Writing:
//  - A key's value is replaced where it stands; an absent key is added after the last entry
//    of its section; an absent section is added at the end of the file; an absent file is
//    created. Integers are written in decimal, booleans as "1" and "0". A value is written up
//    to its first line break, so it can never add lines of its own.
//  - Every line that is not written keeps its bytes. A written line keeps the encoding the
//    file uses for it (Windows-1252 or UTF-8), falling back to UTF-8 for text Windows-1252
//    cannot hold; a new file is UTF-8. New lines take the file's first line ending (LF for a
//    new file).
//  - The file is replaced atomically (a temporary file beside it, then a rename), so a crash
//    or a full disk never leaves a torn file. Where the folder does not allow the temporary
//    file, a writable file is written in place instead. A file that has no write permission
//    bit at all is taken as marked read-only and is not replaced; a file that exists but
//    cannot be read is not written either, as its other keys would be lost.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// "Unable to write to " + the file's full path.
QString IniWriteError(const QString& path);

class IniDocument
{
public:
    static constexpr int MaxValueLength = 2047;

    // Reads the whole file now.
    explicit IniDocument(QString path);
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    const QString& Path() const { return m_path; }
    // False when the file exists but could not be read: it then reads as empty.
    bool Readable() const { return m_readable; }

    // The value as read, or nullopt when the key is absent. Writes not saved yet count.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // The keys of a section in the file's order, each once (as the file first spells it); a
    // key alone on its line, without "=", is not one.
    QStringList Keys(const QString& section) const;

    // Collected in order; nothing reaches the file before Save().
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint32 value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Writes the collected changes into the file; true when there were none. False when the
    // file could not be written; it is then left as it was.
    [[nodiscard]] bool Save();
    // Writes the file as read, with the collected changes, to another path, replacing what is
    // there; false when that cannot be written (a file there is then left as it was).
    [[nodiscard]] bool SaveAs(const QString& target) const;

    QString WriteError() const { return IniWriteError(m_path); }

private:
    struct Entry
    {
        qsizetype lineBegin = 0;
        qsizetype keyBegin = 0;
        qsizetype keyEnd = 0;
        qsizetype valueBegin = 0;
        qsizetype valueEnd = 0;
        qsizetype contentEnd = 0; // where the line ending starts
        bool hasValue = false;    // the line has "="
        qsizetype next = 0;       // the start of the next line
    };
    struct Section
    {
        qsizetype bodyBegin = 0; // the line after the header
        qsizetype bodyEnd = 0;   // the next header, or the end of the file
        // Built when the section is first asked about.
        bool indexed = false;
        qsizetype firstEntry = 0; // its entry lines are m_entries[firstEntry, endEntry)
        qsizetype endEntry = 0;
        QHash<QString, qsizetype> byKey; // for a long section: case-folded key -> first entry
        qsizetype insertAt = 0;          // after the last entry, or after the header
    };
    struct Write
    {
        QString section;
        QString key;
        QString value;
    };

    void Parse();
    const Section* FindSection(const QString& section) const;
    void Index(Section& section) const;
    std::optional<Entry> FindEntry(const QString& section, const QString& key) const;
    std::optional<Entry> FindEntry(const Section& section, const QString& key) const;
    QString KeyOf(const Entry& entry) const;
    QByteArray Bytes() const;
    [[nodiscard]] bool Replace(const QString& path, const QByteArray& bytes) const;

    QString m_path;
    bool m_readable = true;
    QByteArray m_data;
    qsizetype m_bodyStart = 0; // after a byte-order mark
    mutable std::vector<Section> m_sections;
    mutable std::vector<Entry> m_entries;     // of the sections indexed so far, section by section
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> first section of that name
    std::vector<Write> m_writes;
    QHash<QString, qsizetype> m_writeIndex; // case-folded section and key -> m_writes
};

class IniFile
{
public:
    static constexpr int MaxValueLength = IniDocument::MaxValueLength;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& Path() const { return m_path; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    qint32 ReadInteger(const QString& section, const QString& key, qint32 defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // The value as read, or nullopt when the key is absent.
    std::optional<QString> Value(const QString& section, const QString& key) const;

    // Each returns false when the file could not be written; WriteError() then tells the user.
    [[nodiscard]] bool WriteString(const QString& section, const QString& key,
                                   const QString& value) const;
    [[nodiscard]] bool WriteInteger(const QString& section, const QString& key, qint32 value) const;
    [[nodiscard]] bool WriteBool(const QString& section, const QString& key, bool value) const;

    QString WriteError() const { return IniWriteError(m_path); }

private:
    QString m_path;
};
