/*
 * Runs the preference store against real files in a temporary folder: a file is loaded, values are
 * read or set in memory, and the bytes that WritePrefsFile puts out are compared with the expected
 * ones. The format is a line holding a name followed by a line holding its value. The store is
 * static and outlives a test object, so the fixture resets it before and after each test, and a
 * test that must see what reached the file resets and loads again.
 */
#include "core/EasyPrefs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Lookup {
    const char* name;
    // "<default>" means the name must be absent; "" means it is present with an empty value.
    const char* expected; // as GetPrefString with default "<default>"
};

struct FormatCase {
    const char* title;
    const char* fileIn;                 // nullptr: no file
    std::vector<Lookup> lookups;
    // Applied in this order after the lookups. New names are appended as they come, so the order
    // shows in fileOut.
    std::vector<std::pair<const char*, const char*>> sets;
    const char* fileOut;
};

class EasyPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EasyPrefs::reset();
        // Only the path is formed here. The first format case therefore also needs InitPrefFileAt
        // to create the missing prefs folder.
        path = dir.filePath("prefs/.ZarnoUtilPrefs");
    }
    void TearDown() override { EasyPrefs::reset(); }

    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(EasyPrefsTest, FileFormatCases)
{
    // Rows without sets show what a plain load and write changes: "Tab\r\n7\r\n" comes back as
    // "Tab\n7\n", and a last name without a value gains an empty line.
    const FormatCase cases[] = {
        {"no file: created empty, written in set order", nullptr, {{"FolderPath", "<default>"}},
         {{"winLEFT", "10"}, {"Verbose", "false"}}, "winLEFT\n10\nVerbose\nfalse\n"},
        {"empty file holds no entries", "", {{"", "<default>"}}, {{"Tab", "0"}}, "Tab\n0\n"},
        {"names match without regard to case and keep their own case", "folderpath\n/a/\n",
         {{"FolderPath", "/a/"}}, {{"FOLDERPATH", "/b/"}}, "folderpath\n/b/\n"},
        {"first of equal names counts; the second is rewritten unchanged", "Tab\n1\nTab\n2\n",
         {{"tab", "1"}}, {{"Tab", "3"}}, "Tab\n3\nTab\n2\n"},
        {"unknown names keep their places; new names follow", "Other\nx\nTab\n1\n",
         {{"Other", "x"}}, {{"First", "1"}, {"Tab", "0"}}, "Other\nx\nTab\n0\nFirst\n1\n"},
        {"odd number of lines: last name gets the empty value", "Tab\n1\nFolderPath",
         {{"FolderPath", ""}}, {}, "Tab\n1\nFolderPath\n\n"},
        {"blanks are part of names and values", " Tab\n 5 \n", {{"Tab", "<default>"}, {" Tab", " 5 "}},
         {}, " Tab\n 5 \n"},
        {"CR before LF is not part of the line", "Tab\r\n7\r\n", {{"Tab", "7"}}, {}, "Tab\n7\n"},
        {"UTF-8 values survive", "FolderPath\n/home/\xc3\xa9t\xc3\xa9/\n", {{"FolderPath", "/home/\xc3\xa9t\xc3\xa9/"}},
         {}, "FolderPath\n/home/\xc3\xa9t\xc3\xa9/\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.title);
        EasyPrefs::reset();
        // Each row leaves a written file behind, which the "no file" row must not find wherever it
        // stands in the table.
        QFile::remove(path);
        // An empty string is not a null pointer, so the "empty file" row still writes a file of no
        // bytes.
        if (c.fileIn)
            writeFile(path, c.fileIn);
        EasyPrefs::InitPrefFileAt(path);
        EXPECT_TRUE(QFileInfo::exists(path));
        for (const Lookup& l : c.lookups)
            EXPECT_EQ(EasyPrefs::GetPrefString(QString::fromUtf8(l.name), "<default>"), QString::fromUtf8(l.expected)) << l.name;
        for (const auto& [name, value] : c.sets)
            EasyPrefs::SetPrefString(QString::fromUtf8(name), QString::fromUtf8(value));
        ASSERT_TRUE(EasyPrefs::WritePrefsFile());
        EXPECT_EQ(readFile(path), QByteArray(c.fileOut));
    }
}

TEST_F(EasyPrefsTest, NumbersAndBooleansReadAsThePreferenceRulesSay)
{
    // Numbers are cut towards zero (12.9 gives 12, -3.7 gives -3), text and empty values give 0,
    // and twenty nines stop at the largest qint64. Only "true", in any letter case and without
    // blanks, reads as true.
    writeFile(path, "a\n12.9\nb\n-3.7\nc\nabc\nd\n\ne\nTRUE\nf\n1\ng\nyes\nh\ntrue \ni\n99999999999999999999\n");
    EasyPrefs::InitPrefFileAt(path);
    struct {
        const char* name;
        qint64 number;
        bool boolean;
    } const rows[] = {
        {"a", 12, false}, {"b", -3, false}, {"c", 0, false}, {"d", 0, false},  {"e", 0, true},
        {"f", 1, false},  {"g", 0, false},  {"h", 0, false}, {"i", std::numeric_limits<qint64>::max(), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // 42 is no row's expected number, so falling back to the default for an unreadable value
        // would show. The default is for missing names alone.
        EXPECT_EQ(EasyPrefs::GetPrefNumber(r.name, 42), r.number);
        EXPECT_EQ(EasyPrefs::GetPrefBoolean(r.name, true), r.boolean);
    }
    EXPECT_EQ(EasyPrefs::GetPrefNumber("missing", -17), -17);
    EXPECT_TRUE(EasyPrefs::GetPrefBoolean("missing", true));
    EXPECT_FALSE(EasyPrefs::GetPrefBoolean("missing", false));

    EasyPrefs::SetPrefNumber("winLEFT", -250);
    EasyPrefs::SetPrefBoolean("Verbose", true);
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    // Drops the entries in memory, so the values below can only come from the file.
    EasyPrefs::reset();
    EasyPrefs::InitPrefFileAt(path);
    EXPECT_EQ(EasyPrefs::GetPrefString("winLEFT", ""), "-250");
    EXPECT_EQ(EasyPrefs::GetPrefNumber("winLEFT", 0), -250);
    EXPECT_EQ(EasyPrefs::GetPrefString("Verbose", ""), "true");
}

// A line end inside a value would shift the lines after it: "x\ny" under Other would turn y into
// the next name. A trailing CR would be lost on loading, since CR before LF is not part of the
// line.
TEST_F(EasyPrefsTest, AValueHoldingALineEndIsNeverStored)
{
    writeFile(path, "FolderPath\n/old/\nTab\n1\n");
    EasyPrefs::InitPrefFileAt(path);
    const struct {
        const char* name;
        QString value;
    } rows[] = {
        {"FolderPath", "/home/a\nb/"},  // existing entry: keeps its stored value
        {"Other", "x\ny"},              // new entry: left out
        {"Third", "x\ry"},
        {"Fourth", "trailing\r"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(EasyPrefs::IsStorable(r.value));
        EXPECT_FALSE(EasyPrefs::SetPrefString(r.name, r.value));
    }
    EXPECT_FALSE(EasyPrefs::SetPrefString("Two\nLines", "v"));
    // A refused entry does not stop later ones from being stored.
    EXPECT_TRUE(EasyPrefs::SetPrefString("Tab", "2"));
    EXPECT_EQ(EasyPrefs::GetPrefString("FolderPath", ""), "/old/");
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    EXPECT_EQ(readFile(path), "FolderPath\n/old/\nTab\n2\n");

    // The next load finds every entry in its place.
    EasyPrefs::reset();
    EasyPrefs::InitPrefFileAt(path);
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 0), 2);
    EXPECT_EQ(EasyPrefs::prefNames().size(), 3);
}

TEST_F(EasyPrefsTest, DefaultLocationIsTheUsersConfigurationFolder)
{
    // The test main points XDG_CONFIG_HOME at a scratch folder that may not exist yet.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Deletes whatever folder the platform reports, so this test must run under the main that
    // redirects it. InitPrefFile then has to create the folder as well as the file.
    QDir(config).removeRecursively();
    EasyPrefs::InitPrefFile(".ZarnoUtilPrefs");
    EXPECT_EQ(EasyPrefs::prefFilePath(), QDir(config).absoluteFilePath(".ZarnoUtilPrefs"));
    EXPECT_TRUE(QFileInfo(EasyPrefs::prefFilePath()).isFile());
}

// The folder listing asks for hidden entries because the preference file's own name starts with a
// dot; the single entry counted is that file.
TEST_F(EasyPrefsTest, RewriteReplacesTheFileWholeAndFailsCleanly)
{
    writeFile(path, "Tab\n1\n");
    EasyPrefs::InitPrefFileAt(path);
    EasyPrefs::SetPrefString("Tab", "2");
    ASSERT_TRUE(EasyPrefs::WritePrefsFile());
    // No temporary files are left beside the preference file.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder where the file should be: the write fails and reports it; nothing crashes.
    EasyPrefs::reset();
    const QString blocked = dir.filePath("blocked/.ZarnoUtilPrefs");
    QDir().mkpath(blocked);
    EasyPrefs::InitPrefFileAt(blocked);
    // A folder cannot be read as a file, so the store holds no entries and the default 5 comes
    // back.
    EXPECT_EQ(EasyPrefs::GetPrefNumber("Tab", 5), 5);
    EasyPrefs::SetPrefNumber("Tab", 1);
    EXPECT_FALSE(EasyPrefs::WritePrefsFile());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}
