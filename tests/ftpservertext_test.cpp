// What the server writes, taken as it writes it: names in UTF-8 round-trip
// byte for byte, a name in bytes the server's encoding cannot read is passed
// over and counted (never fetched under a look-alike), only ASCII digits start
// a multi-line reply, a reply has a bound, and local names the server cannot
// take are passed over with a line naming them.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/ScriptedLogon.h"
#include "support/ScriptedTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Trace mode for the life of the object.
struct TraceMode {
    // Tests create this ahead of their session objects, so the mode is set before those log
    // anything and lasts until they are destroyed, locals being destroyed in reverse order.
    explicit TraceMode(bool on) { Globals::m_Verbose = on; }
    // The value found at construction is not kept: the destructor sets false. Two of these must
    // therefore not overlap, since the end of the inner one would switch trace mode off for the
    // outer one.
    ~TraceMode() { Globals::m_Verbose = false; }
};

// The names inside a folder exactly as the file system holds them.
QList<QByteArray> namesOnDisk(const QString& folder)
{
    QList<QByteArray> names;
    // Hidden entries are included, so an unexpected dot file makes a comparison fail instead of
    // going unseen.
    for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names << QFile::encodeName(n);
    // Sorted again by byte value, so the result does not depend on how QDir orders names. Expected
    // lists must be in byte order: "Ordner-" (0x4f) before "caf" (0x63) before a name that starts
    // with 0xe6.
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a folder or file at a path given in the file system's own bytes
// (QString paths cannot name bytes that are not UTF-8).
bool makeRawFolder(const QByteArray& path)
{
    // An existing folder counts as a failure too, so a true result means that this call made it.
    return ::mkdir(path.constData(), 0755) == 0;
}

bool makeRawFile(const QByteArray& path, const QByteArray& content)
{
    // O_EXCL refuses a path that already exists, so a test cannot mistake a leftover file for its
    // own.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, as there is no loop to write the rest; the contents are a
    // few bytes long.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close() stands first in the condition on purpose: with the operands the other way round, a
    // failed write would skip it and leak the descriptor.
    return ::close(fd) == 0 && written;
}

// One real server and one root folder serve the whole suite, while each test has its own log and
// sessions. What a test uploads stays in the root until the suite ends, so tests and their cases
// need server folders of their own, as /names-up-passive and /names-up-active are.
class FtpServerText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        serverRoot = new QTemporaryDir;
        FtpTestServer::Options o;
        o.root = serverRoot->path();
        o.writable = true;
        // The passive data ports come from a free range asked for here, so the server is not tied
        // to fixed ports that another program may hold.
        o.passivePorts = freePorts(50);
        server = new FtpTestServer(o);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server goes before its root: deleting the QTemporaryDir removes the folder from
        // disk, which should not happen under a server that still uses it.
        delete server;
        delete serverRoot;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        // These flags are process-wide and keep the last outcome of an earlier test, so they are
        // cleared before the next one starts.
        Globals::FTPDone = Globals::FTPError = false;
    }
    // Connects nothing yet. It fills in the logon, the port the suite's server listens on and the
    // client's data port settings; the caller adds folders, data mode and encoding before starting
    // an operation.
    void prepare(ConventionSession& s)
    {
        s.SetLoginInfo("127.0.0.1", "anonymous", "a@b.example");
        s.CommandPort = server->port();
        useClientDataPorts(s);
    }

    static QTemporaryDir* serverRoot;
    static FtpTestServer* server;
    PumpingLog log;
};

QTemporaryDir* FtpServerText::serverRoot = nullptr;
FtpTestServer* FtpServerText::server = nullptr;

// The tree goes down from the server and that downloaded copy goes up again under another name. A
// name altered in either direction then differs from the original, both in the tree comparison and
// in the raw bytes.
TEST_F(FtpServerText, Utf8NamesRoundTripByteForByteBothWays)
{
    const QString r = serverRoot->path();
    putFile(r + QString::fromUtf8("/names/caf\u00e9-\u00fc.txt"), "cafe");
    putFile(r + QString::fromUtf8("/names/\u65e5\u672c\u8a9e.txt"), "nihongo");
    putFile(r + QString::fromUtf8("/names/Ordner-\u00e4/\u00df.bin"), "sz");
    // Written as bytes and not as QString, and in the byte order that namesOnDisk returns.
    // Comparing bytes also catches a name that looks alike but is encoded differently, for example
    // with a combining accent.
    const QList<QByteArray> served = {"Ordner-\xc3\xa4", "caf\xc3\xa9-\xc3\xbc.txt",
                                      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"};

    // The two modes open the data connection from opposite ends, and listings as well as file
    // contents travel over it, so the names are checked in both.
    struct Case {
        const char* name;
        bool passive;
    } const cases[] = {{"passive", true}, {"active", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Down: the local names are the server's bytes.
        QTemporaryDir local;
        ConventionSession down;
        prepare(down);
        down.PassiveMode = c.passive;
        down.SetServerDirectoryPathName("/names");
        down.SetLocalDirectoryPathName(local.path());
        log.lines.clear();
        EXPECT_EQ(outcomeOf(down, [&] { down.StartGetDir(); }), "Directory Transfer Complete.")
            << down.status()->responses.join('\n').toStdString();
        EXPECT_EQ(namesOnDisk(local.filePath("names")), served);
        // The sharp s is the two bytes c3 9f. This looks one level down, because namesOnDisk does
        // not descend into subfolders.
        EXPECT_EQ(namesOnDisk(local.filePath("names/Ordner-\u00e4")), QList<QByteArray>{"\xc3\x9f.bin"});
        // treeOf covers the contents and the subfolders too, which the two name lists above leave
        // out.
        EXPECT_EQ(treeOf(local.filePath("names")), treeOf(r + "/names"));
        // The right files alone would not show a needless complaint, so the log is searched for
        // one as well.
        for (const QString& l : log.lines)
            EXPECT_FALSE(l.contains("passed over")) << l.toStdString();

        // Up again: the server's names are the local bytes.
        const QString target = QString("/names-up-") + c.name;
        ConventionSession up;
        prepare(up);
        up.PassiveMode = c.passive;
        up.SetServerDirectoryPathName(target);
        up.SetLocalDirectoryPathName(local.filePath("names"));
        EXPECT_EQ(outcomeOf(up, [&] { up.StartPutDir(); }), "Directory Transfer Complete.")
            << up.status()->responses.join('\n').toStdString();
        // The server is a process of its own, so its folder is polled for up to five seconds and
        // not read just once after the client reports success.
        EXPECT_TRUE(waitUntil([&] { return treeOf(r + target) == treeOf(r + "/names"); }, 5000));
        EXPECT_EQ(namesOnDisk(r + target), served);
    }
}

TEST_F(FtpServerText, LocalNamesTheServerCannotTakeArePassedOverAndTheUploadGoesOn)
{
    struct Case {
        const char* name;
        bool latin1;
        QStringList files;          // below the uploaded folder
        QStringList passedOver;     // of those, the ones left out (a folder with what it holds)
    };
    // In the first case the folder "e\r\nf" stands for everything in it: inner.txt is neither
    // uploaded nor counted, so five files are left down to "ok.txt" and "sub/kept.txt" with a
    // count of 4. The second case leaves out one name and so checks the singular form of the
    // count.
    const Case cases[] = {
        {"line ends", false,
         {"ok.txt", "a\nb.txt", "c\rd.txt", "e\r\nf/inner.txt", "sub/g\nh.txt", "sub/kept.txt"},
         {"a\nb.txt", "c\rd.txt", "e\r\nf", "sub/g\nh.txt"}},
        {"not in Latin-1", true,
         {"plain.txt", QString::fromUtf8("\u65e5\u672c.txt")},
         {QString::fromUtf8("\u65e5\u672c.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir local;
        QMap<QString, QByteArray> expected;
        for (const QString& f : c.files) {
            // Each file holds its own relative path, so contents stored under the wrong name show
            // up in the comparison.
            putFile(local.filePath("top/" + f), f.toUtf8());
            // A file is left out if it is listed itself or lies below a listed folder. The added
            // "/" keeps a folder's name from matching a sibling that merely starts with the same
            // characters.
            bool left = false;
            for (const QString& p : c.passedOver)
                left = left || f == p || f.startsWith(p + "/");
            if (!left)
                expected[f] = f.toUtf8();
        }
        // The loop runs over a copy of the keys because its body inserts into the map. It adds the
        // parents of every expected file: "sub/kept.txt" gives "sub", whose own path is ".", which
        // ends the inner loop. A folder whose files are all left out would not be added.
        for (const QString& f : QStringList(expected.keys()))
            for (QString dir = QFileInfo(f).path(); dir != "."; dir = QFileInfo(dir).path())
                expected[dir] = "<dir>";

        // Gives each case its own folder in the shared root: "line ends" becomes
        // /passed-line-ends.
        const QString target = QString("/passed-") + QString(c.name).replace(' ', '-');
        ConventionSession s;
        prepare(s);
        // The encoding decides this case: UTF-8, the default, can express the Japanese name, while
        // Latin-1 has no codes for its characters.
        if (c.latin1)
            s.SetServerEncoding(QStringConverter::Latin1);
        s.SetServerDirectoryPathName(target);
        s.SetLocalDirectoryPathName(local.filePath("top"));
        log.lines.clear();
        EXPECT_EQ(outcomeOf(s, [&] { s.StartPutDir(); }), "Directory Transfer Complete.")
            << s.status()->responses.join('\n').toStdString();
        EXPECT_TRUE(waitUntil([&] { return treeOf(serverRoot->path() + target) == expected; }, 5000));
        // Compares once more after the wait, because a failed EXPECT_EQ prints both trees where
        // the wait reports just false.
        EXPECT_EQ(treeOf(serverRoot->path() + target), expected);

        // Outside trace mode: one line per name, escaped, and the count.
        for (const QString& p : c.passedOver) {
            // The line is built from the full local path and escaped by the session code's own
            // routine, so this checks which names are reported and in which words, not the
            // escaping itself.
            const QString shown = "Passed over \"" + FTPLocalPaths::EscapedName(local.filePath("top/" + p))
                                  + "\": the server cannot take this name.";
            EXPECT_TRUE(log.lines.contains(shown)) << shown.toStdString() << "\n" << log.lines.join('\n').toStdString();
        }
        const QString count = c.passedOver.size() == 1 ? QString("1 name was passed over.")
                                                       : QString("%1 names were passed over.").arg(c.passedOver.size());
        EXPECT_TRUE(log.lines.contains(count)) << log.lines.join('\n').toStdString();
        // An unescaped name would break one log entry into several lines, so no line may hold a
        // raw CR or LF, whatever it reports.
        for (const QString& l : log.lines)
            EXPECT_FALSE(l.contains('\r') || l.contains('\n')) << l.toStdString();
    }
}

// QDir leaves such names out without a word: the walk reads the folder's own bytes.
TEST_F(FtpServerText, LocalNamesThatAreNotUtf8ArePassedOverAndTheUploadGoesOn)
{
    // The bad names cover different kinds of invalid UTF-8: 0xff occurs in no valid sequence, 0xe9
    // starts a three-byte sequence that the name ends without completing, and 0xc3 needs a
    // continuation byte but is followed by a full stop.
    QTemporaryDir local;
    // Converted to bytes once, so that the raw names can be appended to it; the calls below go
    // straight to the system and not through QString.
    const QByteArray top = QFile::encodeName(local.filePath("top"));
    ASSERT_TRUE(makeRawFolder(top));
    ASSERT_TRUE(makeRawFile(top + "/ok.txt", "ok"));
    ASSERT_TRUE(makeRawFile(top + "/bad\xff.txt", "bad"));
    ASSERT_TRUE(makeRawFolder(top + "/dir\xe9"));
    ASSERT_TRUE(makeRawFile(top + "/dir\xe9/inner.txt", "inner"));
    ASSERT_TRUE(makeRawFolder(top + "/sub"));
    ASSERT_TRUE(makeRawFile(top + "/sub/kept.txt", "kept"));
    ASSERT_TRUE(makeRawFile(top + "/sub/half\xc3.txt", "half"));
    // The link's own name is invalid as well, but as a link it must not enter the count, which
    // therefore stays at 3 and not 4.
    ASSERT_EQ(::symlink("ok.txt", (top + "/link\xfe").constData()), 0);

    ConventionSession s;
    prepare(s);
    s.SetServerDirectoryPathName("/not-utf8");
    s.SetLocalDirectoryPathName(local.filePath("top"));
    log.lines.clear();
    EXPECT_EQ(outcomeOf(s, [&] { s.StartPutDir(); }), "Directory Transfer Complete.")
        << s.status()->responses.join('\n').toStdString();
    // Valid neighbours must still arrive, even beside a bad name in the same subfolder:
    // "sub/kept.txt" is there although "sub/half\xc3.txt" is not.
    const QMap<QString, QByteArray> expected{{"ok.txt", "ok"}, {"sub", "<dir>"}, {"sub/kept.txt", "kept"}};
    EXPECT_TRUE(waitUntil([&] { return treeOf(serverRoot->path() + "/not-utf8") == expected; }, 5000));
    EXPECT_EQ(treeOf(serverRoot->path() + "/not-utf8"), expected);

    // Outside trace mode: one line per name, its bytes escaped, and the count;
    // the link is skipped as every link is, in trace mode only.
    const QString shown = FTPLocalPaths::EscapedName(local.filePath("top"));
    const QStringList lines = {
        "Passed over \"" + shown + "/bad\\xff.txt\": the name is not valid UTF-8.",
        "Passed over \"" + shown + "/dir\\xe9\": the name is not valid UTF-8.",
        "Passed over \"" + shown + "/sub/half\\xc3.txt\": the name is not valid UTF-8.",
        "3 names were passed over.",
    };
    // Compares the whole log, so an additional line, such as one for inner.txt inside the folder
    // passed over, fails the test as much as a missing one.
    EXPECT_EQ(log.lines, lines);
}

// ---------------------------------------------------------------- scripted servers

TEST(FtpServerTextScripted, NamesInBytesTheEncodingCannotReadArePassedOver)
{
    // The same listing is served under both encodings. Latin-1 assigns a character to every byte,
    // so nothing may be passed over there, while UTF-8 must refuse two of the three entries.
    struct Case {
        const char* name;
        bool latin1;
    } const cases[] = {{"UTF-8, the default", false}, {"Latin-1 chosen", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMode trace(true);
        HostileTree t;
        if (c.latin1)
            t.session.SetServerEncoding(QStringConverter::Latin1);
        // The result is the count of endings so far, negative if the start failed. waitForEnding
        // takes it later to tell this operation's ending from earlier ones.
        const int before = t.startDownload("/pub");
        ASSERT_GE(before, 0);
        t.log.lines.clear();
        // caf\xe9 is Latin-1, not UTF-8; so is the folder d\xff.
        ASSERT_TRUE(t.listDirectory("/pub", listingLine("-rw-r--r--", "caf\xe9.txt")
                                                + listingLine("-rw-r--r--", "ok.txt")
                                                + listingLine("drwxr-xr-x", "d\xff")));
        // From here the script is strict: each request must come in this order. ok.txt was listed
        // after caf\xe9.txt and is asked for first, and the folder d\xff follows once both files
        // are done.
        EXPECT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set.");
        ASSERT_TRUE(t.sendFile("/pub/ok.txt", "fine!"));
        if (c.latin1) {
            // The name goes back as the very bytes the server listed.
            ASSERT_TRUE(t.sendFile("/pub/caf\xe9.txt", "latin"));
            ASSERT_TRUE(t.listDirectory("/pub/d\xff", {}));
            EXPECT_EQ(t.server.next(), "CDUP");
            t.server.say("250 OK.");
            EXPECT_EQ(t.server.next(), "PWD");
            t.server.say("257 \"/pub\"");
        }
        // Leaves /pub, the last step of the walk. In the UTF-8 case it follows ok.txt directly,
        // with no visit to d\xff.
        EXPECT_EQ(t.server.next(), "CDUP");
        t.server.say("250 OK.");
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
        // A request for one of the refused names, in whatever spelling, would still arrive here
        // after the reported success.
        EXPECT_TRUE(t.server.silentFor(200));

        // The comparison takes in the surroundings of the local folder as well: keep.txt lies
        // beside it and must be unchanged.
        QMap<QString, QByteArray> expected{
            {"keep.txt", "keep"}, {"local", "<dir>"}, {"local/pub", "<dir>"}, {"local/pub/ok.txt", "fine!"}};
        if (c.latin1) {
            expected[QString::fromUtf8("local/pub/caf\u00e9.txt")] = "latin";
            expected[QString::fromUtf8("local/pub/d\u00ff")] = "<dir>";
        }
        EXPECT_EQ(t.sandboxTree(), expected);

        // The count comes in the normal log, before the success text.
        const qsizetype count = t.log.lines.indexOf("2 names were passed over.");
        // indexOf gives -1 for a missing line. If the success text were absent, the order check
        // below would fail too, since the count's index is at least 0 by then.
        const qsizetype success = t.log.lines.indexOf("Directory Transfer Complete.");
        if (c.latin1) {
            EXPECT_EQ(count, -1);
        } else {
            EXPECT_TRUE(t.log.lines.contains("Skipped listing entry \"caf\\xe9.txt\""));
            EXPECT_TRUE(t.log.lines.contains("Skipped listing entry \"d\\xff\""));
            ASSERT_GE(count, 0) << t.log.lines.join('\n').toStdString();
            EXPECT_LT(count, success);
        }
    }
}

// A listing whose last line has no line end and stops inside a UTF-8
// sequence: the cut name is invalid like any other, never the name before it.
TEST(FtpServerTextScripted, ANameCutInsideAUtf8SequenceIsPassedOver)
{
    struct Case {
        const char* name;
        QByteArray tail;  // the listing's last name, without a line end
        const char* shown;
    } const cases[] = {
        {"two of three bytes", "report\xe2\x82", "report\\xe2\\x82"},
        {"a lead byte alone", "report\xc3", "report\\xc3"},
        {"three of four bytes", "report\xf0\x9f\x98", "report\\xf0\\x9f\\x98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMode trace(true);
        HostileTree t;
        const int before = t.startDownload("/pub");
        ASSERT_GE(before, 0);
        QByteArray listing = listingLine("-rw-r--r--", "ok.txt") + listingLine("-rw-r--r--", c.tail);
        // Takes the CR LF off the last entry, so the data ends directly behind the cut sequence
        // and the parser has to handle a final line without a line end.
        listing.chop(2);
        ASSERT_TRUE(t.listDirectory("/pub", listing));
        EXPECT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set.");
        // Files go last first: the cut name would be fetched first, as "report".
        ASSERT_EQ(t.passive(), "RETR /pub/ok.txt");
        t.server.say("150 Sending.");
        t.server.sendData("fine!");
        t.server.closeData();
        t.server.say("226 Done.");
        EXPECT_EQ(t.server.next(), "CDUP");
        t.server.say("250 OK.");
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
        EXPECT_TRUE(t.log.lines.contains(QString("Skipped listing entry \"") + c.shown + "\""))
            << t.log.lines.join('\n').toStdString();
        EXPECT_TRUE(t.log.lines.contains("1 name was passed over.")) << t.log.lines.join('\n').toStdString();
        // The extra parentheses are needed: braces do not shield commas from the preprocessor,
        // which would otherwise split the map into several macro arguments.
        EXPECT_EQ(t.sandboxTree(), (QMap<QString, QByteArray>{
                                       {"keep.txt", "keep"}, {"local", "<dir>"}, {"local/pub", "<dir>"},
                                       {"local/pub/ok.txt", "fine!"}}));
    }
}

TEST(FtpServerTextDecoding, AnIncompleteSequenceAtTheEndIsInvalidLikeAnyOther)
{
    // A byte that cannot be decoded becomes the lone surrogate 0xdc00 plus its value, so 0xe2
    // gives 0xdce2 and no byte is lost. In the last row the literal is split after \xff because
    // the following "b" is a hex digit and would be read as part of the escape.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    } const cases[] = {
        {"whole", "report\xe2\x82\xac", QString::fromUtf8("report\u20ac")},
        {"cut after two of three", "report\xe2\x82", QString("report") + QChar(0xdce2) + QChar(0xdc82)},
        {"cut after the lead", "report\xe2", QString("report") + QChar(0xdce2)},
        {"cut after three of four", "\xf0\x9f\x98",
         QString() + QChar(0xdcf0) + QChar(0xdc9f) + QChar(0xdc98)},
        {"invalid inside, cut at the end", "a\xff" "b\xc3", QString("a") + QChar(0xdcff) + "b" + QChar(0xdcc3)},
    };
    // One session decodes all rows. Bytes held back from an incomplete end would therefore turn up
    // at the front of the next row's text.
    FTPSessionClass s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.DecodeServerText(c.bytes), c.text);
    }
}

TEST(FtpServerTextScripted, TheCountIsANormalLogLine)
{
    TraceMode trace(false);
    HostileTree t;
    const int before = t.startDownload("/pub");
    ASSERT_GE(before, 0);
    t.log.lines.clear();  // the logon's line
    ASSERT_TRUE(t.listDirectory("/pub", listingLine("-rw-r--r--", "\xff\xfe")));
    EXPECT_EQ(t.server.next(), "CDUP");
    t.server.say("250 OK.");
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->lastSuccess(), "Directory Transfer Complete.");
    // With trace mode off, neither the line for the skipped entry nor the success text is in the
    // log; the count alone must be.
    EXPECT_EQ(t.log.lines, QStringList{"1 name was passed over."});
}

TEST(FtpServerTextScripted, TheCountComesBeforeAnErrorEndingToo)
{
    struct Case {
        const char* name;
        bool upload;
    } const cases[] = {{"tree download", false}, {"tree upload", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMode trace(true);
        HostileTree t;
        int before = -1;
        // For an upload the bad name is a local one with a line feed, for a download it is one in
        // the server's listing. Each case has one good file beside it, so that there is a transfer
        // to refuse.
        if (c.upload) {
            putFile(t.local + "/top/ok.txt", "ok");
            putFile(t.local + "/top/a\nb.txt", "the server cannot take this name");
            t.session.SetLocalDirectoryPathName(t.local + "/top");
            before = t.startUpload(true);
            ASSERT_GE(before, 0);
            ASSERT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_EQ(t.passive(), "STOR ok.txt");
        } else {
            before = t.startDownload("/pub");
            ASSERT_GE(before, 0);
            ASSERT_TRUE(t.listDirectory("/pub", listingLine("-rw-r--r--", "ok.txt")
                                                    + listingLine("-rw-r--r--", "\xff\xfe")));
            ASSERT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set.");
            ASSERT_EQ(t.passive(), "RETR /pub/ok.txt");
        }
        // Refuses the transfer where "150" would be expected. The name was passed over before this
        // point, so its count must not get lost with the failed operation.
        t.server.say("550 Refused.");
        ASSERT_TRUE(waitForEnding(t.status(), before));
        EXPECT_EQ(t.status()->lastError(), "Error: 550 Refused.\n");
        const qsizetype count = t.log.lines.indexOf("1 name was passed over.");
        const qsizetype error = t.log.lines.indexOf("Error: 550 Refused.\n");
        ASSERT_GE(count, 0) << t.log.lines.join('\n').toStdString();
        EXPECT_LT(count, error);
    }
}

TEST(FtpServerTextScripted, OnlyAsciiDigitsStartAMultiLineReply)
{
    // Both lines have the shape of a multi-line reply's first line, three digits and a hyphen, but
    // the digits lie outside ASCII. A test for digits in the Unicode sense would accept them.
    struct Case {
        const char* name;
        QByteArray line;
    } const cases[] = {
        {"Arabic-Indic digits", "\xd9\xa2\xd9\xa5\xd9\xa0- not a reply code"},
        {"full-width digits", "\xef\xbc\x92\xef\xbc\x95\xef\xbc\x90- not a reply code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLogon f;
        // Longer than the five seconds waited below. If the odd line opened a multi-line reply,
        // the 550 would be swallowed as part of it, and the wait would run out before the
        // session's own timeout could end the operation.
        f.session.SetTimeoutSeconds(20);
        ASSERT_TRUE(f.logOn());
        f.session.SetServerDirectoryPathName("/a");
        int before = f.status()->endings();
        f.session.ChangeDir();
        ASSERT_EQ(f.server.next(), "CWD /a");
        // No reply at all: it neither ends the operation nor swallows the
        // reply after it.
        f.server.say(c.line);
        f.server.say("550 No such directory.");
        ASSERT_TRUE(waitForEnding(f.status(), before, 5000));
        EXPECT_EQ(f.status()->lastError(), "Error: 550 No such directory.\n");

        // The next operation's reply reaches it.
        f.session.SetServerDirectoryPathName("/b");
        before = f.status()->endings();
        f.session.ChangeDir();
        ASSERT_EQ(f.server.next(), "CWD /b");
        f.server.say("250 OK.");
        ASSERT_TRUE(waitForEnding(f.status(), before, 5000));
        EXPECT_EQ(f.status()->lastSuccess(), "Directory Change Complete.");
    }
}

TEST(FtpServerTextScripted, AReplyIsBoundedAtSixtyFourKibibytes)
{
    // A STAT answer over the control connection: "211-", body lines, "211 End".
    const QByteArray body(60, 'x');
    struct Case {
        const char* name;
        int lines;
        bool fits;
    } const cases[] = {{"just under", 1000, true}, {"past the bound", 1100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLogon f;
        ASSERT_TRUE(f.logOn());
        const int before = f.status()->endings();
        f.session.GetStatus();
        ASSERT_EQ(f.server.next(), "PASV");
        f.server.say("227 Entering Passive Mode (" + f.server.listenPassive() + ").");
        ASSERT_EQ(f.server.next(), "STAT");
        QByteArray reply = "211-Status follows\r\n";
        for (int i = 0; i < c.lines; ++i)
            reply += ' ' + body + "\r\n";  // 63 bytes a line
        reply += "211 End of status\r\n";
        // Checks the test's own sums before anything is sent: the first and last line take 20 and
        // 19 bytes, so 1000 body lines make 63,039 bytes, below the limit of 65,536, and 1100 make
        // 69,339, above it.
        ASSERT_EQ(reply.size() <= FTPSessionClass::MaxReply, c.fits) << reply.size();
        f.server.raw(reply);
        ASSERT_TRUE(waitForEnding(f.status(), before, 10000));
        if (c.fits) {
            EXPECT_EQ(f.status()->lastSuccess(), "System information received.");
            // The reply has two lines more than the body, 1002 in the first case, and 1001 line
            // feeds separate them: the text is kept without a line end after the last line.
            EXPECT_EQ(f.session.GetReplyText().count('\n'), c.lines + 1);
            EXPECT_TRUE(f.session.HasCommandSocket());
        } else {
            EXPECT_EQ(f.status()->lastError(), "Error: Reply too long. Ending session.");
            // What is left of it can never be taken for another reply.
            EXPECT_TRUE(waitUntil([&] { return f.server.clientClosed(); }, 5000));
        }
    }
}

// A session that finds `behind` in its control buffer when its change of
// directory is answered, as if the server had sent it right after the reply.
class BytesBehindTheReply : public RecordingSession {
public:
    QByteArray behind;

protected:
    void ExecuteChangeDirSteps(const QString& line, qint64 code) override
    {
        // The bytes go in ahead of the base class's handler, which takes them into its error text.
        // Limiting this to the CWD step keeps them out of any other step that passes through here.
        if (StepIs(GetCurrentFTPStep(), u"CWD"))
            Buffer += behind;
        FTPSessionClass::ExecuteChangeDirSteps(line, code);
    }
};

TEST(FtpServerTextScripted, AnErrorEndingAppendsAtMostSixtyFourKibibytesOfTheBuffer)
{
    // Lines no reply could be taken from: they begin with a blank.
    auto lines = [](int count, const QByteArray& text) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += ' ' + text + "\r\n";
        return out;
    };
    // Twenty three-byte characters give 60 bytes, so these lines are 63 bytes long like those of
    // x.
    const QByteArray euros = QByteArray("\xe2\x82\xac").repeated(20);  // 60 bytes
    struct Case {
        const char* name;
        QByteArray behind;
        qsizetype appended;  // bytes of it that the message carries
    } const cases[] = {
        {"all of a small rest", lines(100, QByteArray(60, 'x')), 100 * 63},
        {"a rest past the bound", lines(2000, QByteArray(60, 'x')), FTPSessionClass::MaxReply},
        // One blank more in front: byte 65,536 is the last of a three-byte
        // character, whose first two the message leaves out with it.
        {"a cut inside a character", ' ' + lines(2000, euros), FTPSessionClass::MaxReply - 2},
    };
    // The last row's cut, step by step: the extra blank and 1040 lines take 65,521 bytes, the next
    // line's blank and four characters reach 65,534, and two bytes of the fifth fit below 65,536.
    // Without the extra blank the limit would fall exactly between two characters and test
    // nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicScriptedLogon<BytesBehindTheReply> f;
        ASSERT_TRUE(f.logOn());
        f.session.behind = c.behind;
        f.session.SetServerDirectoryPathName("/a");
        const int before = f.status()->endings();
        f.session.ChangeDir();
        ASSERT_EQ(f.server.next(), "CWD /a");
        f.server.say("550 No such directory.");
        ASSERT_TRUE(waitForEnding(f.status(), before));
        const QString expected = "Error: 550 No such directory.\n" + QString::fromUtf8(c.behind.left(c.appended));
        // Size and text are checked apart, the text with EXPECT_TRUE, so that a failure prints two
        // numbers and not two texts of 64 KiB.
        EXPECT_EQ(f.status()->lastError().size(), expected.size());
        EXPECT_TRUE(f.status()->lastError() == expected);
    }
}

TEST(FtpServerTextScripted, TheDataConnectionMakesNoLocalFileOfANameThatIsNotPlain)
{
    struct Case {
        const char* name;
        QString file;
    } const cases[] = {
        {"C1 control", QString("a") + QChar(0x85) + "b"},
        {"escape", QString("\x1b[2Jx")},
        {"server byte", QString("caf") + QChar(0xdce9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLogon f;
        QTemporaryDir local;
        f.session.SetLocalDirectoryPathName(local.path());
        ASSERT_TRUE(f.logOn());
        // Puts the name straight on the session's list, with no listing that could have filtered
        // it out before the transfer.
        f.session.AddFileName(c.file);
        const int before = f.status()->endings();
        f.session.GetSingleFile();
        ASSERT_EQ(f.server.next(), "TYPE I");
        f.server.say("200 Type set.");
        ASSERT_EQ(f.server.next(), "PASV");
        f.server.say("227 Entering Passive Mode (" + f.server.listenPassive() + ").");
        // The refusal comes after the 227 reply and before any RETR, so the server is not asked
        // for a file that has no place to go.
        ASSERT_TRUE(waitForEnding(f.status(), before, 5000));
        EXPECT_EQ(f.status()->lastError(), "Error writing local file: " + c.file);
        EXPECT_TRUE(f.server.silentFor(200)) << "no RETR";
        // Hidden is named in the filter because isEmpty() would otherwise overlook a file whose
        // name starts with a dot.
        EXPECT_TRUE(QDir(local.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
