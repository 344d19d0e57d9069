// The application's FTP module and the FTP download path: the newest-image
// pick, the local HEX check, and whole runs against pyftpdlib with the local
// firmware folder checked afterwards.

#include "app/FTP.h"
#include "core/EventPump.h"
#include "ftp/FTPSessionClass.h"
#include "support/FtpTestServer.h"
#include "support/HexImage.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Compared with whole log lines, so it must match the module's text to the letter.
const QString UpToDate = QStringLiteral("Your folder has the most recent Zarno firmware files from Brontel.");

// The main window as the path sees it, and its activity log; host calls are
// recorded among the log lines as "[call]" so that their order shows.
class Host final : public CurlDownloadHost, public Globals::StatusSink {
public:
    // Takes over the status output for its own lifetime and hands it back when destroyed. Hosts
    // that overlap must therefore end in reverse order, or a destroyed one would be put back as
    // the sink.
    Host() : previous_(Globals::statusSink()) { Globals::setStatusSink(this); }
    ~Host() override { Globals::setStatusSink(previous_); }
    void statusText(const QString& message, bool verboseOnly) override
    {
        if (!verboseOnly || Globals::m_Verbose)
            events << message;
        // Runs for every message, filtered or not, and after it is recorded. Lines logged by
        // whatever the pump sets off therefore come later in events.
        DoEvents(-1);
    }
    void setCopyButtonEnabled(bool enabled) override { events << (enabled ? "[button on]" : "[button off]"); }
    void Checklocalfiles() override { events << "[Checklocalfiles]"; }
    void CheckZarnoRevisions() override { events << "[CheckZarnoRevisions]"; }
    // An empty revision stands for a folder without a local image.
    QString hmcuRevision() const override { return revision; }
    void setDownloadBusy(bool on) override { events << (on ? "[busy on]" : "[busy off]"); }

    // Splits the common record by its first character. A log message that itself began with "["
    // would be counted among the calls.
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& e : events)
            if (!e.startsWith(u'['))
                out << e;
        return out;
    }
    QStringList calls() const
    {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(u'['))
                out << e;
        return out;
    }
    QStringList events;
    QString revision;

private:
    Globals::StatusSink* previous_;
};

// A small image that the verification accepts: one block of 64 bytes and the end record.
QByteArray validHex()
{
    return HexImage().data(0x1D008000, HexImage::pattern(64)).endOfFile().text();
}

QStringList folderEntries(const QString& folder)
{
    // Hidden files are included so that leftovers of an aborted transfer show up too. Sorting
    // makes the result comparable with a fixed list.
    QStringList e = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

class FtpModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        // Ends in a slash, since the tests append file names to it directly and the expected log
        // lines quote it in this form.
        folder = sandbox.filePath("fw") + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        // These globals are shared by the whole process, so each test sets them afresh and does
        // not inherit the outcome of the one before.
        Globals::m_FolderPath = folder;
        Globals::m_Verbose = false;
        Globals::FTPDone = Globals::FTPError = false;
    }
    void TearDown() override
    {
        Globals::m_FolderPath.clear();
        Globals::m_Verbose = false;
    }
    QTemporaryDir sandbox;
    QString folder;
    // Every FTP is constructed with this host. A test's own locals are destroyed before the
    // fixture's members, so the host outlives them.
    Host host;
    RecordingDesktop desktop;
};

} // namespace

TEST_F(FtpModule, NewestImagePick)
{
    struct Case {
        const char* title;
        QStringList names;
        QString local;
        bool found;
        QString chosen;  // strFileName afterwards
    };
    // Two names carry revision 0110 and differ only in case. The first one listed is taken, so a
    // later equal revision must not replace it. Against a local 0110 nothing is picked, as equal
    // is not newer.
    const QStringList three = {"zarno0104.hex", "zarno0110.hex", "ZARNO0110.HEX"};
    // The names with a folder part or a control character carry the higher revisions 0900 to 0902,
    // so picking 0106 shows that they were passed over and not merely outranked. The literal with
    // \x01 is split because the digits after it would otherwise be read as part of the escape.
    const Case cases[] = {
        {"first of equal revisions", three, "0105", true, "zarno0110.hex"},
        {"none above the local one", three, "0110", false, "before"},
        {"blanks around names", {"  zarno0120.hex \t", "x"}, "0105", true, "zarno0120.hex"},
        {"no digits", {"zarno.hex"}, "", false, "before"},
        {"empty listing", {}, "", false, "before"},
        {"names with a folder or a control character", {"../zarno0900.hex", "a/zarno0901.hex", "zarno09\x01" "02.hex", "zarno0106.hex"},
         "0105", true, "zarno0106.hex"},
        {"no local image", {"zarno0001.hex"}, "", true, "zarno0001.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        FTP ftp(host);
        host.revision = c.local;
        // A marker value: when nothing is picked, strFileName must still hold it.
        ftp.strFileName = "before";
        // Starts at 5 and not at 0, so that adding one can be told from setting the counter to
        // one.
        qint64 counter = 5;
        EXPECT_EQ(ftp.FTPGetNewRevision(c.names, "zarno", ".hex", counter), c.found);
        EXPECT_EQ(counter, c.found ? 6 : 5);
        EXPECT_EQ(ftp.strFileName, c.chosen);
    }
    // Another prefix is compared with no local revision.
    FTP ftp(host);
    // Were the local revision applied here, 0002 would lose against 0999 and nothing would be
    // found.
    host.revision = "0999";
    qint64 counter = 0;
    EXPECT_TRUE(ftp.FTPGetNewRevision({"boot0002.bin"}, "boot", ".bin", counter));
}

TEST_F(FtpModule, HexCheckOfTheLocalFileDeletesNothing)
{
    FTP ftp(host);
    writeFile(folder + "zarno0110.hex", validHex());
    // "ZZ" is not a pair of hex digits, so the check must fail on the content. The third name,
    // zarno0112.hex, is never written and fails because the file is missing.
    writeFile(folder + "zarno0111.hex", ":10000000ZZ\r\n");
    struct Case {
        const char* name;
        bool ok;
    };
    for (const Case& c : {Case{"zarno0110.hex", true}, Case{"zarno0111.hex", false}, Case{"zarno0112.hex", false}}) {
        SCOPED_TRACE(c.name);
        host.events.clear();
        // Success is logged in trace mode only, so without it the last line would be missing for
        // the sound file.
        Globals::m_Verbose = true;
        // FTPHexVerify takes no argument; it checks the file named in strFileName.
        ftp.strFileName = c.name;
        EXPECT_EQ(ftp.FTPHexVerify(), c.ok);
        EXPECT_EQ(host.logLines().last(),
                  QString("\"%1\" verification %2").arg(c.name, c.ok ? "succeeded" : "failed"));
    }
    // The damaged file is still in the folder after its failed check.
    EXPECT_EQ(folderEntries(folder), (QStringList{"zarno0110.hex", "zarno0111.hex"}));

    // The pick checks once and says when the check failed.
    host.events.clear();
    Globals::m_Verbose = false;
    host.revision = "0100";
    qint64 counter = 0;
    // The result says that a newer revision was listed, not that its file is sound: it is true and
    // the counter goes up although the verification fails. The failure shows in the log alone.
    EXPECT_TRUE(ftp.FTPGetNewHexRevision({"zarno0111.hex"}, "zarno", counter));
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(host.logLines(), (QStringList{"\"zarno0111.hex\" verification failed", "Unable to copy file \"zarno0111.hex\""}));
    host.events.clear();
    EXPECT_TRUE(ftp.FTPGetNewHexRevision({"zarno0110.hex"}, "zarno", counter));
    EXPECT_TRUE(host.logLines().isEmpty()) << "a sound file logs its success in trace mode only";
    // Revision 0001 is below the local 0100, so nothing is picked and the counter stays at the 2
    // reached by the call before.
    EXPECT_FALSE(ftp.FTPGetNewHexRevision({"zarno0001.hex"}, "zarno", counter));
    EXPECT_EQ(counter, 2);
}

TEST_F(FtpModule, AFailedLogonStillRescansAndEnablesTheButton)
{
    ScriptedFtpServer server;
    FTP ftp(host);
    ftp.setServerAddress("127.0.0.1", server.port());
    // DoMacDownload returns only when the run is over, so the server's side has to be played from
    // a timer that fires while the module waits. The zero waits in the handler keep it from
    // blocking the client it is serving.
    QTimer script;
    script.setInterval(20);
    bool greeted = false;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!greeted && server.waitForClient(0)) {
            greeted = true;
            server.say("220 Ready.");
        } else if (greeted) {
            const QByteArray c = server.next(0);
            if (c.startsWith("USER "))
                server.say("530 Not logged in.");
        }
    });
    script.start();
    ftp.DoMacDownload();
    EXPECT_EQ(desktop.messages, QStringList{"Logon to Brontel FTP server failed"});
    EXPECT_FALSE(host.logLines().join('\n').contains("Copied"));
    EXPECT_FALSE(host.logLines().contains(UpToDate));
    // The local rescan and the revision check run after a failed logon too, between busy on and
    // busy off, and the button comes back last.
    EXPECT_EQ(host.calls(), (QStringList{"[busy on]", "[Checklocalfiles]", "[CheckZarnoRevisions]", "[busy off]", "[button on]"}));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

TEST_F(FtpModule, TheWaitIsBoundedWhenTheSessionNeverReports)
{
    // The server keeps the session's own time-out from firing: each line or
    // byte comes within it.
    struct Case {
        const char* name;
        // The server's side, run every 20 ms.
        std::function<std::function<void()>(ScriptedFtpServer&)> script;
        std::function<bool(FTP&)> before;  // what comes before the operation that never ends
        std::function<bool(FTP&)> operation;
    };
    const auto greetingNeverEnds = [](ScriptedFtpServer& server) {
        // Shared pointers, because the returned lambda outlives this function and std::function
        // may copy it; all copies must see the same counter and clock.
        auto lines = std::make_shared<int>(0);
        auto since = std::make_shared<QElapsedTimer>();
        return [&server, lines, since] {
            // A reply opened by "220-" ends only with a line starting "220 ", which never comes,
            // so the greeting stays incomplete. A line every 300 ms stays within the session's
            // time-out of one second. The test for zero lines comes first, so the clock is not
            // read before it has been started.
            if ((*lines == 0 || since->elapsed() >= 300) && server.waitForClient(0)) {
                server.say(*lines == 0 ? "220-Welcome" : "220-still talking");
                ++*lines;
                since->start();
            }
        };
    };
    const auto dataNeverEnds = [](ScriptedFtpServer& server) {
        struct State {
            bool greeted = false, passive = false, dataUp = false, streaming = false;
            QElapsedTimer sinceByte;
        };
        auto state = std::make_shared<State>();
        return [&server, state] {
            State& s = *state;
            // Nothing else is handled until the client has connected and been greeted.
            if (!s.greeted) {
                s.greeted = server.waitForClient(0);
                if (s.greeted)
                    server.say("220 Ready.");
                return;
            }
            // Tried again at each tick, since the client opens its data connection some time after
            // the PASV reply.
            if (s.passive && !s.dataUp)
                s.dataUp = server.acceptData(0);
            // One byte every 300 ms keeps the transfer alive without ever finishing it. The clock
            // is started together with streaming, so it is valid whenever it is read here.
            if (s.streaming && s.sinceByte.elapsed() >= 300) {
                server.sendData("x");
                s.sinceByte.restart();
            }
            const QByteArray c = server.next(0);
            if (c.startsWith("USER ")) {
                server.say("331 Password required.");
            } else if (c.startsWith("PASS ")) {
                server.say("230 Logged in.");
            } else if (c == "PASV") {
                // listenPassive runs while the reply is being built, so the port is open before
                // the client can learn of it.
                server.say("227 Entering Passive Mode (" + server.listenPassive() + ").");
                s.passive = true;
            } else if (c == "TYPE I") {
                server.say("200 Type set to I.");
            } else if (c.startsWith("RETR ")) {
                server.say("150 Opening BINARY mode data connection.");
                s.streaming = true;
                s.sinceByte.start();
            }
        };
    };
    // For the download the logon belongs to the preparation, so that the measured time and the
    // expected error concern FTPGetFile alone.
    const QList<Case> cases = {
        {"a greeting that never ends", greetingNeverEnds, [](FTP&) { return true; },
         [](FTP& ftp) { return ftp.FTPLogon(); }},
        {"a download whose data never ends", dataNeverEnds,
         [this](FTP& ftp) {
             if (!ftp.FTPLogon())
                 return false;
             ftp.session()->SetLocalDirectoryPathName(folder);
             return true;
         },
         [](FTP& ftp) { return ftp.FTPGetFile("notes.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.events.clear();
        Globals::m_Verbose = false;
        ScriptedFtpServer server;
        FTP ftp(host);
        ftp.setServerAddress("127.0.0.1", server.port());
        ftp.setTimeoutSeconds(1);
        // Declared after the server and the module and so destroyed first; its handler refers to
        // the server and must not fire once that is gone.
        QTimer script;
        script.setInterval(20);
        QObject::connect(&script, &QTimer::timeout, c.script(server));
        script.start();
        ASSERT_TRUE(c.before(ftp));
        Globals::m_Verbose = true;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.operation(ftp));
        const qint64 elapsed = clock.elapsed();
        // With a session time-out of one second, an end after at least six seconds cannot come
        // from that time-out; it comes from the separate bound on the whole wait. The upper limit
        // is loose to allow for slow machines.
        EXPECT_GE(elapsed, 6000);
        EXPECT_LT(elapsed, 20000);
        EXPECT_TRUE(Globals::FTPError);
        EXPECT_TRUE(host.logLines().contains("Error: The FTP server did not answer in time."));
        // The bound ended the operation itself: the logoff follows, and the
        // reply the server still owes can reach nothing.
        EXPECT_FALSE(ftp.session()->IsOperationRunning());
        ftp.FTPLogoff();
        // This message would mean that the logoff met an operation still under way.
        EXPECT_FALSE(host.logLines().contains("FTP session busy.")) << host.logLines().join('\n').toStdString();
        // The bytes that did arrive must not stay behind as a partial notes.txt.
        EXPECT_TRUE(folderEntries(folder).isEmpty()) << folderEntries(folder).join(' ').toStdString();
        EXPECT_TRUE(waitUntil([&] { return server.clientClosed(); }, 3000));
    }
}

class FtpDownloadPath : public FtpModule {
protected:
    // One server is shared by all tests of the suite; SetUp empties its root folder before each of
    // them.
    static void SetUpTestSuite()
    {
        FtpTestServer::Options o;
        o.passivePorts = freePorts(50);
        server = new FtpTestServer(o);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // The base part comes first, as it creates the local folder and resets the globals that a
        // run relies on.
        FtpModule::SetUp();
        ASSERT_NE(server, nullptr);
        QDir(server->root()).removeRecursively();
        QDir().mkpath(server->root());
    }
    // The module lives on after the run, as it does with the main window, so
    // that the logoff's answer still arrives.
    void runPath()
    {
        // Created on the first run and reused afterwards, so in a table of cases each run starts
        // from the module state that the previous one left.
        if (!ftp) {
            ftp = std::make_unique<FTP>(host);
            ftp->setServerAddress("127.0.0.1", server->port());
        }
        ftp->DoMacDownload();
    }
    void TearDown() override
    {
        // The module goes first, while the folder path is still set and the host still exists.
        ftp.reset();
        FtpModule::TearDown();
    }
    std::unique_ptr<FTP> ftp;
    static FtpTestServer* server;
};

FtpTestServer* FtpDownloadPath::server = nullptr;

TEST_F(FtpDownloadPath, WholeRuns)
{
    struct Case {
        const char* title;
        // A name ending in "/" is created as a folder, which puts it into the listing but makes
        // fetching it fail.
        QStringList serverFiles;  // in Zarno/firmware; empty: no such folder
        QString localRevision;
        QString message;          // modal message, "" for none
        // "%F" is replaced by the local folder, whose path is known only at run time.
        QString line;             // the run's result line, "" for none
        QStringList localAfter;   // the firmware folder afterwards
    };
    // A newer image is noticed but not downloaded: the local folder keeps zarno0105.hex and never
    // gains zarno0110.hex. The number in the result line counts the release notes alone, so it is
    // 1 with them and 0 without them.
    const Case cases[] = {
        {"newer image with release notes", {"zarno0104.hex", "zarno0110.hex", "zarnofwnotes.rtf"}, "0105", "",
         "Copied 1 file from Brontel to \"%F\"", {"zarno0105.hex", "zarnofwnotes.rtf"}},
        {"newer image without release notes", {"zarno0104.hex", "zarno0110.hex"}, "0105", "",
         "Copied 0 file from Brontel to \"%F\"", {"zarno0105.hex"}},
        // Listed, but a folder: the fetch fails and is not counted.
        {"release notes that cannot be fetched", {"zarno0110.hex", "zarnofwnotes.rtf/"}, "0105", "",
         "Copied 0 file from Brontel to \"%F\"", {"zarno0105.hex"}},
        {"none newer", {"zarno0104.hex", "zarno0105.hex", "zarnofwnotes.rtf"}, "0105", "", UpToDate, {"zarno0105.hex"}},
        {"missing directory", {}, "0105", "Could not find /Zarno/firmware directory on Brontel server", "",
         {"zarno0105.hex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QDir(server->root()).removeRecursively();
        QDir().mkpath(server->root());
        for (const QString& n : c.serverFiles)
            if (n.endsWith(u'/'))
                QDir().mkpath(server->root() + "/Zarno/firmware/" + n);
            else
                server->addFile("Zarno/firmware/" + n, n.endsWith(".rtf") ? QByteArray("{\\rtf1 notes}") : validHex());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        writeFile(folder + "zarno0105.hex", validHex());
        host.events.clear();
        host.revision = c.localRevision;
        desktop.messages.clear();
        // Another process-wide flag, cleared so that one case cannot influence the next.
        Globals::mRETR = false;

        runPath();

        EXPECT_EQ(desktop.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const QStringList lines = host.logLines();
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(lines.contains(QString(c.line).replace("%F", folder))) << lines.join(" | ").toStdString();
        }
        // The up-to-date line must appear in its own case and in no other, the missing directory
        // included.
        EXPECT_EQ(lines.contains(UpToDate), c.line == UpToDate);
        // The notes are asked for exactly when a newer image is listed beside them.
        const bool notesListed = c.serverFiles.contains("zarnofwnotes.rtf") || c.serverFiles.contains("zarnofwnotes.rtf/");
        EXPECT_EQ(lines.contains("Copying files to \"" + folder + "\""), notesListed && c.line.startsWith("Copied"));
        EXPECT_TRUE(lines.contains("Connected to Brontel server."));
        EXPECT_EQ(folderEntries(folder), c.localAfter);
        if (c.localAfter.contains("zarnofwnotes.rtf")) {
            EXPECT_EQ(readFile(folder + "zarnofwnotes.rtf"), "{\\rtf1 notes}");
            EXPECT_TRUE(lines.contains("Copied \"zarnofwnotes.rtf\" from Brontel"));
        }
        // The calls and their order are the same for every outcome, also when the directory is
        // missing.
        EXPECT_EQ(host.calls(), (QStringList{"[busy on]", "[Checklocalfiles]", "[CheckZarnoRevisions]", "[busy off]",
                                             "[button on]"}));
        // The logoff is not awaited: its "Ready" comes once the server has answered.
        EXPECT_TRUE(waitUntil([&] { return host.logLines().contains("Ready"); }, 5000));
    }
}

TEST_F(FtpDownloadPath, ANewerImageWithoutALocalCopyIsReportedNotFetched)
{
    server->addFile("Zarno/firmware/zarno0200.hex", validHex());
    server->addFile("Zarno/firmware/zarnofwnotes.rtf", "notes");
    // No local revision, so any listed image counts as newer, and no file of that name is in the
    // folder. The verification therefore fails, yet the run goes on, fetches the notes and counts
    // them as the one file copied.
    host.revision = "";
    runPath();
    const QStringList lines = host.logLines();
    EXPECT_TRUE(lines.contains("\"zarno0200.hex\" verification failed"));
    EXPECT_TRUE(lines.contains("Unable to copy file \"zarno0200.hex\""));
    EXPECT_TRUE(lines.contains("Copied 1 file from Brontel to \"" + folder + "\""));
    EXPECT_EQ(folderEntries(folder), QStringList{"zarnofwnotes.rtf"});
}

TEST_F(FtpDownloadPath, ALaterLogonLogsTheEarlierSessionOff)
{
    server->addFile("Zarno/firmware/zarno0100.hex", validHex());
    // The first session logs on to a server played here, which notes what it hears.
    ScriptedFtpServer first;
    QList<QByteArray> heard;
    QTimer script;
    script.setInterval(10);
    bool greeted = false;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!greeted && first.waitForClient(0)) {
            greeted = true;
            first.say("220 Ready.");
        } else if (greeted) {
            const QByteArray c = first.next(0);
            // next(0) returns this text when no command is waiting; it must be neither recorded
            // nor answered.
            if (c == "<none>")
                return;
            heard << c;
            first.say(c.startsWith("USER") ? "331 Password." : c.startsWith("PASS") ? "230 In." : "221 Bye.");
        }
    });
    script.start();
    FTP ftp(host);
    ftp.setServerAddress("127.0.0.1", first.port());
    ASSERT_TRUE(ftp.FTPLogon());

    // The same FTP object is pointed at the second server while its first session is still logged
    // on. The next FTPLogon has to end that session before it opens its own.
    ftp.setServerAddress("127.0.0.1", server->port());
    ASSERT_TRUE(ftp.FTPLogon());
    // Read without waiting, so QUIT must have reached the first server by the time the second
    // logon returns. Exactly three commands show that nothing meant for the new session went to
    // the old one.
    EXPECT_EQ(heard, (QList<QByteArray>{"USER anonymous", "PASS zarno@brontel.example", "QUIT"}));
    EXPECT_TRUE(waitUntil([&] { return first.clientClosed(); }, 3000));
    EXPECT_TRUE(ftp.FTPChangeDir("/Zarno/firmware"));
    // The names come as one text, each ended by a line feed.
    EXPECT_EQ(ftp.FTPGetDirectory(), "zarno0100.hex\n");
    ftp.FTPLogoff();
    // The logoff returns before the server has answered, so the error flag is read only once the
    // session reports that it is done.
    EXPECT_TRUE(waitUntil([] { return Globals::FTPDone; }, 5000));
    EXPECT_FALSE(Globals::FTPError);
}
