// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "profiles/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QString Fixture(const QString& name)
{
    // The fixture path is joined at compile time from the source-folder macro, so fixtures are
    // read where they sit in the source tree and never copied.
    return QStringLiteral(BRINDLE_SOURCE_DIR "/tests/fixtures/ini/") + name;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    // An unreadable file yields the marker "<unreadable>" instead of an empty array, so a failed
    // read can never pass for an expected empty or missing file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Runs ini-tool (an ordinary user even when the tests run as root) and returns what it
// printed; exitCode receives its exit code.
QByteArray IniTool(const QStringList& args, int* exitCode)
{
    QByteArray output;
    *exitCode = RunProgram(QStringLiteral(BRINDLE_INI_TOOL), args, &output);
    return output;
}

// A folder every user may enter, inside the test's own temporary folder.
QString OpenFolder(const TempAppDir& dir, const QString& name, QFile::Permissions permissions)
{
    // Read and enter for owner, group and others, so a user other than the owner can reach paths
    // below.
    constexpr auto enter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                           QFile::ReadOther | QFile::ExeOther;
    // The test's own folder is first made enterable by everyone and writable by its owner: mkdir
    // needs the write bit, and the tool needs to pass through this folder to reach the new one.
    QFile::setPermissions(dir.Path(""), enter | QFile::WriteOwner);
    QDir(dir.Path("")).mkdir(name);
    // The permissions asked for are set only after the folder exists, so a caller may pass a set
    // that would itself forbid the mkdir.
    QFile::setPermissions(dir.Path(name), permissions);
    return dir.Path(name);
}

} // namespace

class TestIni : public QObject
{
    Q_OBJECT
private slots:
    // Every row is read with "<default>" as the caller's default, so a row expecting "<default>"
    // means the key was not found, while a row expecting "" means it was found with an empty
    // value.
    void readString_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comment lines are skipped") << "comments.ini"
                                                   << "Main"
                                                   << "Key"
                                                   << "shown";
        // A line starting with ";" is a comment, so even asking for its literal text as a key
        // finds nothing.
        QTest::newRow("commented key is absent") << "comments.ini"
                                                 << "Main"
                                                 << "; Key"
                                                 << "<default>";
        QTest::newRow("blanks trimmed") << "blanks.ini"
                                        << "Main"
                                        << "Key"
                                        << "padded value";
        // Unlike an absent key, a key written with nothing after "=" returns the empty string and
        // not the default.
        QTest::newRow("present but empty") << "blanks.ini"
                                           << "Main"
                                           << "Empty"
                                           << "";
        // Section and key names are matched without regard to case: "main" and "KEY" find the
        // entry however the file spells them.
        QTest::newRow("names without case") << "case.ini"
                                            << "main"
                                            << "KEY"
                                            << "any case";
        QTest::newRow("first duplicate key") << "duplicates.ini"
                                             << "Main"
                                             << "Key"
                                             << "first";
        // When a section name appears twice only the first section is searched, so a key that only
        // the later copy holds reads as absent.
        QTest::newRow("first duplicate section") << "duplicates.ini"
                                                 << "Main"
                                                 << "OnlyLater"
                                                 << "<default>";
        QTest::newRow("byte-order mark") << "bom.ini"
                                         << "Main"
                                         << "Key"
                                         << "after mark";
        QTest::newRow("CRLF") << "crlf.ini"
                              << "Main"
                              << "Key"
                              << "crlf";
        QTest::newRow("double quotes") << "quotes.ini"
                                       << "Main"
                                       << "Double"
                                       << "quoted text";
        QTest::newRow("single quotes") << "quotes.ini"
                                       << "Main"
                                       << "Single"
                                       << "single";
        QTest::newRow("mismatched quotes kept") << "quotes.ini"
                                                << "Main"
                                                << "Mixed"
                                                << "\"mixed'";
        // Only the outermost matching pair of quotes is removed, so a value wrapped in two pairs
        // keeps the inner pair.
        QTest::newRow("one pair only") << "quotes.ini"
                                       << "Main"
                                       << "Twice"
                                       << "\"twice\"";
        QTest::newRow("inner quotes kept") << "quotes.ini"
                                           << "Main"
                                           << "Inner"
                                           << "a \"b\" c";
        // A single quote character has no partner to pair with and is returned as it stands.
        QTest::newRow("lone quote kept") << "quotes.ini"
                                         << "Main"
                                         << "Lone"
                                         << "\"";
        // Keys placed before the first header belong to no section, so they are not found under
        // "Main".
        QTest::newRow("before any section") << "no_section.ini"
                                            << "Main"
                                            << "Key"
                                            << "<default>";
        QTest::newRow("absent section") << "case.ini"
                                        << "Other"
                                        << "Key"
                                        << "<default>";
        // A file that does not exist is not an error for reading: it just gives the default.
        QTest::newRow("absent file") << "missing.ini"
                                     << "Main"
                                     << "Key"
                                     << "<default>";
        // A header without "]" starts no section: what follows stays in the section before.
        QTest::newRow("header without ] opens nothing") << "broken_header.ini"
                                                        << "Main"
                                                        << "B"
                                                        << "2";
        QTest::newRow("header without ] names nothing") << "broken_header.ini"
                                                        << "Broken"
                                                        << "B"
                                                        << "<default>";
        // The broken header line is neither a section nor a key, since it holds no "=".
        QTest::newRow("header without ] is a key alone") << "broken_header.ini"
                                                         << "Main"
                                                         << "[Broken"
                                                         << "<default>";
        // The section name spans from "[" to the last "]" on the line, so it may itself end in
        // "]".
        QTest::newRow("name runs to the last ]") << "brackets.ini"
                                                 << "Third]"
                                                 << "Key"
                                                 << "third";
        QTest::newRow("not to the first ]") << "brackets.ini"
                                            << "Third"
                                            << "Key"
                                            << "<default>";
        // Brackets within the name are kept as part of it.
        QTest::newRow("brackets inside") << "brackets.ini"
                                         << "Video [Size]"
                                         << "Key"
                                         << "size";
        QTest::newRow("lone CR ends a line") << "lone_cr.ini"
                                             << "Main"
                                             << "A"
                                             << "1";
        // A lone CR ends a line on its own, and a CRLF that follows still counts as a single line
        // ending.
        QTest::newRow("lone CR then CRLF") << "lone_cr.ini"
                                           << "Main"
                                           << "B"
                                           << "2";
        QTest::newRow("header after lone CRs") << "lone_cr.ini"
                                               << "Other"
                                               << "C"
                                               << "3";
        QTest::newRow("key without = is absent") << "no_equals.ini"
                                                 << "Main"
                                                 << "Para"
                                                 << "<default>";
        // A line without "=" does not stop parsing: keys after it in the same section are still
        // found.
        QTest::newRow("after a key without =") << "no_equals.ini"
                                               << "Main"
                                               << "Type"
                                               << "avi";
        // The same fixture holds both a Windows-1252 and a UTF-8 spelling of the same word, and
        // both read back alike, so the decoding is chosen per value and not once for the whole
        // file.
        QTest::newRow("Windows-1252 value") << "encodings.ini"
                                            << "Main"
                                            << "Latin" << QStringLiteral("Vid\u00e9os");
        QTest::newRow("UTF-8 value") << "encodings.ini"
                                     << "Main"
                                     << "Utf8" << QStringLiteral("Vid\u00e9os");
        // The euro sign is outside Latin-1 but inside Windows-1252, so this row shows the full
        // Windows-1252 table is used rather than a plain Latin-1 decode.
        QTest::newRow("Windows-1252 above Latin-1") << "encodings.ini"
                                                    << "Main"
                                                    << "Euro" << QStringLiteral("\u20ac 5");
        // Windows keeps blanks inside the brackets in the name and trims the name asked for.
        QTest::newRow("blanks inside the brackets") << "header_blanks.ini"
                                                    << "Default"
                                                    << "Para"
                                                    << "3";
        // "Only" lives under a header whose brackets hold trailing blanks; that header names a
        // different section, so the key is not found in "Default".
        QTest::newRow("trailing blanks: another section") << "header_blanks.ini"
                                                          << "Default"
                                                          << "Only"
                                                          << "<default>";
        QTest::newRow("the name asked for is trimmed") << "header_blanks.ini"
                                                       << " Default  "
                                                       << "Para"
                                                       << "3";
        // A header padded with blanks on both sides matches neither the trimmed name nor the name
        // asked for.
        QTest::newRow("blanks on both sides") << "header_blanks.ini"
                                              << "Other"
                                              << "Key"
                                              << "<default>";
        // Section names are decoded the same way as values, so a Windows-1252 header matches its
        // Unicode spelling.
        QTest::newRow("Windows-1252 section name")
            << "encodings.ini" << QStringLiteral("LAUTST\u00c4RKE") << "Key"
            << "1";
    }
    void readString()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row builds a fresh IniFile, so no state from one row reaches the next.
        QCOMPARE(IniFile(Fixture(fixture)).ReadString(section, key, "<default>"), expected);
    }

    void longValueCut()
    {
        const IniFile ini(Fixture("long_value.ini"));
        // Values longer than the limit come back cut to 2047 characters.
        QCOMPARE(ini.ReadString("Main", "Long"), QString(2047, u'x'));
        // The quoted value also comes back as 2047 characters with no quote left, so stripping the
        // quotes and the cut both apply.
        QCOMPARE(ini.ReadString("Main", "QuotedLong"), QString(2047, u'y'));
    }

    void integers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("flag");
        // Default 77 for integers, true for booleans.
        QTest::newRow("dollar hex") << "Hex" << 31 << true;
        QTest::newRow("0x hex") << "Hex0x" << 1 << true;
        QTest::newRow("leading blank trimmed") << "Neg" << -5 << true;
        QTest::newRow("trailing blank trimmed") << "Trailing" << 5 << true;
        QTest::newRow("word gives default") << "Word" << 77 << true;
        // ReadBool gives true for 2, so it is not limited to 0 and 1.
        QTest::newRow("2 is true") << "Two" << 2 << true;
        QTest::newRow("empty gives default") << "Empty" << 77 << true;
        // A number that does not fit in 32 bits gives the default instead of wrapping around.
        QTest::newRow("beyond 32 bits") << "Huge" << 77 << true;
        // Nine hex digits likewise exceed 32 bits and fall back to the default.
        QTest::newRow("nine hex digits") << "Nine" << 77 << true;
        QTest::newRow("absent") << "Absent" << 77 << true;
    }
    void integers()
    {
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(bool, flag);
        const IniFile ini(Fixture("integers.ini"));
        QCOMPARE(ini.ReadInteger("Main", key, 77), value);
        QCOMPARE(ini.ReadBool("Main", key, true), flag);
        // Since every row uses true as the default, this check with false shows that a non-number
        // really returns the caller's default and not a fixed true.
        QCOMPARE(ini.ReadBool("Main", "Word", false), false);
    }

    // "Para" alone has no value: it reads as the caller's default and still hides the later
    // "Para=4"; only that later line lists the key.
    void keyWithoutEquals()
    {
        const IniFile ini(Fixture("no_equals.ini"));
        QCOMPARE(ini.ReadInteger("Main", "Para", 7), 7);
        QCOMPARE(ini.ReadString("Main", "Para", "fallback"), QString("fallback"));
        // Value reports no value at all for the key without "=", rather than an empty string.
        QVERIFY(!ini.Value("Main", "Para").has_value());
        // IniDocument parses the file once and answers several queries; it must agree with IniFile
        // on reading.
        const IniDocument doc(Fixture("no_equals.ini"));
        QCOMPARE(doc.ReadInteger("Main", "Para", 7), 7);
        // Listed once for the later "Para=4", as Windows lists every key line with "=".
        QCOMPARE(doc.Keys("Main"), (QStringList{"Para", "Type"}));
        // A line without "=" alone is no key: "[Broken" is not listed.
        QCOMPARE(IniDocument(Fixture("broken_header.ini")).Keys("Main"), (QStringList{"A", "B"}));
    }

    // Only the section whose brackets hold the name alone is that section.
    void headerBlanksKeys()
    {
        const IniDocument doc(Fixture("header_blanks.ini"));
        // The padded headers are separate sections, so only the exact "[Default]" contributes keys
        // here.
        QCOMPARE(doc.Keys("Default"), QStringList{"Para"});
        // "Other" appears only as a padded header, so asking for it lists nothing.
        QCOMPARE(doc.Keys("Other"), QStringList{});
    }

    void writes_data()
    {
        // A null "before" array means no file exists before the write, while an empty non-null
        // array would create an empty file.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // Section and key are matched without case, and the line keeps the file's own spelling
        // "B"; the same key in a later section is left untouched.
        QTest::newRow("replaced where it stands")
            << QByteArray("[Main]\nA=1\nB=2\n[Other]\nB=3\n") << "main"
            << "b"
            << "new" << QByteArray("[Main]\nA=1\nB=new\n[Other]\nB=3\n");
        // A new key goes directly after the section's last entry, ahead of the blank line that
        // separates it from the next section.
        QTest::newRow("added after the section's last entry")
            << QByteArray("[Main]\nA=1\n\n[Other]\nB=3\n") << "Main"
            << "C"
            << "new" << QByteArray("[Main]\nA=1\nC=new\n\n[Other]\nB=3\n");
        QTest::newRow("section added at the end")
            << QByteArray("[Main]\nA=1\n") << "Extra"
            << "K"
            << "new" << QByteArray("[Main]\nA=1\n[Extra]\nK=new\n");
        QTest::newRow("file created") << QByteArray() << "Main"
                                      << "K"
                                      << "new" << QByteArray("[Main]\nK=new\n");
        QTest::newRow("comments and other keys kept")
            << QByteArray("; note\n[Main]\n; A=old\nA=1\n") << "Main"
            << "A"
            << "new" << QByteArray("; note\n[Main]\n; A=old\nA=new\n");
        // New lines take the ending the file already uses: here CRLF.
        QTest::newRow("CRLF kept") << QByteArray("[Main]\r\nA=1\r\n") << "Main"
                                   << "B"
                                   << "new" << QByteArray("[Main]\r\nA=1\r\nB=new\r\n");
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[Main]\nA=1\n") << "Main"
                                              << "A"
                                              << "new" << QByteArray("\xEF\xBB\xBF[Main]\nA=new\n");
        QTest::newRow("lone CR kept") << QByteArray("[Main]\rA=1\r") << "Main"
                                      << "B"
                                      << "new" << QByteArray("[Main]\rA=1\rB=new\r");
        // The bare "Para" line is the key's first occurrence, so it is the one rewritten, and the
        // later "Para=4" stays.
        QTest::newRow("key without = replaced") << QByteArray("[Main]\nPara\nPara=4\n") << "Main"
                                                << "Para"
                                                << "2" << QByteArray("[Main]\nPara=2\nPara=4\n");
        // An empty value still writes "=", so the line becomes a key with an empty value.
        QTest::newRow("key without = given an empty value")
            << QByteArray("[Main]\nPara\nPara=4\n") << "Main"
            << "Para"
            << "" << QByteArray("[Main]\nPara=\nPara=4\n");
        // "[Default  ]" is not the section "Default", so a fresh section is appended and the old
        // line stays.
        QTest::newRow("header with blanks inside is another section")
            << QByteArray("[Default  ]\nA=1\n") << "Default"
            << "A"
            << "2" << QByteArray("[Default  ]\nA=1\n[Default]\nA=2\n");
        // The unclosed header does not end "Main", so the new key lands after "B=2", which still
        // belongs to it.
        QTest::newRow("header without ] stays in its section")
            << QByteArray("[Main]\nA=1\n[Broken\nB=2\n") << "Main"
            << "C"
            << "new" << QByteArray("[Main]\nA=1\n[Broken\nB=2\nC=new\n");
        // A name holding "]" is written as it stands and reads back, since a header name runs to
        // the last "]".
        QTest::newRow("section with ] reads back")
            << QByteArray("[Main]\nA=1\n") << "a]b"
            << "K"
            << "new" << QByteArray("[Main]\nA=1\n[a]b]\nK=new\n");
        // Only the text before the first line break is written: "x\r\n[Evil]\nB=2" becomes "x",
        // and the write cannot add a header or key.
        QTest::newRow("line break cannot add lines")
            << QByteArray("[Main]\nA=1\n") << "Main"
            << "A"
            << "x\r\n[Evil]\nB=2" << QByteArray("[Main]\nA=x\n");
        // Lines that are not rewritten keep their exact bytes, Windows-1252 ones included.
        QTest::newRow("Windows-1252 lines untouched")
            << QByteArray("[Main]\nDir=C:\\Vid\xe9os\\\n; f\xfcr\nProfile=0\n") << "Main"
            << "Profile"
            << "1" << QByteArray("[Main]\nDir=C:\\Vid\xe9os\\\n; f\xfcr\nProfile=1\n");
        // The line being replaced was Windows-1252, so the new value is encoded the same way: é
        // becomes E9 and € becomes 80.
        QTest::newRow("Windows-1252 line written as Windows-1252")
            << QByteArray("[Main]\nDir=Vid\xe9os\n") << "Main"
            << "Dir" << QStringLiteral("Caf\u00e9 \u20ac")
            << QByteArray("[Main]\nDir=Caf\xe9 \x80\n");
        // A new line follows the encoding that the rest of the file uses.
        QTest::newRow("new line of a Windows-1252 file")
            << QByteArray("[Main]\nDir=Vid\xe9os\n") << "Main"
            << "New" << QStringLiteral("\u00e9") << QByteArray("[Main]\nDir=Vid\xe9os\nNew=\xe9\n");
        QTest::newRow("UTF-8 line written as UTF-8")
            << QByteArray("[Main]\nDir=Vid\xc3\xa9os\nA=1\n") << "Main"
            << "Dir" << QStringLiteral("Caf\u00e9") << QByteArray("[Main]\nDir=Caf\xc3\xa9\nA=1\n");
        // U+2192 has no Windows-1252 byte, so this line falls back to UTF-8.
        QTest::newRow("what Windows-1252 cannot hold is UTF-8")
            << QByteArray("[Main]\nDir=Vid\xe9os\n") << "Main"
            << "Dir" << QStringLiteral("\u2192") << QByteArray("[Main]\nDir=\xe2\x86\x92\n");
        // In Windows-1252, "Ã©" would be C3 A9, which reads back as é under UTF-8; to avoid that,
        // the value is written as UTF-8 so that it reads back the same.
        QTest::newRow("Windows-1252 bytes that would read as UTF-8")
            << QByteArray("[Main]\nDir=Vid\xe9os\n") << "Main"
            << "Dir" << QStringLiteral("\u00c3\u00a9")
            << QByteArray("[Main]\nDir=\xc3\x83\xc2\xa9\n");
        QTest::newRow("new file is UTF-8")
            << QByteArray() << "Main"
            << "K" << QStringLiteral("\u00e9") << QByteArray("[Main]\nK=\xc3\xa9\n");
        // The new value equals what the line already reads as once blanks and quotes are removed,
        // so the line keeps its spacing, quotes and CRLF.
        QTest::newRow("a value that reads the same keeps its line")
            << QByteArray("[Main]\nDir = \"C:\\x\"\r\nA=1\n") << "Main"
            << "Dir"
            << "C:\\x" << QByteArray("[Main]\nDir = \"C:\\x\"\r\nA=1\n");
        // A header at the very end of the file without a line ending gets one before the new key.
        QTest::newRow("after a header that ends the file")
            << QByteArray("[Main]\nA=1\n[Other]") << "Other"
            << "B"
            << "new" << QByteArray("[Main]\nA=1\n[Other]\nB=new\n");
        // A rewritten last line gains the final line ending it was missing.
        QTest::newRow("missing final line ending") << QByteArray("[Main]\nA=1") << "Main"
                                                   << "A"
                                                   << "new" << QByteArray("[Main]\nA=new\n");
    }
    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Each row gets its own temporary folder, so files from one row never reach another.
        TempAppDir dir;
        const QString path = dir.Path("test.ini");
        if (!before.isNull()) {
            dir.WriteFile("test.ini", before);
        }
        const IniFile ini(path);
        QVERIFY(ini.WriteString(section, key, value));
        QCOMPARE(Contents(path), after);
        // What is read back is the part of the value before the first CR, the same part the write
        // kept: "x\r\n[Evil]\nB=2" reads back as "x".
        QCOMPARE(ini.ReadString(section, key), value.section(u'\r', 0, 0));
    }

    void typedWrites()
    {
        TempAppDir dir;
        const IniFile ini(dir.Path("t.ini"));
        QVERIFY(ini.WriteBool("Main", "On", true));
        QVERIFY(ini.WriteBool("Main", "Off", false));
        QVERIFY(ini.WriteInteger("Main", "N", -12));
        // Booleans are written as 1 and 0, and every write appends to the same section in call
        // order.
        QCOMPARE(Contents(ini.Path()), QByteArray("[Main]\nOn=1\nOff=0\nN=-12\n"));
        QCOMPARE(ini.ReadInteger("Main", "N", 0), -12);
    }

    // Both failures report the same message naming the path, and neither one changes anything on
    // disk.
    void failedWrites()
    {
        TempAppDir dir;
        const QString path = dir.WriteFile("ro.ini", "[Main]\nA=1\n");
        // A file readable by everyone but writable by no one.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const IniFile ini(path);
        QVERIFY(!ini.WriteString("Main", "A", "2"));
        QCOMPARE(ini.WriteError(), "Unable to write to " + path);
        QCOMPARE(Contents(path), QByteArray("[Main]\nA=1\n"));

        // Folders that are missing are not created: the write fails.
        const IniFile nowhere(dir.Path("no/such/folder/p.ini"));
        QVERIFY(!nowhere.WriteString("Main", "A", "2"));
        QCOMPARE(nowhere.WriteError(), "Unable to write to " + dir.Path("no/such/folder/p.ini"));
    }

    // A file that exists but cannot be read reads as empty, and a write would lose its other
    // keys: it fails and leaves the file alone.
    void unreadableFile()
    {
        TempAppDir dir;
        constexpr auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The folder is open to every user, so a failing write must come from the file itself and
        // not from its folder.
        const QString folder = OpenFolder(dir, "open", all);
        const QString path = folder + "/p.ini";
        dir.WriteFile("open/p.ini", "[Main]\nA=1\nB=2\n");
        // The file is left writable but not readable.
        QFile::setPermissions(path, QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
        int code = -1;
        // Reading the unreadable file finds nothing and is no error: exit code 0.
        QCOMPARE(IniTool({"read", path, "Main", "A"}, &code), QByteArray("<absent>"));
        QCOMPARE(code, 0);
        // Writing fails with exit code 1 because the key B could not be read and would be lost.
        QCOMPARE(IniTool({"write", path, "Main", "A", "5"}, &code),
                 ("Unable to write to " + path).toUtf8());
        QCOMPARE(code, 1);
        QCOMPARE(Contents(path), QByteArray("[Main]\nA=1\nB=2\n"));
    }

    // Without a temporary file beside it, a writable file is written in place.
    void folderNotWritable()
    {
        TempAppDir dir;
        constexpr auto enter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const QString folder = OpenFolder(dir, "closed", enter | QFile::WriteOwner);
        const QString path = dir.WriteFile("closed/p.ini", "[Main]\nA=1\nB=2\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
        // Writing is removed from the folder, so no new entry can be made in it.
        QFile::setPermissions(folder, enter);
        int code = -1;
        // The folder is closed to the tool: it cannot create a file there.
        QCOMPARE(IniTool({"write", folder + "/new.ini", "Main", "A", "1"}, &code),
                 ("Unable to write to " + folder + "/new.ini").toUtf8());
        QCOMPARE(code, 1);
        // The existing file is writable, so the write succeeds in place.
        QCOMPARE(IniTool({"write", path, "Main", "A", "5"}, &code), QByteArray("ok"));
        QCOMPARE(code, 0);
        QCOMPARE(Contents(path), QByteArray("[Main]\nA=5\nB=2\n"));
        // A hidden temporary file would appear here, so the list shows that none was made.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"p.ini"});
        // The owner gets write access back, since removing the folder's entries needs it.
        QFile::setPermissions(folder, enter | QFile::WriteOwner);
    }

    // The replacement leaves no temporary file behind and keeps the file's permissions.
    void atomicReplacement()
    {
        TempAppDir dir;
        // Owner-only permissions, distinct from the defaults, so the check shows whether the mode
        // is carried over.
        const QString path = dir.WriteFile("p.ini", "[Main]\nA=1\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(IniFile(path).WriteString("Main", "A", "2"));
        // Hidden files are included so that a leftover temporary file would show up.
        QCOMPARE(QDir(dir.Path("")).entryList(QDir::Files | QDir::Hidden), QStringList{"p.ini"});
        // The mask limits the comparison to part of the permission bits before checking that the
        // owner-only mode survived the replacement.
        QCOMPARE(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    }
};

BRINDLE_TEST_CLASS(TestIni)
#include "tst_ini.moc"
