// The remote directory model and how a received listing fills it.

#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "core/Globals.h"
#include "ftp/FTPDirectoryClass.h"
#include "ftp/FTPDirectoryListing.h"
#include "ftp/FTPLocalPaths.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <QStringList>
#include <gtest/gtest.h>

using FTPListing::ListingOutcome;

namespace {

QStringList names(const FTPDirList& list)
{
    // Entries come out in list order, so comparing the result checks positions as well as
    // contents.
    QStringList out;
    for (const FTPDirectoryClass& e : list)
        out << e.GetName();
    return out;
}

// Starts a list whose only entry has an empty parent name. Listings parsed with index 0 are filed
// under it, and its direct children report depth 2.
FTPDirList rootList(const QString& root)
{
    FTPDirList list;
    list.emplace_back(root, QString());
    return list;
}

// Trace mode on for the test's life, so that verbose lines are recorded.
struct TraceMode {
    TraceMode() { Globals::m_Verbose = true; }
    // Writes false instead of restoring an earlier value, so of two overlapping instances the
    // first one destroyed ends trace mode for both.
    ~TraceMode() { Globals::m_Verbose = false; }
};

} // namespace

TEST(DirectoryModel, FilesAreHandedOutLastFirstAndLeaveByPosition)
{
    FTPDirectoryClass d("/x", "");
    EXPECT_EQ(d.GetNextFileName(), "");
    EXPECT_EQ(d.TakeNextFileName(), "");
    // The counts are the index of the last element, not the number of elements: -1 for an empty
    // directory, 2 once a, b and c are in. The subdirectory cursor starts at -1 for the same
    // reason.
    EXPECT_EQ(d.GetFileCount(), -1);
    EXPECT_EQ(d.GetSubDirectoryCount(), -1);
    EXPECT_EQ(d.GetNextSubDirectoryName(), "");
    EXPECT_EQ(d.CurrentSubDirectory(), -1);

    d.AddFile("a");
    d.AddFile("b");
    d.AddFile("c");
    // GetNextFileName only looks at the last name, so asking twice gives "c" twice. The name
    // leaves through DeleteFile or TakeNextFileName; a loop that calls GetNextFileName without
    // either would not advance.
    EXPECT_EQ(d.GetNextFileName(), "c");
    EXPECT_EQ(d.GetNextFileName(), "c");
    EXPECT_EQ(d.GetFileCount(), 2);
    d.DeleteFile("c");
    EXPECT_EQ(d.GetNextFileName(), "b");
    EXPECT_EQ(d.GetFileCount(), 1);
    // Deleting a name that is not held changes nothing.
    d.DeleteFile("zzz");
    EXPECT_EQ(d.Files(), QStringList({"a", "b"}));

    // Names differing only in case are different files.
    FTPDirectoryClass e("/y", "/x");
    e.AddFile("a.txt");
    e.AddFile("A.TXT");
    e.AddFile("a.txt");
    e.DeleteFile("A.TXT");
    EXPECT_EQ(e.Files(), QStringList({"a.txt", "a.txt"}));
    // One call removes one entry, not all equal ones: of the two "a.txt" left, one remains.
    e.DeleteFile("a.txt");
    EXPECT_EQ(e.Files(), QStringList({"a.txt"}));
    EXPECT_EQ(e.GetParentDirectoryName(), "/x");

    // Taking by position removes exactly the name handed out, duplicates too.
    FTPDirectoryClass f("/z", "");
    f.AddFile("same");
    f.AddFile("other");
    f.AddFile("same");
    // The last entry goes, at position 2. Removing the first match by name would leave "other",
    // "same" instead of the "same", "other" expected below.
    EXPECT_EQ(f.TakeNextFileName(), "same");
    EXPECT_EQ(f.Files(), QStringList({"same", "other"}));
}

TEST(DirectoryModel, SubdirectoryCursorCountsDown)
{
    FTPDirectoryClass d("/x", "");
    d.AddSubDirectory("/x/a");
    d.AddSubDirectory("/x/b");
    // GetCurrentSubDirectoryName reads at the cursor and leaves it there; GetNextSubDirectoryName
    // reads the same place and then moves one down. Hence "/x/b" three times in a row.
    EXPECT_EQ(d.GetCurrentSubDirectoryName(), "/x/b");
    EXPECT_EQ(d.GetCurrentSubDirectoryName(), "/x/b");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "/x/b");
    // An append sets the cursor to the new last entry, even halfway through a walk. "/x/b" was
    // already given, yet after "/x/c" it is given again, so a caller should add all subdirectories
    // before it starts to walk them.
    d.AddSubDirectory("/x/c");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "/x/c");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "/x/b");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "/x/a");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "");
    EXPECT_EQ(d.GetNextSubDirectoryName(), "");
    EXPECT_EQ(d.GetCurrentSubDirectoryName(), "");
    // Walking moves the cursor only. All three entries are still held after the cursor has run
    // out, so the last index is still 2.
    EXPECT_EQ(d.GetSubDirectoryCount(), 2);

    // Removing entries, given or not yet given, never skips or repeats one.
    FTPDirectoryClass e("/e", "");
    for (const char* s : {"/e/1", "/e/2", "/e/3", "/e/4"})
        e.AddSubDirectory(s);
    // Giving "/e/4" from index 3 leaves the cursor at index 2, on "/e/3". Deleting "/e/4" above it
    // changes nothing, deleting "/e/1" shifts the rest so the cursor must drop to 1, and deleting
    // "/e/3" under it drops it to 0, where "/e/2" waits.
    EXPECT_EQ(e.GetNextSubDirectoryName(), "/e/4");
    e.DeleteSubDirectory("/e/4");  // above the cursor: already given
    e.DeleteSubDirectory("/e/1");  // below the cursor
    e.DeleteSubDirectory("/e/3");  // at the cursor
    e.DeleteSubDirectory("/E/2");  // not there: exact names
    EXPECT_EQ(e.GetNextSubDirectoryName(), "/e/2");
    EXPECT_EQ(e.GetNextSubDirectoryName(), "");
}

TEST(DirectoryModel, LinksAreKeptApart)
{
    FTPDirectoryClass d("/x", "");
    EXPECT_EQ(d.GetLinkCount(), -1);
    d.AddLink("l1");
    d.AddLink("l2");
    EXPECT_EQ(d.GetLinkCount(), 1);
    EXPECT_EQ(d.TakeNextLinkName(), "l2");
    EXPECT_EQ(d.TakeNextLinkName(), "l1");
    EXPECT_EQ(d.TakeNextLinkName(), "");
    // Links have a list and a count of their own, so adding and taking them never shows among the
    // files.
    EXPECT_EQ(d.GetFileCount(), -1);
}

TEST(DirectoryModel, LookupIsExact)
{
    FTPDirList list;
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/pub"), -1);
    list.emplace_back("/pub", "");
    list.emplace_back("/PUB", "");
    list.emplace_back("/pub", "");
    // With "/pub" at positions 0 and 2, the lower position wins.
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/pub"), 0);
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/PUB"), 1);
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/Pub"), -1);
    // A trailing slash is part of the name. Nothing is normalised, so callers must look up the
    // very form that was stored.
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/pub/"), -1);

    // The root renamed to the server's PWD form is found by that form only.
    list.Rename(1, "/srv/ftp/PUB");
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/srv/ftp/PUB"), 1);
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/PUB"), -1);
}

// The index a list keeps must give what a scan from the first entry gives,
// whatever was appended, renamed or erased before.
TEST(DirectoryModel, LookupStaysExactThroughAppendsErasesAndRenames)
{
    // The plain linear search that serves as the reference for IndexOf: first match, or -1.
    auto scan = [](const FTPDirList& list, const QString& name) -> qint64 {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].GetName() == name)
                return qint64(i);
        return -1;
    };
    // Only six names for thousands of steps, so duplicates, renames onto a name already held and
    // lookups of missing names all occur. "/r/a" and "/r/A" differ in case only, and some names
    // are prefixes of others.
    const QStringList names = {"/r", "/r/a", "/r/b", "/r/A", "/r/a/x", "/"};
    struct Case {
        const char* name;
        quint32 seed;
    } const cases[] = {{"seed 1", 1}, {"seed 2", 2}, {"seed 3", 3}, {"seed 4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed repeats the same sequence of operations, so a failing step number can be
        // reproduced.
        QRandomGenerator random(c.seed);
        FTPDirList list;
        for (int step = 0; step < 2000; ++step) {
            const QString name = names.at(random.bounded(int(names.size())));
            // An empty list has nothing to erase or rename, so it forces an append. Otherwise two
            // draws in four append, one erases and one renames, which lets the list grow by about
            // one entry every four steps.
            const int what = list.empty() ? 0 : random.bounded(4);
            if (what <= 1)
                list.emplace_back(name, QString());  // duplicates come often
            else if (what == 2)
                list.erase(size_t(random.bounded(int(list.size()))));  // anywhere, the middle too
            else
                list.Rename(size_t(random.bounded(int(list.size()))), name);
            // All six names are compared after every step, not just the one touched, because an
            // erase or a rename can shift the answer for other names. Stopping at the first
            // mismatch names the step that caused it.
            for (const QString& n : names)
                ASSERT_EQ(list.IndexOf(n), scan(list, n)) << "step " << step << ", " << n.toStdString();
        }
    }

    // The first of two entries of one name is found; erasing it finds the second.
    FTPDirList list;
    list.emplace_back("/d", "");
    list.emplace_back("/e", "");
    list.emplace_back("/d", "");
    EXPECT_EQ(list.IndexOf("/d"), 0);
    // Every later entry moves down by one: "/e" from 1 to 0 and the second "/d" from 2 to 1, so
    // the positions kept for both names must follow.
    list.erase(0);
    EXPECT_EQ(list.IndexOf("/d"), 1);
    EXPECT_EQ(list.IndexOf("/e"), 0);
    list.clear();
    EXPECT_EQ(list.IndexOf("/d"), -1);
}

TEST(DirectoryListing, FilesTheListingOfAFolder)
{
    // The "total" line and the "." and ".." entries must leave no trace, while ".hidden" is a
    // normal file. Directories, files and a link are mixed so that the order within each kind can
    // be checked.
    const QString lines[] = {
        "total 12",
        "drwxr-xr-x   2 ftp ftp 4096 Mar  7 14:05 .",
        "drwxr-xr-x   9 ftp ftp 4096 Mar  1 09:00 ..",
        "drwxr-xr-x   2 ftp ftp 4096 Mar  7 14:05 tools",
        "-rw-r--r--   1 ftp ftp  120 Mar  7 14:05 readme.txt",
        "-rw-r--r--   1 ftp ftp   64 Mar  7 14:05 .hidden",
        "lrwxrwxrwx   1 ftp ftp   11 Mar  7 14:05 latest -> release-2.1",
        "drwxr-xr-x   2 ftp ftp 4096 Mar  7 14:05 docs",
        "-rw-r--r--   1 ftp ftp    0 Mar  7 14:05 empty",
    };
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // The line ending is shown as hex digits, for example 0d0a, because the raw characters
        // would be invisible in a failure message.
        SCOPED_TRACE(QByteArray(eol).toHex().toStdString());
        QString text;
        for (const QString& l : lines)
            text += l + QString::fromLatin1(eol);
        FTPDirList list = rootList("/pub");
        ASSERT_EQ(FTPListing::ParseDirectoryList(text, list, 0, "/pub"), ListingOutcome::Parsed);

        // Each directory is recorded twice under its full path: as a new list entry behind the
        // existing ones and in its parent's subdirectories. Files and links stay bare names in the
        // parent, and a link loses its " -> target" part.
        EXPECT_EQ(names(list), QStringList({"/pub", "/pub/tools", "/pub/docs"}));
        EXPECT_EQ(list[0].Files(), QStringList({"readme.txt", ".hidden", "empty"}));
        EXPECT_EQ(list[0].Links(), QStringList({"latest"}));
        EXPECT_EQ(list[0].SubDirectories(), QStringList({"/pub/tools", "/pub/docs"}));
        EXPECT_EQ(list[1].GetParentDirectoryName(), "/pub");
        EXPECT_EQ(list[1].GetDepth(), 2);
        EXPECT_EQ(list[2].GetParentDirectoryName(), "/pub");
        // The walk starts from the end, so "docs", listed last, is entered first.
        EXPECT_EQ(list[0].GetNextSubDirectoryName(), "/pub/docs");
    }
}

TEST(DirectoryListing, FilesADirectoryNamedAgainOnce)
{
    struct Case {
        const char* name;
        QStringList lines;
        QStringList entries;  // the list after the listing of /pub
        QStringList subdirectories;
    } const cases[] = {
        {"twice in a row",
         {"drwxr-xr-x 2 u g 0 Mar 7 14:05 a", "drwxr-xr-x 2 u g 0 Mar 7 14:05 a"},
         {"/pub", "/pub/a"},
         {"/pub/a"}},
        {"apart, other details",
         {"drwxr-xr-x 2 u g 0 Mar 7 14:05 a", "drwxr-xr-x 2 u g 0 Mar 7 14:05 b",
          "d--------- 9 x y 512 Jan 1 2001 a"},
         {"/pub", "/pub/a", "/pub/b"},
         {"/pub/a", "/pub/b"}},
        {"names differing in case stay apart",
         {"drwxr-xr-x 2 u g 0 Mar 7 14:05 a", "drwxr-xr-x 2 u g 0 Mar 7 14:05 A",
          "drwxr-xr-x 2 u g 0 Mar 7 14:05 A"},
         {"/pub", "/pub/a", "/pub/A"},
         {"/pub/a", "/pub/A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FTPDirList list = rootList("/pub");
        // join puts line ends only between the lines, so the last entry has none and must be filed
        // all the same.
        ASSERT_EQ(FTPListing::ParseDirectoryList(c.lines.join("\r\n"), list, 0, "/pub"), ListingOutcome::Parsed);
        EXPECT_EQ(names(list), c.entries);
        // The repeat has to be dropped in both places. A second name here without a second list
        // entry would send the walk to a directory that is not in the list.
        EXPECT_EQ(list[0].SubDirectories(), c.subdirectories);
    }
}

// One directory named 16,000 times: one entry, and the walk over the list
// (enter each subdirectory by name, leave it by erasing its entry) stays fast.
TEST(DirectoryListing, ManyNamesOfOneDirectoryAreHandledQuickly)
{
    constexpr int kCopies = 16000;
    QString listing;
    for (int i = 0; i < kCopies; ++i)
        listing += QStringLiteral("drwxr-xr-x 2 u g 0 Mar 7 14:05 d\r\n");
    // Started after the text is built, so the time covers the parsing and the walk alone.
    QElapsedTimer clock;
    clock.start();
    FTPDirList list = rootList("/pub");
    ASSERT_EQ(FTPListing::ParseDirectoryList(listing, list, 0, "/pub"), ListingOutcome::Parsed);
    int walked = 0;
    // Erasing the entry from the list does not touch the names held by list[0]; its cursor alone
    // ends the loop.
    for (QString sub = list[0].GetNextSubDirectoryName(); !sub.isEmpty(); sub = list[0].GetNextSubDirectoryName()) {
        const qint64 index = list.IndexOf(sub);
        // Index 0 is the root, whose cursor drives this loop, and -1 would turn into a huge
        // position when cast to size_t. Either must stop the test before the erase.
        ASSERT_GE(index, 1);
        list.erase(size_t(index));
        ++walked;
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(walked, 1);
    EXPECT_EQ(names(list), QStringList{"/pub"});
    EXPECT_LT(elapsed, 5000) << "loose bound; a quadratic walk takes many seconds";
}

TEST(DirectoryListing, JoinsAtTheRootWithoutDoublingTheSlash)
{
    // A slash is added only where the folder does not already end in one, which covers both the
    // root and "/pub/".
    EXPECT_EQ(FTPLocalPaths::JoinPath("/", "a"), "/a");
    EXPECT_EQ(FTPLocalPaths::JoinPath("/pub", "a"), "/pub/a");
    EXPECT_EQ(FTPLocalPaths::JoinPath("/pub/", "a"), "/pub/a");

    FTPDirList list = rootList("/");
    ASSERT_EQ(FTPListing::ParseDirectoryList(u"drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 etc\r\n", list, 0, "/"),
              ListingOutcome::Parsed);
    EXPECT_EQ(names(list), QStringList({"/", "/etc"}));
    EXPECT_EQ(FTPListing::GetCurrentDirectoryIndex(list, "/etc"), 1);
}

TEST(DirectoryListing, LaterListingsAppendInOrder)
{
    FTPDirList list = rootList("/r");
    // Leaves "/r" at 0, "/r/a" at 1 and "/r/b" at 2. The next listing is filed with index 2 and
    // the matching path "/r/b". The mode "d---------" still makes a directory: the leading letter
    // decides, not the permissions.
    FTPListing::ParseDirectoryList(u"drwxr-xr-x 2 u g 0 Mar 7 14:05 a\nd--------- 2 u g 0 Mar 7 14:05 b\n", list, 0, "/r");
    FTPListing::ParseDirectoryList(u"drwxr-xr-x 2 u g 0 Mar 7 14:05 c\n-rw-r--r-- 1 u g 1 Mar 7 14:05 f\n", list, 2,
                                   "/r/b");
    EXPECT_EQ(names(list), QStringList({"/r", "/r/a", "/r/b", "/r/b/c"}));
    EXPECT_EQ(list[3].GetParentDirectoryName(), "/r/b");
    // Depth is the parent's plus one: "/r" is 1, "/r/b" is 2, "/r/b/c" is 3.
    EXPECT_EQ(list[3].GetDepth(), 3);
    EXPECT_EQ(list[2].Files(), QStringList({"f"}));
    EXPECT_TRUE(list[1].Files().isEmpty());
}

TEST(DirectoryListing, KeepsOnlyPlainSingleComponentNames)
{
    TraceMode trace;
    LogRecorder log;
    // Put together from pieces, because a C string literal would end at the zero character and the
    // "y" behind it would be lost.
    const QString nul = QString("-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 x") + QChar(0) + "y";
    const QString listing = QStringList{
        "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 ../x",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 ../x",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 /etc/passwd",
        "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 a/b",
        "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 a\\b",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 .",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 ..",
        "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 \x1b[2Jevil",
        nul,
        "lrwxrwxrwx 1 ftp ftp 2 Mar 7 14:05 up -> ..",
        "lrwxrwxrwx 1 ftp ftp 2 Mar 7 14:05 .. -> /",
        "lrwxrwxrwx 1 ftp ftp 2 Mar 7 14:05 root -> /",
        "lrwxrwxrwx 1 ftp ftp 2 Mar 7 14:05 sub/l -> x",
        "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 two  blanks",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 file  with   blanks ",
        "-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 ...",
    }.join("\r\n");

    FTPDirList list = rootList("/pub");
    ASSERT_EQ(FTPListing::ParseDirectoryList(listing, list, 0, "/pub"), ListingOutcome::Parsed);

    EXPECT_EQ(names(list), QStringList({"/pub", "/pub/two  blanks"}));
    // Blanks inside and at the end belong to the name, since a trimmed name would no longer match
    // the one on the server. "..." is an ordinary name, unlike "." and "..".
    EXPECT_EQ(list[0].Files(), QStringList({"file  with   blanks ", "..."}));
    // A link is judged by its own name and not by its target, so "up" and "root" stay although
    // they point to ".." and "/". The link called ".." and the one called "sub/l" are dropped.
    EXPECT_EQ(list[0].Links(), QStringList({"up", "root"}));
    EXPECT_EQ(list[0].SubDirectories(), QStringList({"/pub/two  blanks"}));

    // One trace line per skipped entry, control characters shown escaped.
    ASSERT_EQ(log.lines.size(), 11) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines[10], "Skipped 2 more listing entries");
    EXPECT_TRUE(log.lines.contains("Skipped listing entry \"/etc/passwd\""));
    EXPECT_TRUE(log.lines.contains("Skipped listing entry \"\\x1b[2Jevil\""));
    EXPECT_TRUE(log.lines.contains("Skipped listing entry \"x\\x00y\""));
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains(QChar(0x1b)) || line.contains(QChar(0)));
}

TEST(DirectoryListing, NamesTheFirstTenSkippedEntriesAndCountsTheRest)
{
    TraceMode trace;
    LogRecorder log;
    QString listing;
    // Skips 25 entries, f0 to f24: f0 to f9 are named and the last line counts the remaining 15.
    for (int i = 0; i < 25; ++i)
        listing += QStringLiteral("-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 ../f%1\n").arg(i);
    FTPDirList list = rootList("/pub");
    FTPListing::ParseDirectoryList(listing, list, 0, "/pub");
    EXPECT_TRUE(list[0].Files().isEmpty());
    ASSERT_EQ(log.lines.size(), 11);
    EXPECT_EQ(log.lines[0], "Skipped listing entry \"../f0\"");
    EXPECT_EQ(log.lines[9], "Skipped listing entry \"../f9\"");
    EXPECT_EQ(log.lines[10], "Skipped 15 more listing entries");
}

TEST(DirectoryListing, SkipsQuietlyOutsideTraceMode)
{
    LogRecorder log;
    FTPDirList list = rootList("/pub");
    FTPListing::ParseDirectoryList(u"-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 a/b\r\n", list, 0, "/pub");
    // The entry is dropped just as in trace mode; only the log lines depend on the mode.
    EXPECT_TRUE(list[0].Files().isEmpty());
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(DirectoryListing, DropsAListingWithoutAnEntryToFileItUnder)
{
    const QString listing = "drwxr-xr-x 2 ftp ftp 4096 Mar 7 14:05 a\r\n-rw-r--r-- 1 ftp ftp 5 Mar 7 14:05 f\r\n";
    struct Case {
        const char* what;
        // How many "/pub" entries the list holds beforehand. With one entry the valid index is 0,
        // so -1 and 1 are the nearest wrong values on either side.
        int entries;
        qint64 index;
        QString cwd;
    } const cases[] = {
        {"empty list", 0, 0, "/pub"},
        {"index -1", 1, -1, "/pub"},
        {"index past the end", 1, 1, "/pub"},
        {"no working directory", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FTPDirList list;
        for (int i = 0; i < c.entries; ++i)
            list.emplace_back("/pub", "");
        EXPECT_EQ(FTPListing::ParseDirectoryList(listing, list, c.index, c.cwd), ListingOutcome::Dropped);
        // A dropped listing must change nothing, neither the list nor the entries already in it,
        // although its text holds a valid directory and a valid file.
        EXPECT_EQ(int(list.size()), c.entries);
        for (const FTPDirectoryClass& e : list) {
            EXPECT_TRUE(e.Files().isEmpty());
            EXPECT_TRUE(e.SubDirectories().isEmpty());
        }
    }

    FTPDirList list = rootList("/pub");
    // An empty text is the listing of an empty folder, not an error, so it counts as parsed.
    EXPECT_EQ(FTPListing::ParseDirectoryList(u"", list, 0, "/pub"), ListingOutcome::Parsed);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].Files().isEmpty());
}

TEST(DirectoryListing, StopsATreeDeeperThanSixtyFourFolders)
{
    // Each folder lists one subfolder and a file; the walk enters the subfolder.
    FTPDirList list = rootList("/t");
    qint64 current = 0;
    ListingOutcome outcome = ListingOutcome::Parsed;
    int listed = 0;
    // The limit of 100 rounds only ends the loop if the depth check never does.
    while (outcome == ListingOutcome::Parsed && listed < 100) {
        // Kept in a string of its own, since the call appends to the list that the name comes
        // from.
        const QString cwd = list[current].GetName();
        outcome = FTPListing::ParseDirectoryList(u"-rw-r--r-- 1 u g 1 Mar 7 14:05 f\n"
                                                 u"drwxr-xr-x 2 u g 0 Mar 7 14:05 d\n",
                                                 list, current, cwd);
        ++listed;
        // The newest entry is the subfolder just found. A refused listing appends nothing, so the
        // last entry is then still the folder that was listed.
        current = qint64(list.size()) - 1;
    }
    EXPECT_EQ(outcome, ListingOutcome::TooDeep);
    // Round n lists the folder at depth n, the root being 1. The folder at MaxTreeDepth is still
    // entered and listed, but its subfolder would lie one deeper and is refused. That makes
    // MaxTreeDepth rounds and as many entries.
    EXPECT_EQ(listed, FTPListing::MaxTreeDepth);
    EXPECT_EQ(int(list.size()), FTPListing::MaxTreeDepth);
    EXPECT_EQ(list.back().GetDepth(), FTPListing::MaxTreeDepth);
    EXPECT_TRUE(list.back().SubDirectories().isEmpty());
    EXPECT_EQ(FTPListing::TooDeepMessage, u"Error: Directory tree too deep.");
}
