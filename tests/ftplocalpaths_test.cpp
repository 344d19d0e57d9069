// Local side of the tree operations: path pieces, the plain-name guard, local
// deletes and folders that never pass a link, and the upload list of a folder.

#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "core/Globals.h"
#include "ftp/FTPDirectoryListing.h"
#include "ftp/FTPLocalPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FTPLocalPaths;

namespace {

// Drives the FTPLocalPaths functions through small tables and real folders. The first two tests
// work on strings alone; the later ones build files, links and pipes in a QTemporaryDir, so the
// answers come from the file system. The UploadList tests run GetFiles and compare the three
// parallel lists it fills, Files, Paths and Kinds, along with the error text it returns. TraceMode
// switches the global verbose flag on for its own lifetime, and the tests that compare log lines
// hold one beside a LogRecorder.
struct TraceMode {
    TraceMode() { Globals::m_Verbose = true; }
    // Sets false, not the value found at construction, so objects must not be nested: the end of
    // an inner one would switch the flag off for the outer one too.
    ~TraceMode() { Globals::m_Verbose = false; }
};

// The target comes first and need not exist, which the "broken" link below relies on. The result
// is false when the link cannot be made, so callers assert it.
bool makeLink(const QString& target, const QString& link) { return QFile::link(target, link); }

} // namespace

// GetDirFromPath keeps all up to the last slash. UpOneLocalDirectory does the same for a path that
// ends in a name, but drops the last folder when the path ends in a slash: "/home/u/dl/sub" gives
// "/home/u/dl/", and "/home/u/dl/" gives "/home/u/". Repeated calls thus run "/home/", "/", "" and
// end there.
TEST(LocalPaths, SplitsPathsAsTheTreeWalksNeed)
{
    // In each row dir + file spells path again, so the two pieces neither overlap nor lose a
    // character.
    struct Case {
        QString path, dir, up, file;
    } const cases[] = {
        {"/home/u/dl/a.bin", "/home/u/dl/", "/home/u/dl/", "a.bin"},
        {"/home/u/dl/", "/home/u/dl/", "/home/u/", ""},
        {"/home/u/dl/sub/", "/home/u/dl/sub/", "/home/u/dl/", ""},
        {"/home/u/dl/sub", "/home/u/dl/", "/home/u/dl/", "sub"},
        {"/home/", "/home/", "/", ""},
        {"/", "/", "", ""},
        {"a.bin", "", "", "a.bin"},
        {"", "", "", ""},
        {"/pub/fw/tools", "/pub/fw/", "/pub/fw/", "tools"},
        {"/pub/fw/", "/pub/fw/", "/pub/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(GetDirFromPath(c.path, "/"), c.dir);
        EXPECT_EQ(UpOneLocalDirectory(c.path, "/"), c.up);
        EXPECT_EQ(GetFileFromPath(c.path), c.file);
    }
}

// A name is refused when it is empty, "." or "..", or holds a slash, a backslash, a control
// character or half a surrogate pair. The dot rule is for the whole name, so "..." and ".hidden"
// pass, and blanks at the end are kept.
TEST(LocalPaths, PlainNamesOnly)
{
    // The NUL row is put together from QChar(0), since a plain "a\0b" literal would end at the NUL
    // and test the name "a" instead.
    struct Case {
        QString name;
        bool plain;
    } const cases[] = {
        {"a.bin", true},
        {".hidden", true},
        {"two  blanks ", true},
        {"*x", true},
        {"UP", true},
        {"...", true},
        {QString::fromUtf8("caf\xc3\xa9"), true},
        {"", false},
        {".", false},
        {"..", false},
        {"/", false},
        {"a/b", false},
        {"../x", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
        {"a\nb", false},
        {"a\tb", false},
        {"\x1b[2J", false},
        {QString("a") + QChar(0x7f), false},
        {QString("a") + QChar(0x85), false},
        {QString("caf") + QChar(0xdce9), false},  // a server byte not valid in its encoding
        {QString("a") + QChar(0xd83d) + QChar(0xde00), true},  // a whole surrogate pair
        {QString("a") + QChar(0xd83d), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(IsPlainName(c.name), c.plain);
    }
}

// LocalPathForName resolves the folder first and then adds the name, so a link on the way to the
// folder is followed. An empty result is the refusal, given for a name that is not plain and for a
// folder that is empty or missing.
TEST(LocalPaths, ServerNamesStayInsideTheLocalFolder)
{
    QTemporaryDir tmp;
    const QString real = tmp.filePath("real");
    QDir().mkpath(real);
    ASSERT_TRUE(makeLink(real, tmp.filePath("via")));
    // Resolved only after mkpath, as canonicalFilePath is empty for a path that does not exist. It
    // is needed even for the plain rows, because the temporary folder may itself lie behind a
    // link.
    const QString canonical = QFileInfo(real).canonicalFilePath();

    struct Case {
        QString folder, name, result;
    } const cases[] = {
        {real + "/", "a.bin", canonical + "/a.bin"},
        {real, "a.bin", canonical + "/a.bin"},
        {tmp.filePath("via/"), "a.bin", canonical + "/a.bin"},
        {real + "/", "../a.bin", ""},
        {real + "/", "..", ""},
        {real + "/", "sub/a.bin", ""},
        {tmp.filePath("missing/"), "a.bin", ""},
        {"", "a.bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.folder + " | " + c.name).toStdString());
        EXPECT_EQ(LocalPathForName(c.folder, c.name), c.result);
    }
}

TEST(LocalPaths, DeleteLocalFileRemovesOnlyAFileOrLinkOfThatName)
{
    QTemporaryDir tmp;
    const QString dl = tmp.filePath("dl") + "/";
    const QString outside = writeFile(tmp.filePath("outside.txt"), "keep");
    // The folder dl is not made beforehand; the test relies on writeFile to create the missing
    // parent.
    writeFile(dl + "old.bin", "x");
    writeFile(dl + "two  blanks", "x");
    QDir().mkpath(dl + "folder");
    ASSERT_TRUE(makeLink(outside, dl + "link"));
    // A link to nothing counts as missing to checks that follow links, so its row shows that the
    // entry itself is looked at.
    ASSERT_TRUE(makeLink(tmp.filePath("nowhere"), dl + "broken"));

    // The rows run in order on one folder and each true row takes its entry away, so a second row
    // with the same name would have to expect false.
    struct Case {
        QString name;
        bool removed;
    } const cases[] = {
        {"old.bin", true},       {"two  blanks", true}, {"link", true},   {"broken", true},
        {"missing", false},      {"folder", false},     {"", false},      {".", false},
        {"../outside.txt", false}, {"..", false},       {"dl", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(DeleteLocalFile(dl, c.name), c.removed);
    }
    // Removing "link" must take the link and leave its target, and "../outside.txt" must not reach
    // the same file by its path.
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(QFileInfo(dl + "folder").isDir());
    // System is needed to list a broken link and Hidden to list dot files; without them a leftover
    // could go unseen.
    EXPECT_EQ(QDir(dl).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"folder"}));
    EXPECT_FALSE(DeleteLocalFile(tmp.filePath("missing/"), "old.bin"));
}

// MakeLocalFolder succeeds when a real folder of that name stands there afterwards, new or old. A
// file or a link in its place is a failure, even a link that leads to a folder.
TEST(LocalPaths, MakeLocalFolderNeverPassesALink)
{
    QTemporaryDir tmp;
    const QString dl = tmp.filePath("dl") + "/";
    const QString outside = tmp.filePath("outside");
    QDir().mkpath(dl);
    QDir().mkpath(outside);
    writeFile(dl + "afile", "x");
    ASSERT_TRUE(makeLink(outside, dl + "link"));
    const QString canonical = QFileInfo(dl).canonicalFilePath();

    // The path is filled in on failure too. A plain name is joined to the resolved folder, while a
    // refused one is joined to the folder as given: ".." yields dl + "../", with nothing resolved.
    struct Case {
        QString name;
        bool made;
        QString path;
    } const cases[] = {
        {"fw", true, canonical + "/fw/"},
        {"fw", true, canonical + "/fw/"},  // an existing folder is used
        {"two  blanks", true, canonical + "/two  blanks/"},
        {"afile", false, canonical + "/afile/"},
        {"link", false, canonical + "/link/"},
        {"..", false, dl + "../"},
        {"", false, dl + "/"},
        {"a/b", false, dl + "a/b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Fresh for each row, so a path left by the row before cannot pass for this one's.
        QString path;
        EXPECT_EQ(MakeLocalFolder(dl, c.name, path), c.made);
        EXPECT_EQ(path, c.path);
    }
    EXPECT_TRUE(QFileInfo(dl + "fw").isDir());
    EXPECT_TRUE(QDir(outside).isEmpty());
    // "a/b" must be refused as a whole, before its first part is made.
    EXPECT_FALSE(QFileInfo::exists(dl + "a"));
}

TEST(UploadList, WalksAFolderTree)
{
    TraceMode trace;
    LogRecorder log;
    QTemporaryDir tmp;
    const QString site = tmp.filePath("site");
    writeFile(site + "/a.txt", "0123456789");
    writeFile(site + "/empty.txt", "");
    writeFile(site + "/.hidden", "abc");
    writeFile(site + "/*x", "st");
    // A folder named UP opens with the entry "*UP", the same text that closes a folder, and the
    // file "*x" also begins with a star. Only Kinds tells these apart, so a reader of the list
    // must not go by the text.
    writeFile(site + "/UP/u.txt", "u");
    QDir().mkpath(site + "/empty");
    writeFile(site + "/img/b.png", "12345");
    writeFile(site + "/img/deep/c.bin", "c");
    writeFile(tmp.filePath("outside/secret.txt"), "secret");
    ASSERT_TRUE(makeLink(tmp.filePath("outside"), site + "/linkdir"));
    ASSERT_TRUE(makeLink(tmp.filePath("outside/secret.txt"), site + "/linkfile"));
    // A pipe is neither file, folder nor link. Opening one to read can block until a writer comes,
    // so the walk has to pass it by its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(site + "/pipe").constData(), 0600), 0);

    UploadList list;
    // An entry already in the list must stay in front: GetFiles appends. It goes into all three
    // lists, since they are read by a common index.
    list.Files << "earlier";
    list.Paths << "/earlier";
    list.Kinds << UploadKind::File;
    // An empty string means success. The slash at the end of the path does not keep the folder's
    // name, "site", from being found.
    EXPECT_EQ(GetFiles(site + "/", "/", list), "");

    using K = UploadKind;
    const QString s = QFileInfo(site).absoluteFilePath();
    // Entries are sorted by character code with files and folders mixed: '*', '.', capitals, then
    // small letters, and "empty" before "empty.txt". Each folder has a start and an end around its
    // contents, both with "Ignore" for a path, even when it is empty.
    struct Entry {
        QString file, path;
        UploadKind kind;
    } const expected[] = {
        {"earlier", "/earlier", K::File},
        {"*site", "Ignore", K::FolderStart},
        {"*x", s + "/*x", K::File},
        {".hidden", s + "/.hidden", K::File},
        {"*UP", "Ignore", K::FolderStart},
        {"u.txt", s + "/UP/u.txt", K::File},
        {"*UP", "Ignore", K::FolderEnd},
        {"a.txt", s + "/a.txt", K::File},
        {"*empty", "Ignore", K::FolderStart},
        {"*UP", "Ignore", K::FolderEnd},
        {"empty.txt", s + "/empty.txt", K::File},
        {"*img", "Ignore", K::FolderStart},
        {"b.png", s + "/img/b.png", K::File},
        {"*deep", "Ignore", K::FolderStart},
        {"c.bin", s + "/img/deep/c.bin", K::File},
        {"*UP", "Ignore", K::FolderEnd},
        {"*UP", "Ignore", K::FolderEnd},
        {"*UP", "Ignore", K::FolderEnd},
    };
    const qsizetype n = sizeof(expected) / sizeof(expected[0]);
    // The sizes are asserted before the loop, which would otherwise index past the end of a short
    // list. The 18 entries are the earlier one, 7 files, and a start and an end for each of 5
    // folders.
    ASSERT_EQ(list.Files.size(), n) << list.Files.join(" | ").toStdString();
    ASSERT_EQ(list.Paths.size(), n);
    ASSERT_EQ(list.Kinds.size(), n);
    for (qsizetype i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Files[i], expected[i].file);
        EXPECT_EQ(list.Paths[i], expected[i].path);
        EXPECT_EQ(list.Kinds[i], expected[i].kind);
    }
    EXPECT_EQ(log.lines, QStringList({"Skipped link: " + s + "/linkdir", "Skipped link: " + s + "/linkfile",
                                      "Skipped special file: " + s + "/pipe"}));
}

// Names in bytes that are not UTF-8 have no text to send: a file or a folder
// (with all it holds) is passed over, named in escaped form and counted; a
// link or a special file is skipped as any other.
TEST(UploadList, NamesThatAreNotUtf8ArePassedOverAndCounted)
{
    TraceMode trace;
    LogRecorder log;
    QTemporaryDir tmp;
    const QString top = tmp.filePath("t");
    writeFile(top + "/a.txt", "a");
    writeFile(top + "/z.txt", "z");
    // The odd names are made with POSIX calls on raw bytes, because a QString cannot carry such a
    // byte through encodeName unchanged.
    const QByteArray native = QFile::encodeName(top);
    // O_EXCL makes the call fail on a file that exists, so true means that a new one was made.
    auto makeFile = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ::close(fd) == 0;
    };
    ASSERT_TRUE(makeFile(native + "/bad\xff.txt"));
    // The byte e9 opens a three-byte UTF-8 sequence that does not follow here; ff, fe and fd occur
    // nowhere in UTF-8.
    ASSERT_EQ(::mkdir((native + "/dir\xe9").constData(), 0755), 0);
    ASSERT_TRUE(makeFile(native + "/dir\xe9/inner.txt"));
    ASSERT_EQ(::symlink("a.txt", (native + "/l\xfe").constData()), 0);
    ASSERT_EQ(::mkfifo((native + "/p\xfd").constData(), 0600), 0);

    UploadList list;
    // Names passed over do not make the walk fail, so a caller learns of them from PassedOver and
    // the log alone.
    EXPECT_EQ(GetFiles(top, "/", list), "");
    const QString t = QFileInfo(top).absoluteFilePath();
    EXPECT_EQ(list.Files, QStringList({"*t", "a.txt", "z.txt", "*UP"}));
    EXPECT_EQ(list.Paths, QStringList({"Ignore", t + "/a.txt", t + "/z.txt", "Ignore"}));
    // One for the file and one for the folder. inner.txt adds nothing, as its folder is not
    // entered, and the link and the pipe are not counted.
    EXPECT_EQ(list.PassedOver, 2);
    EXPECT_EQ(log.lines, QStringList({
                             "Passed over \"" + t + "/bad\\xff.txt\": the name is not valid UTF-8.",
                             "Passed over \"" + t + "/dir\\xe9\": the name is not valid UTF-8.",
                             "Skipped link: " + t + "/l\\xfe",
                             "Skipped special file: " + t + "/p\\xfd",
                         }));
}

// The second walk adds its own start and end after the first's, and the folder is named "*e" with
// or without a slash at the end of the path.
TEST(UploadList, EmptyFolderAndSecondWalk)
{
    QTemporaryDir tmp;
    const QString empty = tmp.filePath("e");
    QDir().mkpath(empty);
    UploadList list;
    EXPECT_EQ(GetFiles(empty, "/", list), "");
    EXPECT_EQ(GetFiles(empty + "/", "/", list), "");
    EXPECT_EQ(list.Files, QStringList({"*e", "*UP", "*e", "*UP"}));
    EXPECT_EQ(list.Paths, QStringList({"Ignore", "Ignore", "Ignore", "Ignore"}));
    EXPECT_EQ(list.Kinds,
              QList<UploadKind>({UploadKind::FolderStart, UploadKind::FolderEnd, UploadKind::FolderStart,
                                 UploadKind::FolderEnd}));
}

// The message repeats the path just as it was given, and the list keeps what it held: not even a
// folder start is added before the path is checked.
TEST(UploadList, APathThatIsNoFolderEndsTheWalk)
{
    QTemporaryDir tmp;
    const QString file = writeFile(tmp.filePath("f.bin"), "data");
    struct Case {
        QString path;
    } const cases[] = {{file}, {tmp.filePath("missing/")}, {tmp.filePath("missing/inner/")}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        UploadList list;
        list.Files << "kept";
        list.Paths << "kept";
        list.Kinds << UploadKind::File;
        EXPECT_EQ(GetFiles(c.path, "/", list), "Cannot find this path: " + c.path);
        EXPECT_EQ(list.Files, QStringList({"kept"}));
        EXPECT_EQ(list.Paths, QStringList({"kept"}));
        EXPECT_EQ(list.Kinds.size(), 1);
    }
}

TEST(UploadList, StopsAFolderTreeDeeperThanSixtyFour)
{
    QTemporaryDir tmp;
    QString path = tmp.filePath("t");
    // The loop adds one folder fewer than MaxTreeDepth, because "t" is itself the first level:
    // with a limit of 64 it adds 63, and the leaf lies in the 64th folder.
    for (int depth = 1; depth < FTPListing::MaxTreeDepth; ++depth)
        path += "/d";
    writeFile(path + "/leaf.txt", "x");

    UploadList list;
    EXPECT_EQ(GetFiles(tmp.filePath("t"), "/", list), "");
    // No folder here is called UP, so each "*UP" is the end of one folder and their count is the
    // depth reached.
    EXPECT_EQ(list.Files.count("*UP"), FTPListing::MaxTreeDepth);
    EXPECT_TRUE(list.Files.contains("leaf.txt"));

    // One level more, with no file in it: an empty folder beyond the limit is enough to end the
    // walk with the message.
    QDir().mkpath(path + "/d");
    list.clear();
    EXPECT_EQ(GetFiles(tmp.filePath("t"), "/", list), FTPListing::TooDeepMessage.toString());
}
