/*
 * Checks the firmware download from curl's raw output to the files on disk. Some tests hand output
 * chunks or name lists straight to CurlDownload; the others call DoDownload(), which runs curl as
 * a program of its own, mostly against a small FTP server on this machine. One recorder serves as
 * both the window and the log, so a single ordered list shows log lines and host calls together,
 * and a sandbox folder shows what was saved. The folder path, trace mode and unfinished output
 * live in Globals, so a test sets them, and the local revision, before it starts a download.
 */
#include "app/CurlDownload.h"
#include "core/Globals.h"
#include "support/FtpTestServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Tail of the first log line. The tests put "Connecting to " and the server's address in front of
// it, because the address differs between tests.
const QString Connecting = QStringLiteral(". Please be patient, this takes a few seconds.");
const QString UpToDate = QStringLiteral("Your folder has the most recent Zarno firmware files from Brontel.");

// The main window as the download sees it, and its activity log. Host calls are
// recorded among the log lines as "[call]" so that their order shows.
class Recorder final : public CurlDownloadHost, public Globals::StatusSink {
public:
    // The sink in place before is kept and put back by the destructor, so Globals holds no pointer
    // to a recorder that is gone.
    Recorder() : previous_(Globals::statusSink()) { Globals::setStatusSink(this); }
    ~Recorder() override { Globals::setStatusSink(previous_); }

    // Applies the same filter a log would: a verbose-only line is kept only in trace mode. The
    // idle check comes first, so it also notices lines that the filter then drops.
    void statusText(const QString& message, bool verboseOnly) override
    {
        // Nothing sets this flag back. One line outside the busy period therefore marks the
        // recorder for the rest of the test, later cases of a loop included.
        if (!busy)
            loggedWhileIdle = true;
        if (!verboseOnly || Globals::m_Verbose)
            events << message;
    }
    void setCopyButtonEnabled(bool enabled) override { events << (enabled ? "[button on]" : "[button off]"); }
    void Checklocalfiles() override { events << "[Checklocalfiles]"; }
    void CheckZarnoRevisions() override { events << "[CheckZarnoRevisions]"; }
    QString hmcuRevision() const override { return revision; }
    void setDownloadBusy(bool on) override
    {
        // The state changes along with the event, so statusText() can tell whether a line falls
        // between "[busy on]" and "[busy off]".
        busy = on;
        events << (on ? "[busy on]" : "[busy off]");
    }

    // Leaves out the host calls by their leading bracket. A log message that itself began with "["
    // would be left out too, so a test for such a message has to look at events instead.
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& e : events)
            if (!e.startsWith(u'['))
                out << e;
        return out;
    }

    // Log lines and bracketed host calls in the order they came. Tests that loop over cases clear
    // it before each download.
    QStringList events;
    // The answer to hmcuRevision(), as digits such as "0104". Left empty, it stands for a folder
    // without an image of its own.
    QString revision;
    bool busy = false;
    bool loggedWhileIdle = false;

private:
    Globals::StatusSink* previous_;
};

// The same size and seed give the same bytes, so a failing run can be repeated. Any byte value can
// occur, carriage returns and line feeds among them, so a transfer that rewrote line ends would
// show up in the comparison.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    // Leaving the bytes unset is fine only because the loop below writes each one before the array
    // is read.
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// Every entry below dir, hidden ones included, as paths relative to dir.
QStringList allEntries(const QString& dir)
{
    QStringList out;
    // Hidden and system entries are asked for so that a temporary file left by a broken transfer
    // is seen whatever its name. Folders are entries as well, which is why the expected lists name
    // "fw" itself.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted here and the expected lists go through
    // sorted() where their order is not plain.
    out.sort();
    return out;
}

// Takes its list by value, so a test can pass a braced list of names and get it back in the order
// allEntries() uses.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives each test an empty firmware folder, a recorder in place of the window and a recording
// desktop. Tests that loop over cases often make a sandbox of their own per case and point
// Globals::m_FolderPath at it, leaving the one here unused.
class CurlDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox_.isValid());
        // The trailing separator matters: local() builds paths by plain joining, and "fw" without
        // it would give "fwzarno0105.hex" beside the folder.
        folder_ = sandbox_.filePath("fw") + u'/';
        ASSERT_TRUE(QDir().mkpath(folder_));
        Globals::m_FolderPath = folder_;
        Globals::m_Verbose = false;
        Globals::m_Data.clear();
    }
    // Globals outlive the fixture, so a folder path or trace mode left by one test would reach the
    // next. This also undoes the folder paths that single cases set.
    void TearDown() override
    {
        Globals::m_Verbose = false;
        Globals::m_FolderPath.clear();
        Globals::m_Data.clear();
    }

    // Each call gives a new object, so strFileName and the connection flags of an earlier case do
    // not carry over. The limits are in seconds; tests that wait for a time-out pass shorter ones
    // to end soon.
    std::unique_ptr<CurlDownload> makeDownload(const QString& server, CurlDownload::Timeouts limits = {5, 5, 20})
    {
        auto download = std::make_unique<CurlDownload>(host_);
        download->setServerAddress(server);
        download->setTimeouts(limits);
        return download;
    }

    QString local(const QString& name) const { return folder_ + name; }

    // Declared first and so destroyed last: the folder on disk goes away only after the recorder
    // and the desktop are gone.
    QTemporaryDir sandbox_;
    QString folder_;
    Recorder host_;
    RecordingDesktop desktop_;
};

// A firmware folder "fw" in the sandbox holding an older image and older release
// notes, taken as the firmware folder.
QString folderWithOldFiles(const QTemporaryDir& sandbox)
{
    // The sandbox belongs to the caller and must outlive the download, since its destructor
    // removes this folder. Globals::m_FolderPath keeps naming the folder until the next case or
    // TearDown() changes it.
    const QString folder = sandbox.filePath("fw") + u'/';
    QDir().mkpath(folder);
    Globals::m_FolderPath = folder;
    // The number agrees with the revision "0104" that the callers give the host, so a listed
    // zarno0105.hex counts as newer and zarno0103.hex does not.
    writeFile(folder + "zarno0104.hex", "local image");
    writeFile(folder + "zarnofwnotes.rtf", "old notes");
    return folder;
}

// The choice is made on numbers. With local revision "0104", the listed "  ZARNO0200.HEX \r" loses
// its blanks, matches the prefix in any letter case and wins with 200 over 104, while
// "zarno104.hex" is equal and so not newer. "zarno0105.hex" and "zarno105.hex" are both 105, and
// the first stays, so a later name must be strictly greater to replace it.
TEST_F(CurlDownloadTest, ChoosesTheNewestAcceptableServerImage)
{
    struct Case {
        const char* title;
        QStringList names;
        QString localRevision;
        QString prefix;
        QString extension;
        bool newer;
        QString fileName;  // strFileName afterwards
    } const cases[] = {
        {"newer image", {"zarno0103.hex", "zarno0105.hex", "zarnofwnotes.rtf"}, "0104", "zarno", ".hex", true, "zarno0105.hex"},
        {"nothing newer", {"zarno0103.hex", "zarno0105.hex", "zarnofwnotes.rtf"}, "0105", "zarno", ".hex", false, "previous"},
        {"blanks and upper case", {"  ZARNO0200.HEX \r"}, "0104", "zarno", ".hex", true, "ZARNO0200.HEX"},
        {"first of equal values", {"zarno0105.hex", "zarno105.hex"}, "", "zarno", ".hex", true, "zarno0105.hex"},
        {"empty folder takes any image above 0", {"zarno0001.hex"}, "", "zarno", ".hex", true, "zarno0001.hex"},
        {"value 0 is never chosen", {"zarno.hex", "zarno0000.hex"}, "", "zarno", ".hex", false, "previous"},
        {"revisions compare as numbers", {"zarno104.hex"}, "0104", "zarno", ".hex", false, "previous"},
        {"other prefix ignores the local revision", {"other0001.hex"}, "0104", "other", ".hex", true, "other0001.hex"},
        {"extension given by the caller", {"zarno0200.hex", "zarno0150.BIN"}, "0104", "zarno", ".bin", true, "zarno0150.BIN"},
        {"separators and control characters passed over",
         {"zarno0900.hex/../../x.hex", "zarno0800\\x.hex", QString::fromUtf8("zarno07\x01" "00.hex"), "zarno0106.hex"},
         "0104", "zarno", ".hex", true, "zarno0106.hex"},
        {"only unacceptable names are newer", {"zarno0900/x.hex", "zarno0100.hex"}, "0104", "zarno", ".hex", false, "previous"},
    };
    // No download is started here, so the address is never contacted; the test calls only the
    // choosing step.
    auto download = makeDownload("ftp://127.0.0.1:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        host_.revision = c.localRevision;
        // A marker that shows whether strFileName was touched: when nothing is newer, the call
        // must return false and leave the earlier name as it was.
        download->strFileName = "previous";
        EXPECT_EQ(download->cURLGetNewRevision(c.names, c.prefix, c.extension), c.newer);
        EXPECT_EQ(download->strFileName, c.fileName);
    }
}

// Names that cannot be used are counted and reported together at the end, so a long list of them
// cannot flood the log. Outside trace mode the choice is the same but the line is missing.
TEST_F(CurlDownloadTest, PassedOverNamesAreCountedInOneTraceModeLine)
{
    auto download = makeDownload("ftp://127.0.0.1:1");
    host_.revision = "0104";
    // One name with a separator, one with an escape character and one plain name: two are passed
    // over and zarno0105.hex is left to win against 0104.
    const QStringList names{"zarno0900.hex/x", QString::fromUtf8("zarno\x1b[2J0800.hex"), "zarno0105.hex"};

    EXPECT_TRUE(download->cURLGetNewRevision(names, "zarno", ".hex"));
    EXPECT_TRUE(host_.logLines().isEmpty());

    Globals::m_Verbose = true;
    EXPECT_TRUE(download->cURLGetNewRevision(names, "zarno", ".hex"));
    EXPECT_EQ(host_.logLines(),
              QStringList{"Passed over 2 listed names holding a path separator or a control character."});

    // However many there are, one line.
    host_.events.clear();
    QStringList many(100000, QStringLiteral("zarno0900.hex\\x"));
    // The last name also ends in a separator, which makes 100000 + 1 passed over. Its 0107 would
    // beat 0106, so the check of strFileName below shows that a passed-over name takes no part in
    // the choice.
    many << "zarno0106.hex" << "zarno0107.hex/";
    EXPECT_TRUE(download->cURLGetNewRevision(many, "zarno", ".hex"));
    EXPECT_EQ(download->strFileName, "zarno0106.hex");
    EXPECT_EQ(host_.logLines(),
              QStringList{"Passed over 100001 listed names holding a path separator or a control character."});

    host_.events.clear();
    // "a/b" has neither the prefix nor the extension and is still counted, so the separator test
    // comes before those. A count of one also has its own wording, "name" in place of "names".
    EXPECT_TRUE(download->cURLGetNewRevision({"zarno0106.hex", "a/b"}, "zarno", ".hex"));
    EXPECT_EQ(host_.logLines(),
              QStringList{"Passed over 1 listed name holding a path separator or a control character."});
}

// Output may be cut anywhere, so a line is logged only once its line feed has come. The chunks
// split a word, a carriage return from its line feed, and the two bytes of one letter. Lines
// holding a "#" are dropped as progress output, which is why the first line with "(#0)" and the
// "100.0%" line are not expected below.
TEST_F(CurlDownloadTest, OutputArrivingInChunksIsLoggedLineByLine)
{
    const QList<QByteArray> chunks{
        "* Connected to 127.0.0.1 (127.0.0.1) port 21 (#0)\n< 220 Test FTP server ready.\r\n< 150 Open",
        "ing BINARY mode data connection for zarno0105.hex (5 bytes).\r",
        "\n* Conn",
        "ected to the server\n\r######## 100.0%* Remembering we are in dir\n",
        "* connected again\n",
        "caf\xc3",
        "\xa9 split\n",
        "last line without a line feed",
    };
    const QStringList all{
        "< 220 Test FTP server ready.",
        "< 150 Opening BINARY mode data connection for zarno0105.hex (5 bytes).",
        "* Connected to the server",
        "Connected to Brontel server.",
        "Copying files to \"" + QStringLiteral("/firmware folder/") + "\"",
        "* connected again",
        QString::fromUtf8("caf\xc3\xa9 split"),
    };
    // Only text for the expected "Copying files to" line; no file is fetched in this test.
    Globals::m_FolderPath = "/firmware folder/";
    for (const bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "trace mode" : "normal mode");
        Globals::m_Verbose = verbose;
        host_.events.clear();
        Globals::m_Data.clear();
        auto download = makeDownload("ftp://127.0.0.1:1");
        // With bGettingDIR false the output is taken as that of a transfer, which keeps an
        // unfinished line for the next chunk. A listing is handled differently, as a later test
        // shows.
        download->bGettingDIR = false;
        download->bConnected = false;
        for (const QByteArray& chunk : chunks)
            download->MyShell_DataAvailable(chunk);

        // In normal mode curl's own lines vanish and only the two messages about the connection
        // and the folder, items 3 and 4, remain.
        const QStringList expected = verbose ? all : QStringList{all[3], all[4]};
        EXPECT_EQ(host_.logLines(), expected);
        EXPECT_TRUE(download->bConnected);
        // The unfinished last line is held back in both modes and not logged, because no line feed
        // ended it.
        EXPECT_EQ(Globals::m_Data, "last line without a line feed");
    }
}

// Decoding each chunk by itself would break a letter cut in two, and a decoder that waits for the
// rest of a broken sequence could take the line feed into it. In the third case the bytes e2, 82
// and ac come in three chunks and must still end up as one euro sign in front of " 5". Empty lines
// are not logged.
TEST_F(CurlDownloadTest, LinesAreCutInBytesBeforeTheyAreDecoded)
{
    const struct Case {
        const char* title;
        QList<QByteArray> chunks;
        QStringList lines;
        QString unfinished;  // Globals::m_Data afterwards
    } cases[] = {
        // A broken sequence at a chunk's end must not swallow the next line feed.
        {"broken sequence before a line feed", {"one \xe2\x82", "\ntwo\n"},
         {QString::fromUtf8("one \xe2\x82"), "two"}, ""},
        {"broken lead byte alone", {"one \xc3", "\ntwo\nthr", "ee"}, {QString::fromUtf8("one \xc3"), "two"}, "three"},
        {"sequence split across chunks", {"caf\xc3", "\xa9\n\xe2", "\x82", "\xac 5"},
         {QString::fromUtf8("caf\xc3\xa9")}, QString::fromUtf8("\xe2\x82\xac 5")},
        {"line feeds only", {"\n\n", "\n"}, {}, ""},
    };
    Globals::m_Verbose = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        host_.events.clear();
        Globals::m_Data.clear();
        auto download = makeDownload("ftp://127.0.0.1:1");
        download->bGettingDIR = false;
        // Set beforehand so that the messages about a new connection stay out of the expected
        // lines.
        download->bConnected = true;
        for (const QByteArray& chunk : c.chunks)
            download->MyShell_DataAvailable(chunk);
        EXPECT_EQ(host_.logLines(), c.lines);
        EXPECT_EQ(Globals::m_Data, c.unfinished);
    }
}

// Guards against work that grows with the square of the line's length: the text so far must not be
// copied or searched anew on each read.
TEST_F(CurlDownloadTest, ALongLineInSmallReadsCostsInProportionToItsLength)
{
    // 5 MB without a line feed, in reads of 79 bytes as a pipe may give them.
    QByteArray text(5 * 1000 * 1000, 'x');
    // Puts varying letters among the x's: i % 26 moves on by 9 each time, giving a, j, s, b and so
    // on. A chunk lost, doubled or out of place then shifts them and fails the comparison, which a
    // run of equal bytes would hide.
    for (int i = 0; i < text.size(); i += 997)
        text[i] = char('a' + i % 26);
    Globals::m_Verbose = true;
    auto download = makeDownload("ftp://127.0.0.1:1");
    download->bGettingDIR = false;
    download->bConnected = true;

    QElapsedTimer timer;
    timer.start();
    // This makes 63292 calls; mid() stops at the end of the text, so the last one passes only the
    // remaining 11 bytes.
    for (qsizetype at = 0; at < text.size(); at += 79)
        download->MyShell_DataAvailable(text.mid(at, 79));
    // Read before the checks, so that decoding and comparing 5 MB are not counted.
    const qint64 elapsed = timer.elapsed();
    EXPECT_TRUE(host_.logLines().isEmpty());
    // Compared inside EXPECT_TRUE so that a failure does not print both texts of five million
    // characters.
    EXPECT_TRUE(Globals::m_Data == QString::fromLatin1(text));
    // Loose: a plain build takes a few tens of milliseconds; copying the unfinished
    // line on every read took minutes.
    EXPECT_LT(elapsed, 10000);

    // The line feed at last ends the long line, which must come out whole and once; "next" then
    // starts a new unfinished line.
    download->MyShell_DataAvailable("\nnext");
    ASSERT_EQ(host_.logLines().size(), 1);
    EXPECT_TRUE(host_.logLines()[0] == QString::fromLatin1(text));
    EXPECT_EQ(Globals::m_Data, "next");
}

// During a listing, m_Data holds just the newest chunk, and its lines are logged at once, finished
// or not. A name cut between chunks is therefore logged in two pieces, "zarnofw" and "notes.rtf",
// and m_Data alone does not give the whole list.
TEST_F(CurlDownloadTest, ListingOutputReplacesTheBufferAndHoldsNothingBack)
{
    Globals::m_Verbose = true;
    auto download = makeDownload("ftp://127.0.0.1:1");
    download->bGettingDIR = true;
    Globals::m_Data = "old";
    download->MyShell_DataAvailable("zarno0105.hex\nzarnofw");
    EXPECT_EQ(Globals::m_Data, "zarno0105.hex\nzarnofw");
    download->MyShell_DataAvailable("notes.rtf\n");
    EXPECT_EQ(Globals::m_Data, "notes.rtf\n");
    EXPECT_EQ(host_.logLines(), (QStringList{"zarno0105.hex", "zarnofw", "notes.rtf"}));
}

// When the listing fails, the run ends there: no file is fetched and neither local check is
// called, yet the button comes back on and the busy state ends, in that order.
TEST_F(CurlDownloadTest, ListingFailureLogsCurlsExitCode)
{
    quint16 port = 0;
    {
        // The system picks a free port, and the listener closes at the end of this block, so a
        // connection to that port is refused. curl reports that as exit code 7.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const QString server = QStringLiteral("ftp://127.0.0.1:%1").arg(port);
    auto download = makeDownload(server);
    download->DoDownload();

    EXPECT_EQ(host_.events, (QStringList{
                                "[busy on]",
                                "[button off]",
                                "Connecting to " + server + Connecting,
                                "Unable to connect to Brontel server. Error: 7",
                                "[button on]",
                                "[busy off]",
                            }));
    // Still set because the run ended in the listing stage and did not move on to a transfer.
    EXPECT_TRUE(download->bGettingDIR);
    EXPECT_TRUE(allEntries(folder_).isEmpty());
}

// Follows a whole successful run and fixes the order of its events: the image first, then the
// release notes if they are listed, the count, the two local checks, and last the button and the
// busy state.
TEST_F(CurlDownloadTest, FetchesANewerImageAndTheReleaseNotes)
{
    const QByteArray image = randomBytes(300 * 1024, 1);
    const QByteArray notes = "{\\rtf1 notes for 01.05}";
    struct Case {
        const char* title;
        bool notesListed;
        double listingDelay;  // long enough for curl to draw its progress bar
        QStringList extraListing;
    } const cases[] = {
        {"image and release notes", true, 0, {}},
        {"image only", false, 0, {}},
        {"slow listing", false, 1.5, {}},
        // Only the exact name, in any letter case, lists the notes.
        {"notes name with extra characters", false, 0, {"zarnofwnotes.rtf ", " zarnofwnotes.rtf", "zarnofwnotes.rtf.old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        // Made anew for each case, so a file fetched in one cannot satisfy the checks of the next.
        const QString folder = folderWithOldFiles(sandbox);

        FtpTestServer::Options options;
        options.listingDelaySeconds = c.listingDelay;
        options.extraListing = c.extraListing;
        FtpTestServer server(options);
        if (c.listingDelay == 0)
            server.addFile("Zarno/firmware/zarno0103.hex", "older image");
        server.addFile("Zarno/firmware/zarno0105.hex", image);
        if (c.notesListed)
            server.addFile("Zarno/firmware/zarnofwnotes.rtf", notes);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        QStringList expected{"[busy on]", "[button off]", "Connecting to " + server.url() + Connecting,
                             "Copied \"zarno0105.hex\" from Brontel"};
        if (c.notesListed)
            expected << "Copied \"zarnofwnotes.rtf\" from Brontel";
        // The message has "file" for any count, so two arrivals read "Copied 2 file from Brontel."
        expected << QStringLiteral("Copied %1 file from Brontel.").arg(c.notesListed ? 2 : 1)
                 << "[Checklocalfiles]" << "[CheckZarnoRevisions]" << "[button on]" << "[busy off]";
        EXPECT_EQ(host_.events, expected) << server.log().toStdString();
        // Covers verbose-only lines too, although trace mode is off here, since the recorder sets
        // the flag before it filters.
        EXPECT_FALSE(host_.loggedWhileIdle);

        EXPECT_EQ(download->strFileName, "zarno0105.hex");
        // The listing starts at the sandbox and not at "fw", so a file written beside the folder
        // or a temporary one left in it fails the test.
        EXPECT_EQ(allEntries(sandbox.path()),
                  sorted({"fw", "fw/zarno0104.hex", "fw/zarno0105.hex", "fw/zarnofwnotes.rtf"}));
        EXPECT_TRUE(readFile(folder + "zarno0105.hex") == image);
        EXPECT_EQ(readFile(folder + "zarno0104.hex"), "local image");
        // Fetched notes replace the old ones under the same name. Unlisted notes must leave the
        // old text alone, even where similar names are listed.
        EXPECT_EQ(readFile(folder + "zarnofwnotes.rtf"), c.notesListed ? notes : QByteArray("old notes"));
    }
}

// Both names have to survive two steps: reading the listing without taking "#" or "100.0%" for
// progress output, and building the address, where a plain "#" would cut off the rest of the name
// and a "%" would start an escape.
TEST_F(CurlDownloadTest, ListedNamesAreFetchedAsListed)
{
    // Standard output holds only names: "#" and " 100.0%" are parts of them.
    const struct Case {
        const char* title;
        QString name;
    } cases[] = {
        {"a \"#\" in the name", "zarno0200#.hex"},
        {"\" 100.0%\" in the name", "zarno0300 100.0%.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        const QString folder = folderWithOldFiles(sandbox);
        const QByteArray image = randomBytes(2048, 8);
        FtpTestServer server;
        server.addFile("Zarno/firmware/" + c.name, image);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        EXPECT_EQ(download->strFileName, c.name);
        EXPECT_EQ(host_.logLines(), (QStringList{"Connecting to " + server.url() + Connecting,
                                                 "Copied \"" + c.name + "\" from Brontel", "Copied 1 file from Brontel."}))
            << server.log().toStdString();
        EXPECT_TRUE(readFile(folder + c.name) == image);
    }
}

TEST_F(CurlDownloadTest, AListingOverFourMebibytesEndsTheDownloadUnfetched)
{
    // 16 bytes a name with its line feed (the ASCII-mode listing arrives with LF
    // alone); every one of them is passed over.
    const QString hostile = QStringLiteral("zarno0900.hex/x");
    // The repeated names make 250000 x 16 = 4,000,000 bytes in the first case and 270000 x 16 =
    // 4,320,000 in the second, on either side of 4 x 1024 x 1024 = 4,194,304. The one real name
    // adds only 14 bytes.
    const struct Case {
        const char* title;
        int repeat;
        bool tooLong;
    } cases[] = {
        {"under the bound", 250000, false},
        {"over it", 270000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        const QString folder = folderWithOldFiles(sandbox);
        FtpTestServer::Options options;
        options.extraListing = {hostile};
        options.extraListingRepeat = c.repeat;
        FtpTestServer server(options);
        server.addFile("Zarno/firmware/zarno0105.hex", "new image");
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();

        // Trace mode would log the listed names as lines, hundreds of thousands of them here.
        Globals::m_Verbose = false;
        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        const QString connecting = "Connecting to " + server.url() + Connecting;
        if (c.tooLong) {
            // A list that is too long ends the run as a failed listing does: no count line and no
            // local checks, but the button and the busy state are still put back.
            EXPECT_EQ(host_.events, (QStringList{"[busy on]", "[button off]", connecting,
                                                 "The Brontel server sent a file list that is too long.", "[button on]",
                                                 "[busy off]"}));
            // A newer image is on the server, so the missing RETR shows that the whole list was
            // refused and not just its end.
            EXPECT_FALSE(server.log().contains("RETR"));
            EXPECT_FALSE(QFileInfo::exists(folder + "zarno0105.hex"));
        } else {
            EXPECT_EQ(host_.logLines(), (QStringList{connecting, "Copied \"zarno0105.hex\" from Brontel",
                                                     "Copied 1 file from Brontel."}));
            EXPECT_EQ(readFile(folder + "zarno0105.hex"), "new image");
        }
    }
}

// DoDownload() returns only when the download is over, so the window stays alive only if events
// are handled inside it. A timer that fires during both curl runs proves that for the listing and
// for the transfer separately.
TEST_F(CurlDownloadTest, TheWindowIsServicedWhileCurlRuns)
{
    // A slow listing, then a download that stalls until curl gives it up.
    FtpTestServer::Options options;
    options.listingDelaySeconds = 1.5;
    options.stallFiles = {"zarno0105.hex"};
    FtpTestServer server(options);
    server.addFile("Zarno/firmware/zarno0105.hex", randomBytes(64 * 1024, 9));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    host_.revision = "0104";
    // The RETR line that marks the start of the transfer is logged only in trace mode, and the
    // tick counter below depends on it.
    Globals::m_Verbose = true;
    // The middle limit of one second makes curl give up the stalled file soon, with its time-out
    // exit code 28.
    auto download = makeDownload(server.url(), {5, 1, 20});

    // A timer of the window: its ticks are told apart by what the log holds then.
    int listingTicks = 0;
    int downloadTicks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const QStringList lines = host_.logLines();
        // A single line means that only "Connecting to" has been logged, so the listing is still
        // running. Later ticks count for the transfer only between the RETR line and the failure
        // message; others are ignored.
        if (lines.size() == 1)
            ++listingTicks;
        else if (lines.filter("Could not copy").isEmpty() && !lines.filter("RETR").isEmpty())
            ++downloadTicks;
    });
    tick.start(50);
    download->DoDownload();
    tick.stop();

    EXPECT_TRUE(host_.logLines().contains("Could not copy \"zarno0105.hex\" from Brontel. Error: 28"))
        << host_.logLines().join('\n').toStdString();
    // The listing takes at least 1.5 s and the stall at least 1 s.
    EXPECT_GE(listingTicks, 3);
    // At 50 ms a tick, one second allows about 20 ticks and the listing about 30. Asking for three
    // leaves room for a slow machine.
    EXPECT_GE(downloadTicks, 3);
}

// Shows that curl's own lines reach the log while the transfer goes on and not after its result:
// the request, the server's answer and the "Copied" line must appear in that order.
TEST_F(CurlDownloadTest, TraceModeShowsCurlsOwnLines)
{
    Globals::m_Verbose = true;
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0105.hex", randomBytes(5000, 2));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    host_.revision = "0104";
    auto download = makeDownload(server.url());
    download->DoDownload();

    const QStringList lines = host_.logLines();
    const qsizetype retr = lines.indexOf("> RETR zarno0105.hex");
    const qsizetype opening = lines.indexOf("< 150 Opening BINARY mode data connection for zarno0105.hex (5000 bytes).");
    const qsizetype copied = lines.indexOf("Copied \"zarno0105.hex\" from Brontel");
    // indexOf() gives -1 for a missing line, so this check has to hold first; the two comparisons
    // after it then also prove that their lines exist.
    EXPECT_GE(retr, 0) << lines.join('\n').toStdString();
    EXPECT_GT(opening, retr);
    EXPECT_GT(copied, opening);
    EXPECT_EQ(lines.last(), "Copied 1 file from Brontel.");
    // Progress bars are drawn with "#", so none may be left in the log, not even joined to another
    // line.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'#')) << line.toStdString();
}

// The release notes are tied to the image: with no newer image, they stay on the server although
// they are listed and the folder has none. The two local checks still run, unlike after a failed
// listing.
TEST_F(CurlDownloadTest, NothingNewerFetchesNothing)
{
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0103.hex", "older");
    server.addFile("Zarno/firmware/zarno0105.hex", "same");
    server.addFile("Zarno/firmware/zarnofwnotes.rtf", "new notes");
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // Has the same name as the server's newest image but other contents, so an overwrite would be
    // noticed.
    writeFile(local("zarno0105.hex"), "local image");

    host_.revision = "0105";
    auto download = makeDownload(server.url());
    download->DoDownload();

    EXPECT_EQ(host_.events, (QStringList{
                                "[busy on]",
                                "[button off]",
                                "Connecting to " + server.url() + Connecting,
                                UpToDate,
                                "[Checklocalfiles]",
                                "[CheckZarnoRevisions]",
                                "[button on]",
                                "[busy off]",
                            }));
    EXPECT_EQ(allEntries(folder_), QStringList{"zarno0105.hex"});
    EXPECT_EQ(readFile(local("zarno0105.hex")), "local image");
    EXPECT_FALSE(server.log().contains("RETR"));
}

// Three listed names carry higher numbers than the chosen one, 950, 900 and 800 against 106, and
// must be passed over for what they contain. The chosen name must reach the server and the disk
// exactly as listed: "%20" stays those three characters and "?" does not start a query.
TEST_F(CurlDownloadTest, HostileListedNamesNeverLeaveTheFolder)
{
    // The newest acceptable name holds characters that mean something in a URL.
    const QString chosen = QStringLiteral("zarno0106 [x]?%20.hex");
    const QByteArray image = randomBytes(4096, 3);
    FtpTestServer::Options options;
    options.extraListing = {"zarno0950.hex/../../../escape.hex"};
    FtpTestServer server(options);
    server.addFile("Zarno/firmware/" + chosen, image);
    server.addFile("Zarno/firmware/zarno0900\\..\\..\\evil.hex", "evil");
    server.addFile("Zarno/firmware/" + QString::fromUtf8("zarno0800\x1b[2J.hex"), "evil");
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    writeFile(local("zarno0104.hex"), "local image");

    Globals::m_Verbose = true;
    host_.revision = "0104";
    auto download = makeDownload(server.url());
    download->DoDownload();

    EXPECT_EQ(download->strFileName, chosen);
    const QStringList lines = host_.logLines();
    EXPECT_EQ(lines.filter(QRegularExpression("^Passed over")),
              QStringList{"Passed over 3 listed names holding a path separator or a control character."})
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Copied \"" + chosen + "\" from Brontel"));
    EXPECT_EQ(lines.last(), "Copied 1 file from Brontel.");

    // Starts at the sandbox, one level above the firmware folder, so a file that climbed out of
    // "fw" would be listed here.
    EXPECT_EQ(allEntries(sandbox_.path()), sorted({"fw", "fw/zarno0104.hex", "fw/" + chosen}));
    EXPECT_TRUE(readFile(local(chosen)) == image);
    // Followed from the firmware folder, "zarno0950.hex/../../../escape.hex" leads to the folder
    // above the sandbox, which allEntries() does not cover. The next check looks one level higher
    // still.
    EXPECT_FALSE(QFileInfo::exists(sandbox_.filePath("../escape.hex")));
    EXPECT_FALSE(QFileInfo::exists(sandbox_.filePath("../../escape.hex")));
}

// The two files are independent: the failure of one does not stop the other, and only files that
// arrived whole are counted. A cut transfer must leave neither a partial file nor a damaged older
// copy.
TEST_F(CurlDownloadTest, BrokenTransferKeepsTheOldFileAndCountsOnlyArrivals)
{
    const QByteArray image = randomBytes(200 * 1024, 4);
    const QByteArray notes = "{\\rtf1 new notes}";
    struct Case {
        const char* title;
        QString broken;
        QString arrived;
    } const cases[] = {
        {"image cut", "zarno0105.hex", "zarnofwnotes.rtf"},
        {"release notes cut", "zarnofwnotes.rtf", "zarno0105.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        const QString folder = folderWithOldFiles(sandbox);

        FtpTestServer::Options options;
        options.brokenFiles = {c.broken};
        FtpTestServer server(options);
        server.addFile("Zarno/firmware/zarno0105.hex", image);
        server.addFile("Zarno/firmware/zarnofwnotes.rtf", notes);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        const QStringList lines = host_.logLines();
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        const QString failed = c.broken == "zarno0105.hex" ? lines[1] : lines[2];
        const QString copied = c.broken == "zarno0105.hex" ? lines[2] : lines[1];
        // Which exit code curl gives for a cut transfer is left open; the pattern takes any
        // number, and the check below rules out 0, which would mean success.
        const QRegularExpressionMatch m =
            QRegularExpression("^Could not copy \"" + QRegularExpression::escape(c.broken) + "\" from Brontel\\. Error: (\\d+)$")
                .match(failed);
        ASSERT_TRUE(m.hasMatch()) << failed.toStdString();
        EXPECT_NE(m.captured(1).toInt(), 0);
        EXPECT_EQ(copied, "Copied \"" + c.arrived + "\" from Brontel");
        EXPECT_EQ(lines[3], "Copied 1 file from Brontel.");
        // One arrival is enough for the window to look at its local files again.
        EXPECT_TRUE(host_.events.contains("[Checklocalfiles]"));

        // The old notes are there in both cases, either kept or replaced under the same name, so
        // only the new image's entry depends on the case.
        QStringList expectedEntries{"fw", "fw/zarno0104.hex", "fw/zarnofwnotes.rtf"};
        if (c.arrived == "zarno0105.hex")
            expectedEntries << "fw/zarno0105.hex";
        EXPECT_EQ(allEntries(sandbox.path()), sorted(expectedEntries));
        EXPECT_EQ(readFile(folder + "zarno0104.hex"), "local image");
        if (c.arrived == "zarno0105.hex") {
            EXPECT_TRUE(readFile(folder + "zarno0105.hex") == image);
            EXPECT_EQ(readFile(folder + "zarnofwnotes.rtf"), "old notes");
        } else {
            EXPECT_EQ(readFile(folder + "zarnofwnotes.rtf"), notes);
        }
    }
}

TEST_F(CurlDownloadTest, SilentServerEndsTheListingWithinTheBound)
{
    // Accepts connections (the kernel does) but never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString server = QStringLiteral("ftp://127.0.0.1:%1").arg(silent.serverPort());
    // Short limits let curl give up by itself, so this test covers curl's own time-outs and not
    // the stopping of a curl that hangs.
    auto download = makeDownload(server, {1, 1, 3});

    QElapsedTimer timer;
    timer.start();
    download->DoDownload();
    // Far above the limits just set; it only has to tell a bounded wait from one without an end.
    EXPECT_LT(timer.elapsed(), 15000);

    // Exit code 28 is curl's time-out and brings a second line saying that the server did not
    // answer. The refused connection tested earlier, code 7, brings no such line.
    EXPECT_EQ(host_.logLines(), (QStringList{
                                    "Connecting to " + server + Connecting,
                                    "Unable to connect to Brontel server. Error: 28",
                                    "The Brontel server did not answer.",
                                }));
    EXPECT_EQ(host_.events.last(), "[busy off]");
}

// The outer bound: if curl itself does not end, the program must stop it and say so in place of an
// exit code. Each case lets a different run hang, the listing in the first and the transfer in the
// second.
TEST_F(CurlDownloadTest, ACurlThatOutlivesItsOwnTimeOutsIsStopped)
{
    // A stand-in for curl that answers the listing as told and then hangs
    // without a word, as no real curl should.
    const struct Case {
        // The second script recognises the listing by curl's list-only option "-l" and prints one
        // name for it. In both scripts "exec" puts sleep in the shell's own process, so stopping
        // that process leaves no sleeper behind.
        const char* title;
        QByteArray script;
        QStringList log;
    } cases[] = {
        {"listing hangs", "#!/bin/sh\nexec sleep 600\n",
         {"Unable to connect to Brontel server. Error: curl did not end in time", "The Brontel server did not answer."}},
        {"download hangs",
         "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = -l ]; then echo zarno0105.hex; exit 0; fi; done\n"
         "exec sleep 600\n",
         {"Could not copy \"zarno0105.hex\" from Brontel. Error: curl did not end in time",
          "The Brontel server did not answer.", "Copied 0 file from Brontel."}},
    };
    const QByteArray path = qgetenv("PATH");
    // Puts PATH back even when the test is left early; otherwise later tests would look for curl
    // in a folder that no longer exists.
    struct Restore {
        QByteArray path;
        ~Restore() { qputenv("PATH", path); }
    } restore{path};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir bin;
        const QString fake = writeFile(bin.filePath("curl"), c.script);
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script's folder comes first and so hides the real curl, while the rest of PATH stays
        // so that the script can find sleep. Starting from the saved value keeps the cases from
        // piling up folders.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload("ftp://127.0.0.1:1", {1, 1, 1});
        QElapsedTimer timer;
        timer.start();
        download->DoDownload();
        // Each run is given its own time-outs and a few seconds more.
        EXPECT_GE(timer.elapsed(), 6000);
        EXPECT_LT(timer.elapsed(), 60000);
        EXPECT_EQ(host_.logLines(), QStringList{"Connecting to ftp://127.0.0.1:1" + Connecting} + c.log);
        // A stopped transfer must leave nothing in the firmware folder, not even an empty
        // temporary file.
        EXPECT_EQ(allEntries(folder_), QStringList{});
        qputenv("PATH", path);
    }
}

// Waiting for curl only by a local event loop would fail here, because the loop would return at
// once while curl was still running. The download must wait some other way then and still deliver
// the whole file.
TEST_F(CurlDownloadTest, ADownloadDuringAQuitStillWaitsForCurl)
{
    // A quit request makes every local event loop return at once until the
    // application's own loop runs again.
    const QByteArray image = randomBytes(256 * 1024, 10);
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0105.hex", image);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    host_.revision = "0104";
    auto download = makeDownload(server.url());

    // Asks for the quit before the download starts, so each wait inside DoDownload() meets it.
    QCoreApplication::exit(0);
    download->DoDownload();
    {
        // Lets the application's loop run once, which clears the quit.
        QObject context;
        // The timer can fire only once exec() runs, so the loop starts, clears the quit and ends
        // at once. Without this, the local event loops of later tests would return early as well.
        QTimer::singleShot(0, &context, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    EXPECT_EQ(host_.logLines(), (QStringList{"Connecting to " + server.url() + Connecting,
                                             "Copied \"zarno0105.hex\" from Brontel", "Copied 1 file from Brontel."}))
        << host_.logLines().join('\n').toStdString();
    EXPECT_TRUE(readFile(local("zarno0105.hex")) == image);
}

// A transfer that stops midway is given up by curl with code 28. The count line still appears,
// with 0, because the listing had succeeded.
TEST_F(CurlDownloadTest, StalledDownloadEndsWithinTheBound)
{
    FtpTestServer::Options options;
    options.stallFiles = {"zarno0105.hex"};
    FtpTestServer server(options);
    server.addFile("Zarno/firmware/zarno0105.hex", "0123");
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    writeFile(local("zarno0104.hex"), "local image");
    host_.revision = "0104";
    // Only the middle limit is cut to one second: it ends the stall quickly, while the others keep
    // the values of the other tests.
    auto download = makeDownload(server.url(), {5, 1, 20});

    QElapsedTimer timer;
    timer.start();
    download->DoDownload();
    EXPECT_LT(timer.elapsed(), 30000);

    EXPECT_EQ(host_.logLines(), (QStringList{
                                    "Connecting to " + server.url() + Connecting,
                                    "Could not copy \"zarno0105.hex\" from Brontel. Error: 28",
                                    "The Brontel server did not answer.",
                                    "Copied 0 file from Brontel.",
                                }));
    // The bytes that came before the stall must not be left behind, under the final name or
    // another.
    EXPECT_EQ(allEntries(folder_), QStringList{"zarno0104.hex"});
}

// The stored folder path may lack its trailing separator, as one typed by hand might. Blanks and
// letters outside ASCII must reach the disk unchanged.
TEST_F(CurlDownloadTest, TheFilesGoIntoTheFolderHoweverItIsWritten)
{
    const QByteArray image = randomBytes(64 * 1024, 5);
    const QByteArray notes = "{\\rtf1 notes}";
    struct Case {
        const char* title;
        QString folder;      // relative to the sandbox, as stored
        QString entriesDir;  // where the files must arrive, relative to the sandbox
    } const cases[] = {
        {"trailing separator", "fw/", "fw"},
        {"no trailing separator", "fw", "fw"},
        {"blanks and non-ASCII letters", QString::fromUtf8("F\xc3\xadrmw\xc3\xa4re \xc3\xbc 1/"),
         QString::fromUtf8("F\xc3\xadrmw\xc3\xa4re \xc3\xbc 1")},
    };
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0105.hex", image);
    server.addFile("Zarno/firmware/zarnofwnotes.rtf", notes);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        ASSERT_TRUE(QDir().mkpath(sandbox.filePath(c.entriesDir)));
        // Joined as text on purpose, so that the path keeps the exact form of the case; a path
        // function might tidy the separator away.
        Globals::m_FolderPath = sandbox.path() + u'/' + c.folder;

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        EXPECT_EQ(host_.logLines(), (QStringList{"Connecting to " + server.url() + Connecting,
                                                 "Copied \"zarno0105.hex\" from Brontel",
                                                 "Copied \"zarnofwnotes.rtf\" from Brontel",
                                                 "Copied 2 file from Brontel."}))
            << host_.logLines().join('\n').toStdString();
        const QString dir = sandbox.filePath(c.entriesDir) + u'/';
        // Listing the whole sandbox catches a path joined without its separator, which would leave
        // "fwzarno0105.hex" beside an empty "fw".
        EXPECT_EQ(allEntries(sandbox.path()),
                  sorted({c.entriesDir, c.entriesDir + "/zarno0105.hex", c.entriesDir + "/zarnofwnotes.rtf"}))
            << allEntries(sandbox.path()).join(", ").toStdString();
        EXPECT_TRUE(readFile(dir + "zarno0105.hex") == image);
        EXPECT_EQ(readFile(dir + "zarnofwnotes.rtf"), notes);
    }
}

// Separates two kinds of failure. Where the folder cannot be written to, curl itself fails with
// code 23, its write error. Where a folder already has the final name, the transfer succeeds and
// only the saving under that name fails, hence the other message.
TEST_F(CurlDownloadTest, AFolderThatCannotTakeTheFilesKeepsWhatIsThere)
{
    struct Case {
        const char* title;
        QString folder;         // relative to the sandbox
        QString obstacle;       // a file made before the download, relative to the sandbox
        QStringList before;     // the sandbox's entries, which must stay as they are
        const char* failure;    // pattern of the log line for the image
    } const cases[] = {
        {"folder gone", "gone/", {}, {}, "^Could not copy \"zarno0105\\.hex\" from Brontel\\. Error: 23$"},
        {"a file in place of the folder", "plain/", "plain", {"plain"},
         "^Could not copy \"zarno0105\\.hex\" from Brontel\\. Error: 23$"},
        {"final name taken by a folder", "fw/", "fw/zarno0105.hex/keep", {"fw", "fw/zarno0105.hex", "fw/zarno0105.hex/keep"},
         "^Could not save \"zarno0105\\.hex\" in the firmware folder: .+$"},
    };
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0105.hex", randomBytes(4096, 6));
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir sandbox;
        // writeFile() also makes the folders on the way, which the last case needs for
        // "fw/zarno0105.hex/keep". In the first case nothing is made, so the folder is missing.
        if (!c.obstacle.isEmpty())
            writeFile(sandbox.filePath(c.obstacle), "kept");
        Globals::m_FolderPath = sandbox.path() + u'/' + c.folder;

        host_.events.clear();
        host_.revision = "0104";
        auto download = makeDownload(server.url());
        download->DoDownload();

        const QStringList lines = host_.logLines();
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        EXPECT_TRUE(QRegularExpression(c.failure).match(lines[1]).hasMatch()) << lines[1].toStdString();
        EXPECT_EQ(lines[2], "Copied 0 file from Brontel.");
        // The entries must be the same as before: no folder was created to help, no obstacle was
        // removed and no temporary file stayed.
        EXPECT_EQ(allEntries(sandbox.path()), sorted(c.before)) << allEntries(sandbox.path()).join(", ").toStdString();
    }
}

TEST_F(CurlDownloadTest, TheUsersCurlrcCannotChangeTheTransfer)
{
    // A configuration that quietly cuts every transfer to three bytes.
    QTemporaryDir curlHome;
    // "0-2" asks for bytes 0, 1 and 2. The transfer would still end without an error, so only the
    // file's contents can show that this setting was used.
    writeFile(curlHome.filePath(".curlrc"), "range = \"0-2\"\n");
    const QByteArray previous = qgetenv("CURL_HOME");
    // qgetenv() gives an empty value both for an unset variable and for an empty one, so this flag
    // is needed to put the right state back.
    const bool hadPrevious = qEnvironmentVariableIsSet("CURL_HOME");
    qputenv("CURL_HOME", QFile::encodeName(curlHome.path()));
    struct Restore {
        QByteArray value;
        bool set;
        // Runs also when an ASSERT leaves the test early, so the altered configuration does not
        // reach other tests.
        ~Restore() { set ? qputenv("CURL_HOME", value) : qunsetenv("CURL_HOME"); }
    } restore{previous, hadPrevious};

    const QByteArray image = randomBytes(8192, 7);
    FtpTestServer server;
    server.addFile("Zarno/firmware/zarno0105.hex", image);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    // Run plainly, curl does read that configuration.
    QProcess plain;
    // Proves that the configuration works in the first place. If curl did not read it, the
    // download below would pass without showing anything.
    plain.start("curl", {"-s", server.url() + "/Zarno/firmware/zarno0105.hex"});
    ASSERT_TRUE(plain.waitForFinished(20000));
    ASSERT_EQ(plain.readAllStandardOutput(), image.left(3));

    host_.revision = "0104";
    auto download = makeDownload(server.url());
    download->DoDownload();

    EXPECT_EQ(host_.logLines(), (QStringList{"Connecting to " + server.url() + Connecting,
                                             "Copied \"zarno0105.hex\" from Brontel", "Copied 1 file from Brontel."}))
        << host_.logLines().join('\n').toStdString();
    // All 8192 bytes must arrive. Taking over the configuration would leave a three-byte file that
    // is still reported as copied.
    EXPECT_TRUE(readFile(local("zarno0105.hex")) == image);
}

// The notes are opened from the local folder, without a download. A missing file gives one error
// message and starts no program.
TEST_F(CurlDownloadTest, ShowReleaseNotesOpensTheFolderCopy)
{
    EXPECT_FALSE(CurlDownload::ShowReleaseNotes());
    EXPECT_EQ(desktop_.messages, QStringList{"ERROR: File not found! (zarnofwnotes.rtf)"});
    EXPECT_TRUE(desktop_.started.isEmpty());

    // The blank shows that the path is passed as one argument: the recorded start must hold
    // exactly two items, the program and the whole path.
    const QString spaced = sandbox_.filePath("my firmware") + u'/';
    writeFile(spaced + "zarnofwnotes.rtf", "{\\rtf1 notes}");
    Globals::m_FolderPath = spaced;
    EXPECT_TRUE(CurlDownload::ShowReleaseNotes());
    ASSERT_EQ(desktop_.started.size(), 1);
    EXPECT_EQ(desktop_.started[0], (QStringList{"xdg-open", spaced + "zarnofwnotes.rtf"}));

    // A folder path without its trailing separator still names the same folder.
    Globals::m_FolderPath = sandbox_.filePath("my firmware");
    EXPECT_TRUE(CurlDownload::ShowReleaseNotes());
    ASSERT_EQ(desktop_.started.size(), 2);
    EXPECT_EQ(desktop_.started[1], (QStringList{"xdg-open", spaced + "zarnofwnotes.rtf"}));
    // Still the one message from the first call, so the two successful calls reported no error.
    EXPECT_EQ(desktop_.messages.size(), 1);

    // With no folder set, the call must fail with a message and not look for the notes in some
    // other place, such as the current folder.
    Globals::m_FolderPath.clear();
    EXPECT_FALSE(CurlDownload::ShowReleaseNotes());
    EXPECT_EQ(desktop_.messages.size(), 2);
    EXPECT_EQ(desktop_.started.size(), 2);
}

} // namespace
