// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(BRINDLE_SOURCE_DIR "/tests/fixtures/profiles/") + name;
}

// Runs BuildProfileArgs and folds its outcome into one string: the built arguments, or "error: "
// plus the message when the returned ProfileError is set. A single QCOMPARE can then check either
// outcome.
QString Args(const QString& path, const ProfileStore& store)
{
    QString args;
    const ProfileError error = BuildProfileArgs(path, store, args);
    return error ? "error: " + *error : args;
}

// Collects the row names of one group in the order the store holds them. Tests can then compare a
// group's layout without comparing every field.
QStringList Names(const ProfileStore& store, ProfileGroup g)
{
    QStringList names;
    for (const ProfileRow& row : store.Rows(g)) {
        names += row.name;
    }
    return names;
}

} // namespace

class TestProfiles : public QObject
{
    Q_OBJECT
private slots:
    // An item counts only once a comma closes it. Text after the last comma is dropped, so "A,B,C"
    // gives A and B, and "320x240" alone gives nothing. Empty items and blanks around items are
    // kept as they are.
    void splitCommaList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("closed") << "A,B,C," << QStringList{"A", "B", "C"};
        QTest::newRow("last item dropped") << "A,B,C" << QStringList{"A", "B"};
        QTest::newRow("empty item counts") << ",A," << QStringList{"", "A"};
        QTest::newRow("blanks kept") << " a , b," << QStringList{" a ", " b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no comma") << "320x240" << QStringList{};
        QTest::newRow("one size without closing comma")
            << "320x240,640x480" << QStringList{"320x240"};
    }
    void splitCommaList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitCommaList(text), items);
    }

    // Seven entries are set up, but only regular, non-hidden files ending in ".apf" in any letter
    // case are listed. The folder "d.apf", ".hidden.apf", "c.txt" and "noext" are left out.
    void listOrder()
    {
        TempAppDir app;
        app.WriteFile("Profiles/b.apf", "");
        app.WriteFile("Profiles/A.APF", "");
        app.WriteFile("Profiles/c.txt", "");
        app.WriteFile("Profiles/.hidden.apf", "");
        app.WriteFile("Profiles/noext", "");
        app.WriteFile("Profiles/my.profile.Apf", "");
        QDir(app.Path("Profiles")).mkdir("d.apf");
        const FileListing files = ListFilesByExt(app.Paths().ProfileDir(), ".APF");
        QVERIFY(files.error.isEmpty());
        QCOMPARE(files.names, (QStringList{"A.APF", "b.apf", "my.profile.Apf"}));
        // ListProfiles gives the same files with only the final extension cut off, so
        // "my.profile.Apf" becomes "my.profile".
        QCOMPARE(ListProfiles(app.Paths().ProfileDir()).names,
                 (QStringList{"A", "b", "my.profile"}));
    }

    // A folder that does not exist yields no names and an error message rather than an empty
    // success.
    void listMissingFolder()
    {
        TempAppDir app;
        const FileListing files = ListProfiles(app.Path("Nowhere/"));
        QVERIFY(files.names.isEmpty());
        // The path stands apart from the sentence's full stop.
        QCOMPARE(files.error, "Cannot open the folder \"" + app.Path("Nowhere/") + "\".");
    }

    // A store built with no profile already holds the designed rows of each group, in this fixed
    // order. It has no output extension until a profile is loaded.
    void designedRows()
    {
        const ProfileStore store;
        QCOMPARE(Names(store, ProfileGroup::Video),
                 (QStringList{"Video Codec", "Video Size", "Bit Rate", "Frame Rate", "Aspect",
                              "Disable Video"}));
        QCOMPARE(Names(store, ProfileGroup::Audio),
                 (QStringList{"Audio Codec", "Audio Bitrate", "Sample Rate", "Channels", "Volumn",
                              "Disable Audio"}));
        QCOMPARE(Names(store, ProfileGroup::Advanced),
                 (QStringList{"Bit Exact Algorithms", "Deinterlace"}));
        QVERIFY(store.OutputExt().isEmpty());
    }

    // SetText finds rows by name in any letter case and emits rowChanged. A name it does not find
    // is appended as a new row, with rowAppended emitted instead.
    void storeRows()
    {
        ProfileStore store;
        QSignalSpy appended(&store, &ProfileStore::rowAppended);
        QSignalSpy changed(&store, &ProfileStore::rowChanged);
        store.SetText(ProfileGroup::Video, "bit rate", "900k");
        QCOMPARE(store.Text(ProfileGroup::Video, "Bit Rate"), QStringLiteral("900k"));
        QCOMPARE(changed.size(), 1);
        store.SetText(ProfileGroup::Audio, "New Row", "x");
        QCOMPARE(appended.size(), 1);
        QCOMPARE(store.RowName(ProfileGroup::Audio, store.RowCount(ProfileGroup::Audio) - 1),
                 QStringLiteral("New Row"));
        // The fields are name, text, a flag and a pick list. A second row whose name differs only
        // in case is accepted, and Text then returns the first match.
        store.AppendRow(ProfileGroup::Audio, {"new row", "second", false, {}});
        QCOMPARE(store.Text(ProfileGroup::Audio, "NEW ROW"), QStringLiteral("x")); // first match
        QVERIFY(store.Text(ProfileGroup::Advanced, "Missing").isEmpty());
    }

    // Loading example.apf takes the output extension from the profile's type. It fills each group
    // with only the rows the profile lists, replacing the designed rows.
    void workedExample()
    {
        ProfileStore store;
        const QString path = Fixture("example.apf");
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(store.OutputExt(), QStringLiteral(".avi"));
        QCOMPARE(
            store.Rows(ProfileGroup::Video),
            (QList<ProfileRow>{
                {"Video Codec", "Codec B", true, {"Codec A", "Codec B"}},
                {"Video Size", "Original Size", true, {"Original Size", "320x240", "Custom Size"}},
                {"Bit Rate", "800k", false, {}}}));
        QCOMPARE(store.Rows(ProfileGroup::Audio),
                 (QList<ProfileRow>{{"Disable Audio", "Yes", true, {}}}));
        QCOMPARE(store.Rows(ProfileGroup::Advanced),
                 (QList<ProfileRow>{{"Deinterlace", "No", true, {"No", "Yes"}}}));
        // The grid height is 18 per row: three video rows give 54 and one audio row gives 18.
        QCOMPARE(store.GridHeight(ProfileGroup::Video), 3 * 18);
        QCOMPARE(store.GridHeight(ProfileGroup::Audio), 18);

        // "Original Size" adds no option, and the fixed "Disable Audio" adds "-na ". The picked
        // caption "Codec B" contributes "cb" rather than the caption itself.
        QCOMPARE(Args(path, store), QStringLiteral(" -vc cb -vb 800k -na "));
        store.SetText(ProfileGroup::Video, "Video Size", "320x240");
        store.SetText(ProfileGroup::Video, "Bit Rate", "1200k");
        store.SetText(ProfileGroup::Advanced, "Deinterlace", "Yes");
        // Options appear in parameter order. Each piece keeps its own spacing, which leaves two
        // spaces before "-di".
        QCOMPARE(Args(path, store), QStringLiteral(" -vc cb -size 320x240 -vb 1200k -na  -di "));
        store.SetText(ProfileGroup::Video, "Video Size", "640x480"); // a custom size
        store.SetText(ProfileGroup::Video, "Bit Rate", "");
        // A size outside the pick list is passed through as typed. An empty bit rate drops "-vb"
        // altogether.
        QCOMPARE(Args(path, store), QStringLiteral(" -vc cb -size 640x480 -na  -di "));
        store.SetText(ProfileGroup::Video, "Video Size", "320X240"); // caption in another case
        store.SetText(ProfileGroup::Video, "Bit Rate", "\\");        // typed "\": option alone
        // Captions match in any case, so "320X240" yields the listed "320x240". A lone backslash
        // keeps the option but with an empty value.
        QCOMPARE(Args(path, store), QStringLiteral(" -vc cb -size 320x240 -vb  -na  -di "));
    }

    // Rows the store does not hold count as empty: fixed parameters still add their value.
    void argsFromAnotherProfile()
    {
        const ProfileStore designed;
        // The designed store holds none of this profile's rows except "Disable Audio", so only
        // "-na " is built. A missing file builds an empty string and reports no error.
        QCOMPARE(Args(Fixture("example.apf"), designed), QStringLiteral(" -na "));
        QCOMPARE(Args(Fixture("missing.apf"), designed), QString());
    }

    // A load that fails midway keeps what it read before the failure: the new extension and the
    // rows up to the failing one. The failing row's text stays empty.
    void loadErrors()
    {
        ProfileStore store;
        QCOMPARE(LoadProfile(Fixture("example.apf"), store), ProfileError{});
        QSignalSpy heights(&store, &ProfileStore::gridHeightsChanged);
        QCOMPARE(LoadProfile(Fixture("bad_index.apf"), store),
                 ProfileError{"List index out of bounds (2)"});
        QCOMPARE(store.OutputExt(), QStringLiteral(".mkv"));
        QCOMPARE(Names(store, ProfileGroup::Video), QStringList{"Video Codec"});
        QCOMPARE(Names(store, ProfileGroup::Audio),
                 QStringList{"Audio Codec"}); // Channels not read
        QVERIFY(store.Text(ProfileGroup::Audio, "Audio Codec").isEmpty());
        // On failure the grid heights are neither recomputed nor signalled, so Video still shows
        // 54 from example.apf.
        QCOMPARE(heights.size(), 0);
        QCOMPARE(store.GridHeight(ProfileGroup::Video),
                 3 * 18); // as the last complete load left it

        // A missing file changes nothing.
        QCOMPARE(LoadProfile(Fixture("missing.apf"), store), ProfileError{});
        QCOMPARE(store.OutputExt(), QStringLiteral(".mkv"));
    }

    // The profile loads cleanly, but building with the default values fails on a list index. Once
    // "Aspect" holds a typed value, the same build succeeds.
    void buildErrors()
    {
        ProfileStore store;
        QCOMPARE(LoadProfile(Fixture("short_values.apf"), store), ProfileError{});
        QCOMPARE(store.OutputExt(), QStringLiteral(".mp4")); // Type absent
        QCOMPARE(Args(Fixture("short_values.apf"), store),
                 QStringLiteral("error: List index out of bounds (2)"));
        store.SetText(ProfileGroup::Video, "Aspect", "4:3");
        QCOMPARE(Args(Fixture("short_values.apf"), store), QStringLiteral(" -aspect 4:3"));
    }

    // A "Sort" other than 1, 2 or 3 leaves the parameter out of loading, building and saving.
    void otherSortLeftOut()
    {
        ProfileStore store;
        QCOMPARE(LoadProfile(Fixture("odd_sort.apf"), store), ProfileError{});
        QCOMPARE(Names(store, ProfileGroup::Video), QStringList{"Video Codec"});
        QCOMPARE(Names(store, ProfileGroup::Advanced), QStringList{"Deinterlace"});
        // Only the parameters with a valid "Sort" give arguments; the others add nothing.
        QCOMPARE(Args(Fixture("odd_sort.apf"), store), QStringLiteral(" -c:v libx264 -vf yadif"));
    }

    // Every case loads without error, holds no audio rows and builds nothing. An empty type gives
    // "." as the extension, and no "Main" section falls back to ".mp4". A "Para" line without "="
    // stops the later "Para=1" from counting.
    void degenerateProfiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("ext");
        QTest::newRow("empty type") << QByteArray("[Main]\nType=\nPara=0\n") << ".";
        QTest::newRow("negative Para") << QByteArray("[Main]\nType=mov\nPara=-3\n0=X\n") << ".mov";
        QTest::newRow("no Main") << QByteArray("[Other]\nA=1\n") << ".mp4";
        QTest::newRow("every cmd empty")
            << QByteArray("[Main]\nPara=1\n0=A\n[A]\nSort=1\nList=0\nCaption=x\n") << ".mp4";
        QTest::newRow("Para without =, a later Para= does not count")
            << QByteArray("[Main]\nType=mov\nPara\nPara=1\n0=A\n"
                          "[A]\nSort=2\nList=0\ncmd=-x\nCaption=y\n")
            << ".mov";
        QTest::newRow("empty section name")
            << QByteArray("[Main]\nPara=1\n0=\n[]\nSort=2\nList=0\ncmd=-x\nCaption=y\n") << ".mp4";
    }
    // An empty audio group still reports a height of 18, one row's worth.
    void degenerateProfiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, ext);
        TempAppDir app;
        const QString path = app.WriteFile("Profiles/p.apf", content);
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(store.OutputExt(), ext);
        QCOMPARE(store.RowCount(ProfileGroup::Audio), 0);
        QCOMPARE(store.GridHeight(ProfileGroup::Audio), 18);
        QCOMPARE(Args(path, store), QString());
    }

    // Only the parameter numbers "Main" holds are visited, in the order of their numbers.
    void parameterNumbers_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("video");
        QTest::addColumn<QStringList>("audio");
        QTest::addColumn<QString>("args");
        // Only listed parameter numbers are visited, so a huge "Para" and keys with gaps, leading
        // zeros or beyond "Para" still give just the rows below. After loading, saving writes an
        // edited caption back to the matching section.
        QTest::newRow("huge Para")
            << "huge_para.apf" << QStringList{"Bit Rate"} << QStringList{} << " -b:v 800k";
        QTest::newRow("gaps, leading zeros, beyond Para")
            << "sparse_keys.apf" << QStringList{"Bit Rate"} << QStringList{"Channels"}
            << " -b:v 800k -ac 2";
    }
    void parameterNumbers()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, video);
        QFETCH(QStringList, audio);
        QFETCH(QString, args);
        TempAppDir app;
        const QString path = app.Path("Profiles/p.apf");
        // The fixture is copied into a temporary folder so the save touches only the copy.
        QVERIFY(QFile::copy(Fixture(fixture), path));
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(Names(store, ProfileGroup::Video), video);
        QCOMPARE(Names(store, ProfileGroup::Audio), audio);
        QCOMPARE(Args(path, store), args);
        store.SetText(ProfileGroup::Video, "Bit Rate", "1200k");
        QCOMPARE(SaveProfile(path, store), ProfileError{});
        QCOMPARE(IniFile(path).ReadString("Bit Rate", "Caption"), QStringLiteral("1200k"));
    }

    // A profile written on Windows: read as Windows-1252, and saved without a changed byte
    // outside the keys written, which keep the file's encoding.
    void windows1252Profile()
    {
        TempAppDir app;
        const QString path = app.Path("Profiles/p.apf");
        QVERIFY(QFile::copy(Fixture("cp1252.apf"), path));
        // Makes the copy writable by its owner before it is saved.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(store.Rows(ProfileGroup::Audio),
                 (QList<ProfileRow>{{QStringLiteral("Lautst\u00e4rke"),
                                     QStringLiteral("Lautst\u00e4rke normal"),
                                     true,
                                     {"Leise", QStringLiteral("Lautst\u00e4rke normal")}}}));
        QCOMPARE(store.Rows(ProfileGroup::Video),
                 (QList<ProfileRow>{{QStringLiteral("Gr\u00f6\u00dfe"), "Original", false, {}}}));
        store.SetText(ProfileGroup::Video, QStringLiteral("Gr\u00f6\u00dfe"),
                      QStringLiteral("1280\u00d7720"));
        QCOMPARE(Args(path, store), QStringLiteral(" -af  -s 1280\u00d7720"));
        QCOMPARE(SaveProfile(path, store), ProfileError{});
        QFile original(Fixture("cp1252.apf"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray expected = original.readAll();
        // Only the Caption and Value lines of the edited row may differ, with the multiplication
        // sign as the single Windows-1252 byte 0xD7. The literal is split because "\xd7720" would
        // be read as one hex escape.
        expected.replace("Caption=Original\r\nValue=Original\r\n", "Caption=1280\xd7"
                                                                   "720\r\nValue=1280\xd7"
                                                                   "720\r\n");
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), expected);
    }

    void saveProfile()
    {
        TempAppDir app;
        QFile::copy(Fixture("example.apf"), app.Path("Profiles/example.apf"));
        const QString path = app.Path("Profiles/example.apf");
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        // The caption is given in another case; it still matches "Codec A", so Index is saved as
        // 0.
        store.SetText(ProfileGroup::Video, "Video Codec", "codec a"); // caption, other case
        store.SetText(ProfileGroup::Video, "Bit Rate", "1500k");
        store.SetText(ProfileGroup::Advanced, "Deinterlace", "Sometimes"); // no caption
        store.SetText(ProfileGroup::Audio, "Disable Audio", "No");         // read-only: kept
        QCOMPARE(SaveProfile(path, store), ProfileError{});
        const IniFile ini(path);
        // 99 is the default, which makes a missing key show. "Sometimes" matches no caption, so
        // its Index is -1. The read-only "Disable Audio" keeps "Yes", and "cmd" and "Para" are not
        // rewritten.
        QCOMPARE(ini.ReadInteger("Video Codec", "Index", 99), 0);
        QCOMPARE(ini.ReadString("Bit Rate", "Caption"), QStringLiteral("1500k"));
        QCOMPARE(ini.ReadString("Bit Rate", "Value"), QStringLiteral("1500k"));
        QCOMPARE(ini.ReadInteger("Deinterlace", "Index", 99), -1);
        QCOMPARE(ini.ReadString("Disable Audio", "Caption"), QStringLiteral("Yes"));
        QCOMPARE(ini.ReadString("Video Codec", "cmd"), QStringLiteral("-vc"));
        QCOMPARE(ini.ReadString("Main", "Para"), QStringLiteral("5"));

        // The store of another profile writes nothing into this one.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        ProfileStore other;
        // The failed load still leaves rows in the other store. Saving them into this profile must
        // leave every byte of the file as it was.
        QCOMPARE(LoadProfile(Fixture("bad_index.apf"), other).has_value(), true);
        QCOMPARE(SaveProfile(path, other), ProfileError{});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // The typed bit rate is used for building but is not saved, so reloading gives back 128k. The
    // "Channels" pick "Mono" is saved and survives the reload.
    void readOnlyPickList()
    {
        TempAppDir app;
        QFile::copy(Fixture("read_only_pick.apf"), app.Path("Profiles/r.apf"));
        const QString path = app.Path("Profiles/r.apf");
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        store.SetText(ProfileGroup::Audio, "Audio Bitrate", "192k");
        store.SetText(ProfileGroup::Audio, "Channels", "Mono");
        QCOMPARE(Args(path, store), QStringLiteral(" -b:a 192k -ac 1"));
        QCOMPARE(SaveProfile(path, store), ProfileError{});
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(store.Text(ProfileGroup::Audio, "Audio Bitrate"), QStringLiteral("128k"));
        QCOMPARE(store.Text(ProfileGroup::Audio, "Channels"), QStringLiteral("Mono"));
    }

    // A file readable only by its owner cannot be saved, and the error names the path.
    void saveFails()
    {
        TempAppDir app;
        const QString path = app.Path("Profiles/ro.apf");
        QFile::copy(Fixture("example.apf"), path);
        QFile::setPermissions(path, QFile::ReadOwner);
        ProfileStore store;
        QCOMPARE(LoadProfile(path, store), ProfileError{});
        QCOMPARE(SaveProfile(path, store), ProfileError{"Unable to write to " + path});
    }

    // The target's own content is replaced by the source's content with the store's edits, while
    // the source file stays as it was.
    void saveAs()
    {
        TempAppDir app;
        const QString source = app.Path("Profiles/example.apf");
        QFile::copy(Fixture("example.apf"), source);
        const QString target = app.WriteFile("Profiles/copy.apf", "[Main]\nType=old\n");
        ProfileStore store;
        QCOMPARE(LoadProfile(source, store), ProfileError{});
        store.SetText(ProfileGroup::Video, "Bit Rate", "2500k");
        QCOMPARE(SaveProfileAs(source, target, store), ProfileError{});
        QCOMPARE(IniFile(target).ReadString("Main", "Type"), QStringLiteral("avi"));
        QCOMPARE(IniFile(target).ReadString("Bit Rate", "Caption"), QStringLiteral("2500k"));
        QCOMPARE(IniFile(source).ReadString("Bit Rate", "Caption"), QStringLiteral("800k"));

        // Onto itself: saved, not lost.
        QCOMPARE(SaveProfileAs(source, source, store), ProfileError{});
        QCOMPARE(IniFile(source).ReadString("Bit Rate", "Caption"), QStringLiteral("2500k"));
        QCOMPARE(IniFile(source).ReadString("Main", "Type"), QStringLiteral("avi"));

        // Onto a profile marked read-only: refused, as OK refuses it, and left alone.
        const QString readOnly = app.WriteFile("Profiles/ro.apf", "[Main]\nType=old\n");
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QCOMPARE(SaveProfileAs(source, readOnly, store),
                 ProfileError{"Unable to write to " + readOnly});
        QCOMPARE(IniFile(readOnly).ReadString("Main", "Type"), QStringLiteral("old"));
        // The mask 0x7077 keeps the owner, group and other bits. It drops the 0x0700 user bits,
        // which depend on who runs the test.
        QCOMPARE(QFile::permissions(readOnly) & 0x7077,
                 QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

        // From a missing source: nothing happens.
        QCOMPARE(SaveProfileAs(app.Path("Profiles/none.apf"), app.Path("Profiles/n2.apf"), store),
                 ProfileError{});
        // When the source is missing, no target file is created.
        QVERIFY(!QFile::exists(app.Path("Profiles/n2.apf")));
    }

    // Every shipped profile loads and builds; its default arguments are printed for a reader.
    void shippedProfiles()
    {
        // Every shipped profile must load and build a non-empty argument string, and there must be
        // at least nine of them.
        const QString folder = QStringLiteral(BRINDLE_SOURCE_DIR "/data/Profiles/");
        const FileListing listing = ListProfiles(folder);
        QVERIFY(listing.error.isEmpty());
        QVERIFY(listing.names.size() >= 9);
        for (const QString& name : listing.names) {
            ProfileStore store;
            const QString path = folder + name + ".apf";
            QCOMPARE(LoadProfile(path, store), ProfileError{});
            QString args;
            QCOMPARE(BuildProfileArgs(path, store, args), ProfileError{});
            qInfo().noquote() << name << "->" << store.OutputExt() << ":" << args;
            QVERIFY(!args.isEmpty());
            // A Video Size that offers a pick list must include both "Original Size" and "Custom
            // Size".
            const ProfileRow* size = store.Row(ProfileGroup::Video, "Video Size");
            if (size && !size->pickList.isEmpty()) {
                QVERIFY(size->pickList.contains("Original Size"));
                QVERIFY(size->pickList.contains("Custom Size"));
            }
        }
    }
};

BRINDLE_TEST_CLASS(TestProfiles)
#include "tst_profiles.moc"
