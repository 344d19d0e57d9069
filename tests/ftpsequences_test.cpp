// The command sequences against a server played by the test: each command the
// client sends is asserted in order, with the status texts and the outcome.

#include "support/FtpSessionHelpers.h"
#include "support/ScriptedFtpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One exchange: the command the client must send next, and the server's answer.
// An answer of "PASV" is replaced by a 227 reply for a passive port of the
// server's; "-" answers nothing.
struct Say {
    // Compared whole with what server.next() returns, so it holds the command text without a line
    // ending.
    QByteArray expect;
    // One answer can hold several reply lines, joined by \r\n inside the text and with none at the
    // end.
    QByteArray answer;
};

// One client wired to its own server. A test starts an operation on the session, then alternates
// between reading the next command and answering it; outcome() gives the closing text. The server
// is declared before the session, so it is destroyed after it.
struct Session {
    ScriptedFtpServer server;
    FTPSessionClass session;
    // A plain view of the recorder: the session's FTPStatusInstance holds it after the
    // constructor, so the pointer must not be used once that instance has been replaced.
    RecordingStatus* status = nullptr;
    PumpingLog log;

    Session()
    {
        // These flags are global and outlive a Session, so they are cleared here to keep one
        // test's ending from showing up in the next.
        Globals::FTPDone = Globals::FTPError = false;
        status = new RecordingStatus(&session);
        session.FTPStatusInstance.reset(status);
        session.SetLoginInfo("127.0.0.1", "anonymous", "zarno@brontel.example");
        // The server picks its port at run time, so it has to be copied in before the connection
        // is started.
        session.CommandPort = server.port();
        useClientDataPorts(session);
    }

    // Plays the exchanges; false (with a gtest failure) at the first difference.
    bool play(const QList<Say>& script)
    {
        // ASSERT macros need a function that returns void, so the loop uses EXPECT and reports the
        // difference through its return value; callers wrap play() in ASSERT_TRUE.
        for (const Say& s : script) {
            const QByteArray got = server.next();
            EXPECT_EQ(got.toStdString(), s.expect.toStdString());
            // Stop without answering, because after one wrong command the rest of the script would
            // only add misleading failures.
            if (got != s.expect)
                return false;
            // listenPassive() is evaluated before say() runs, so the port is already listening
            // when the client reads where to connect.
            if (s.answer == "PASV")
                server.say("227 Entering Passive Mode (" + server.listenPassive() + ").");
            else if (s.answer != "-")
                server.say(s.answer);
        }
        return true;
    }
    // Plays the server's half of a log-on only. Tests of the Start... calls use it directly, as
    // those calls open the connection themselves and report no separate ending for the log-on.
    bool greetAndLogOn()
    {
        if (!server.waitForClient())
            return false;
        server.say("220 Scripted server ready.");
        return play({{"USER anonymous", "331 Password required."}, {"PASS zarno@brontel.example", "230 Logged in."}});
    }
    // Logs on as an operation of its own, which leaves exactly one ending recorded. That is why
    // operations started afterwards are awaited with outcome(1), while Start... sessions use
    // outcome(0).
    bool logOn()
    {
        session.Logon();
        // The order of the && terms matters: the dialogue must be played before its ending can be
        // awaited.
        return greetAndLogOn() && waitForEnding(status, 0) && status->successes == QStringList{"Connected to Brontel server."};
    }
    // The text of the operation's ending, once it has come.
    QString outcome(int before, int timeoutMs = 10000)
    {
        // This text matches no expected outcome, so a time-out shows up as an ordinary comparison
        // failure.
        if (!waitForEnding(status, before, timeoutMs))
            return "no ending";
        // An error wins over a success, and the lists cover the whole life of the session. An
        // error from an earlier operation would therefore hide a later success, so a Session is
        // used for one failing operation at most.
        return status->errors.isEmpty() ? status->successes.last() : status->errors.last();
    }
};

// Reads the port out of an active-mode PORT command, whose last two of six comma-separated numbers
// are the high and low byte. Returns an empty array for a different number of fields.
QByteArray portOf(const QByteArray& portCommand)
{
    const QList<QByteArray> f = portCommand.mid(5).split(',');
    // With 19 and 137 as the last two fields the port is 19 * 256 + 137 = 5001.
    return f.size() == 6 ? QByteArray::number(f[4].toInt() * 256 + f[5].toInt()) : QByteArray();
}

} // namespace

// Runs a table of operations that need no data connection, each on a fresh log-on, and checks the
// commands, the closing text, the status text and the names left in the list.
TEST(FtpSequences, SingleCommands)
{
    struct Case {
        const char* title;
        std::function<void(FTPSessionClass&)> start;
        QList<Say> script;
        QString outcome;
        // Empty means that no status text is checked for this case.
        QString status;  // one status text the sequence reports
        // Listed in the order the names were added; by default everything must have been taken.
        QStringList filesLeft = {};
    };
    // Builds a starter for operations that take their argument from the server directory field: it
    // stores the path first, then calls the member function, which has no parameters.
    auto dir = [](const QString& d, void (FTPSessionClass::*op)()) {
        return [d, op](FTPSessionClass& s) {
            s.SetServerDirectoryPathName(d);
            (s.*op)();
        };
    };
    // Names are taken from the end of the list: chmod adds x and a.sh and uses a.sh, and rename
    // takes the old name first, so it must be added after the new one. The reply codes that count
    // as success differ by operation: SITE accepts 200 but not 250, while a raw command accepts
    // 214 and 257 but not 331. In the multi-line CWD reply the middle line starts with a space, so
    // it does not end the reply. A missing chmod mask is still sent, leaving two spaces.
    const QList<Case> cases = {
        {"cwd", dir("/pub", &FTPSessionClass::ChangeDir), {{"CWD /pub", "250 Okay."}}, "Directory Change Complete.",
         "Change directory to: /pub"},
        {"cwd refused", dir("/nope", &FTPSessionClass::ChangeDir), {{"CWD /nope", "550 No such directory."}},
         "Error: 550 No such directory.\n", "Change directory to: /nope"},
        {"cwd multi-line", dir("/pub", &FTPSessionClass::ChangeDir),
         {{"CWD /pub", "250-Welcome\r\n 250 not the end\r\n250 Okay."}}, "Directory Change Complete.", ""},
        {"cdup", [](FTPSessionClass& s) { s.ParentDir(); }, {{"CDUP", "250 Okay."}}, "Directory Change Complete.",
         "Changing to parent directory."},
        {"pwd", [](FTPSessionClass& s) { s.GetWorkingDir(); }, {{"PWD", "257 \"/pub\" is the current directory."}},
         "The working directory has been transferred.", "Get working directory for "},
        {"mkd", dir("new", &FTPSessionClass::MakeDir), {{"MKD new", "257 \"/new\" created."}}, "Directory Created.",
         "Create directory: new"},
        {"mkd refused", dir("new", &FTPSessionClass::MakeDir), {{"MKD new", "550 Exists."}}, "Error: 550 Exists.\n", ""},
        {"rmd", dir("old", &FTPSessionClass::RemoveDir), {{"RMD old", "250 Removed."}}, "Empty Directory Removed.",
         "Delete: old"},
        {"chmod", [](FTPSessionClass& s) { s.ChmodMask = "755"; s.AddFileName("x"); s.AddFileName("a.sh"); s.ChmodSingleFile(); },
         {{"SITE CHMOD 755 a.sh", "200 Mode changed."}}, "Chmod Command Complete.", "Change Mode of: a.sh to: 755", {"x"}},
        {"chmod without a mask", [](FTPSessionClass& s) { s.AddFileName("a.sh"); s.ChmodSingleFile(); },
         {{"SITE CHMOD  a.sh", "501 Bad mode."}}, "Error: 501 Bad mode.\n", ""},
        {"site", [](FTPSessionClass& s) { s.SITECommand("UMASK 022"); }, {{"SITE UMASK 022", "200 Done."}},
         "FTP SITE command complete", "UMASK 022"},
        {"site 250", [](FTPSessionClass& s) { s.SITECommand("UMASK 022"); }, {{"SITE UMASK 022", "250 Hm."}},
         "Error: 250 Hm.\n", ""},
        {"raw 214", [](FTPSessionClass& s) { s.DirectCommand("HELP"); }, {{"HELP", "214 Help."}},
         "FTP Direct Command complete", "HELP"},
        {"raw 257", [](FTPSessionClass& s) { s.DirectCommand("XPWD"); }, {{"XPWD", "257 \"/\""}},
         "FTP Direct Command complete", ""},
        {"raw 331", [](FTPSessionClass& s) { s.DirectCommand("USER x"); }, {{"USER x", "331 More."}},
         "Error: 331 More.\n", ""},
        // A line that is no reply moves nothing on.
        {"raw after a line without a number", [](FTPSessionClass& s) { s.DirectCommand("HELP"); },
         {{"HELP", "Hello there\r\n214 Help."}}, "FTP Direct Command complete", ""},
        {"rename", [](FTPSessionClass& s) { s.AddFileName("new.txt"); s.AddFileName("old.txt"); s.RenameSingleFile(); },
         {{"RNFR old.txt", "350 Ready."}, {"RNTO new.txt", "250 Renamed."}}, "File Rename Complete.",
         "Renaming file.old.txt"},
        {"rename refused", [](FTPSessionClass& s) { s.AddFileName("a"); s.AddFileName("new.txt"); s.AddFileName("old.txt"); s.RenameSingleFile(); },
         {{"RNFR old.txt", "350 Ready."}, {"RNTO new.txt", "553 Not allowed."}}, "Error: 553 Not allowed.\n",
         " to: new.txt", {"a"}},
        {"abort 226", [](FTPSessionClass& s) { s.AbortTransfer(); }, {{"ABOR", "226 Closing data connection."}},
         "Transfer Aborted", "Aborting File Transfer"},
        {"abort 225", [](FTPSessionClass& s) { s.AbortTransfer(); }, {{"ABOR", "225 No transfer to abort."}},
         "Transfer Aborted", ""},
        // The interrupted transfer's 426 comes before the abort's own reply.
        {"abort 426 then 226", [](FTPSessionClass& s) { s.AbortTransfer(); },
         {{"ABOR", "426 Broken.\r\n226 Abort successful."}}, "Transfer Aborted", ""},
        {"abort refused", [](FTPSessionClass& s) { s.AbortTransfer(); }, {{"ABOR", "500 Unknown command."}},
         "Error: 500 Unknown command.\n", ""},
    };
    // A new Session per case keeps list contents, endings and connection state from leaking into
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Session t;
        ASSERT_TRUE(t.logOn());
        // Taken before the start so that the log-on's ending is not mistaken for this operation's.
        const int before = t.status->endings();
        c.start(t.session);
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(t.play(c.script));
        EXPECT_EQ(t.outcome(before), c.outcome);
        // Exactly one more ending: a second report for the same operation fails here.
        EXPECT_EQ(t.status->endings(), before + 1);
        if (!c.status.isEmpty()) {
            EXPECT_TRUE(t.status->statuses.contains(c.status)) << t.status->statuses.join(" | ").toStdString();
        }
        // The session stays logged on, its timer stopped, and the list holds what was not taken.
        EXPECT_TRUE(t.session.HasCommandSocket());
        EXPECT_FALSE(t.session.IsOperationRunning());
        QStringList left;
        // Names come off the end, so prepending restores the order they were added in. The empty
        // string marks an exhausted list, which means this loop empties the session's list.
        for (QString n; !(n = t.session.GetNextFileName()).isEmpty();)
            left.prepend(n);
        EXPECT_EQ(left, c.filesLeft);
        // The finished operation must not send anything further, such as a QUIT.
        EXPECT_TRUE(t.server.silentFor(100));
    }
}

TEST(FtpSequences, AbortStopsTheTimerAndLaterRepliesAreOnlyTraced)
{
    Session t;
    // Short enough that a timer left running would fire within the wait below.
    t.session.SetTimeoutSeconds(1);
    ASSERT_TRUE(t.logOn());
    t.session.AbortTransfer();
    ASSERT_TRUE(t.play({{"ABOR", "226 Aborted."}}));
    EXPECT_EQ(t.outcome(1), "Transfer Aborted");
    t.server.say("226 Abort again.");
    // The condition is never true, so this waits the full 1.5 seconds, longer than the 1 second
    // time-out.
    waitUntil([] { return false; }, 1500);
    // The two endings are the log-on and the abort.
    EXPECT_EQ(t.status->endings(), 2) << "no time-out and no second report";
}

// DELE carries no data, yet the client sets up a data connection first. Passive mode does so with
// PASV, active mode with PORT, and from TYPE on both run the same sequence.
TEST(FtpSequences, DeleteSingleFileOpensADataConnectionInBothModes)
{
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        Session t;
        t.session.PassiveMode = passive;
        ASSERT_TRUE(t.logOn());
        t.session.AddFileName("gone.txt");
        t.session.DeleteSingleFile();
        if (passive) {
            ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
            // The client really connects to the passive port, although nothing is sent over it.
            EXPECT_TRUE(t.server.acceptData());
        } else {
            // The port is not known beforehand, so this command is read by hand instead of through
            // play().
            const QByteArray port = t.server.next();
            ASSERT_TRUE(port.startsWith("PORT 127,0,0,1,")) << port.toStdString();
            // The port announced to the server must be the one the session holds in DataPort.
            EXPECT_EQ(portOf(port), QByteArray::number(t.session.DataPort));
            t.server.say("200 Port okay.");
        }
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"DELE gone.txt", "250 Deleted."}}));
        EXPECT_EQ(t.outcome(1), "File has been deleted.");
        EXPECT_TRUE(t.status->statuses.contains("Deleting gone.txt"));
    }
}

// Covers the operations that return text: listings over the data channel, and STAT and SYST over
// the command channel.
TEST(FtpSequences, ListingsStatusAndSystemInformation)
{
    {
        SCOPED_TRACE("name listing");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.UseNameList = true;
        t.session.GetDirList();
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        // PWD goes out before the listing command; the quoted part of its reply becomes
        // CurrentWorkingDirectory and appears in the status text.
        ASSERT_TRUE(t.play({{"PWD", "257 \"/pub/files\" is current."}, {"NLST", "150 Here it comes."}}));
        t.server.sendData("a.hex\r\nb.hex\r\n");
        // The 226 comes first; the listing ends only once the channel has closed.
        t.server.say("226 Done.");
        // The log-on is ending 1, so a second ending within 300 ms would mean the listing finished
        // while its channel was still open.
        EXPECT_FALSE(waitForEnding(t.status, 1, 300));
        t.server.closeData();
        EXPECT_EQ(t.outcome(1), "The file list has been transferred.");
        EXPECT_EQ(t.session.DirectoryFileList, "a.hex\r\nb.hex\r\n");
        EXPECT_EQ(t.session.CurrentWorkingDirectory, "/pub/files");
        EXPECT_TRUE(t.status->statuses.contains("Get full directory list for /pub/files"));
        EXPECT_TRUE(t.server.silentFor(100));
    }
    {
        SCOPED_TRACE("listing commands; PWD without quotes");
        struct Row {
            bool names, invisible;
            QByteArray command;
        };
        // The two flags are independent: one picks NLST or LIST, the other appends -a, which gives
        // four commands.
        for (const Row& r : {Row{false, false, "LIST"}, Row{false, true, "LIST -a"}, Row{true, false, "NLST"},
                             Row{true, true, "NLST -a"}}) {
            Session t;
            ASSERT_TRUE(t.logOn());
            t.session.UseNameList = r.names;
            t.session.ShowInvisible = r.invisible;
            t.session.GetDirList();
            // The 550 ends each case before any listing data is due, so the test need not accept
            // the data connection.
            ASSERT_TRUE(t.play({{"PASV", "PASV"}, {"PWD", "257 no quotes here"}, {r.command, "550 No listing."}}));
            EXPECT_EQ(t.outcome(1), "Error: 550 No listing.\n");
            // A PWD reply without quotes does not stop the listing; the directory stays empty and
            // the status text ends after "for ".
            EXPECT_EQ(t.session.CurrentWorkingDirectory, "");
            EXPECT_TRUE(t.status->statuses.contains("Get full directory list for "));
        }
    }
    {
        SCOPED_TRACE("status and system information");
        struct Row {
            const char* title;
            void (FTPSessionClass::*start)();
            QByteArray command, answer;
            QString outcome, status;
        };
        // STAT wants 211 and SYST wants 215. The last two rows swap the codes to show that neither
        // accepts the other's. The first reply runs over several lines and ends at "211 " with a
        // space.
        const Row rows[] = {
            {"STAT", &FTPSessionClass::GetStatus, "STAT", "211-Status:\r\n Connected\r\n211 End.",
             "System information received.", "Get System Status"},
            {"SYST", &FTPSessionClass::GetSystemInfo, "SYST", "215 UNIX Type: L8", "System information received.",
             "Get system information."},
            {"STAT 215", &FTPSessionClass::GetStatus, "STAT", "215 UNIX", "Error: 215 UNIX\n", ""},
            {"SYST 211", &FTPSessionClass::GetSystemInfo, "SYST", "211 Status", "Error: 211 Status\n", ""},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.title);
            Session t;
            t.session.PassiveMode = false;
            ASSERT_TRUE(t.logOn());
            (t.session.*r.start)();
            // Only the start is compared, because the port that follows varies.
            ASSERT_TRUE(t.server.next().startsWith("PORT 127,0,0,1,"));
            t.server.say("200 Port okay.");
            ASSERT_TRUE(t.play({{r.command, r.answer}}));
            EXPECT_EQ(t.outcome(1), r.outcome);
            if (!r.status.isEmpty()) {
                EXPECT_TRUE(t.status->statuses.contains(r.status));
            }
        }
    }
}

TEST(FtpSequences, FullSessionListingLogsOnListsAndQuits)
{
    Session t;
    t.session.SetServerDirectoryPathName("/pub");
    // This one call connects, logs on, changes directory, lists and quits, so the test goes
    // straight to playing the greeting.
    t.session.StartGetDirList();
    ASSERT_TRUE(t.greetAndLogOn());
    ASSERT_TRUE(t.play({{"CWD /pub", "250 Okay."}, {"TYPE A", "200 ASCII."}, {"PASV", "PASV"}}));
    ASSERT_TRUE(t.server.acceptData());
    ASSERT_TRUE(t.play({{"PWD", "257 \"/pub\""}, {"LIST", "150 Listing."}}));
    t.server.sendData("-rw-r--r-- 1 u g 5 Jan 1 2020 a.hex\r\n");
    // Here the channel closes before the 226, the reverse of the name listing above; both orders
    // must lead to a complete listing.
    t.server.closeData();
    t.server.say("226 Done.");
    // An unexpected reply to QUIT does not turn the finished listing into an error.
    ASSERT_TRUE(t.play({{"QUIT", "421 Bye anyway."}}));
    EXPECT_EQ(t.outcome(0), "The file list has been transferred.");
    EXPECT_TRUE(t.session.DirectoryFileList.endsWith("a.hex\r\n"));
    EXPECT_FALSE(t.session.HasCommandSocket()) << "a full session closes its connections";
}

TEST(FtpSequences, SingleDownloadsFreshAndRestarted)
{
    // Shared by most blocks below, so each uses its own file name.
    QTemporaryDir local;
    {
        SCOPED_TRACE("fresh download over an existing file");
        writeFile(local.filePath("a.bin"), "old copy");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local.path() + "/");
        t.session.AddFileName("a.bin");
        t.session.GetSingleFile();
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        // 125 opens the transfer just as the 150 of the other blocks does.
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"RETR a.bin", "125 Go."}}));
        t.server.sendData("new content");
        t.server.closeData();
        t.server.say("226 Done.");
        EXPECT_EQ(t.outcome(1), "File Transfer Complete.");
        // A fresh download replaces the whole content: nothing of "old copy" is left.
        EXPECT_EQ(readFile(local.filePath("a.bin")), "new content");
        EXPECT_EQ(t.session.GetCurrentFTPStep(), "FILEEND");
    }
    {
        SCOPED_TRACE("restart appends");
        writeFile(local.filePath("r.bin"), "hello ");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local.path() + "/");
        t.session.AddFileName("r.bin");
        t.session.RestartGetSingleFile();
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        // The offset is the size of the local file: "hello " is 6 bytes long, so the server is
        // asked to continue at byte 6.
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"REST 6", "350 Restarting."}, {"RETR r.bin", "150 Go."}}));
        t.server.sendData("world");
        t.server.closeData();
        t.server.say("226 Done.");
        EXPECT_EQ(t.outcome(1), "File Transfer Complete.");
        EXPECT_EQ(readFile(local.filePath("r.bin")), "hello world");
    }
    {
        SCOPED_TRACE("a failed restart cuts the file back");
        writeFile(local.filePath("f.bin"), "partial");
        Session t;
        ASSERT_TRUE(t.logOn());
        // Given without the trailing slash used above; the file must be found either way.
        t.session.SetLocalDirectoryPathName(local.path());
        t.session.AddFileName("f.bin");
        t.session.RestartGetSingleFile();
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"REST 7", "350 Restarting."}, {"RETR f.bin", "150 Go."}}));
        // The bytes arrive and the channel closes, but the server reports a failure.
        t.server.sendData("-more bytes");
        t.server.closeData();
        waitUntil([] { return false; }, 300);  // the client handles the close first
        t.server.say("426 Connection lost.");
        EXPECT_EQ(t.outcome(1), "Error: 426 Connection lost.\n");
        // The file had 7 bytes, grew while the data arrived, and must be back at those 7 after the
        // error, so that another restart begins from the right offset.
        EXPECT_EQ(readFile(local.filePath("f.bin")), "partial");
    }
    {
        SCOPED_TRACE("a failed fresh download leaves the old copy and no temporary file");
        // A directory of its own, because the check at the end lists everything in it and the
        // shared one already holds other files.
        QTemporaryDir own;
        writeFile(own.filePath("g.bin"), "old copy");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(own.path());
        t.session.AddFileName("g.bin");
        t.session.GetSingleFile();
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"RETR g.bin", "150 Go."}}));
        t.server.sendData("half of it");
        t.server.closeData();
        waitUntil([] { return false; }, 300);  // the client handles the close first
        t.server.say("426 Connection lost.");
        EXPECT_EQ(t.outcome(1), "Error: 426 Connection lost.\n");
        EXPECT_EQ(readFile(own.filePath("g.bin")), "old copy");
        // Hidden files are listed too, so a temporary file whose name starts with a dot would be
        // noticed.
        EXPECT_EQ(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"g.bin"});
    }
    {
        SCOPED_TRACE("restart without a local file");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local.path());
        t.session.AddFileName("missing.bin");
        t.session.RestartGetSingleFile();
        // Without a local file there is no offset to send, so the sequence stops after TYPE,
        // before REST and RETR.
        ASSERT_TRUE(t.play({{"PASV", "PASV"}, {"TYPE I", "200 Binary."}}));
        EXPECT_EQ(t.outcome(1), "Error writing local file: missing.bin");
        // The failed attempt must not leave an empty file behind either.
        EXPECT_FALSE(QFile::exists(local.filePath("missing.bin")));
    }
}

// A name from the list may become a local file only if it is a plain file name. Names with
// separators, the two dot names and the empty name end with a local write error before RETR is
// sent.
TEST(FtpSequences, ServerNamesBecomeLocalPathsOnlyAsPlainNames)
{
    QTemporaryDir parent;
    // The download directory lies one level below the temporary one, so "../outside.txt" would
    // point at a real file whose content can be checked.
    const QString local = parent.filePath("local");
    ASSERT_TRUE(QDir().mkpath(local));
    writeFile(parent.filePath("outside.txt"), "keep");
    for (const QString& name : {QString("../outside.txt"), QString("sub/x"), QString(".."), QString("."),
                                QString("a\\b"), QString("")}) {
        SCOPED_TRACE(name.toStdString());
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local + "/");
        t.session.AddFileName(name);
        t.session.GetSingleFile();
        // The name is looked at only when the file is about to be opened, so PASV and TYPE are
        // still sent.
        ASSERT_TRUE(t.play({{"PASV", "PASV"}, {"TYPE I", "200 Binary."}}));
        EXPECT_EQ(t.outcome(1), "Error writing local file: " + name);
        EXPECT_TRUE(t.server.silentFor(100)) << "no RETR";
        EXPECT_EQ(readFile(parent.filePath("outside.txt")), "keep");
        // The entries . and .. are left out, as they would keep the list from being empty; folders
        // and hidden files do count.
        EXPECT_TRUE(QDir(local).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

// Sends a ten-byte file whole and then from several restart offsets, with the server's SIZE reply
// deciding where the upload resumes.
TEST(FtpSequences, SingleUploadsPlainAndRestarted)
{
    QTemporaryDir local;
    writeFile(local.filePath("up.bin"), "0123456789");
    {
        SCOPED_TRACE("plain upload, passive");
        Session t;
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local.path() + "/");
        t.session.AddFileName("up.bin");
        t.session.PutSingleFile();
        // Uploads send TYPE before PASV, the other way round from downloads.
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"STOR up.bin", "150 Send it."}}));
        // The client closes the channel to mark the end of the file, so the server must read up to
        // the close before it replies.
        EXPECT_EQ(t.server.receiveDataUntilClosed(), "0123456789");
        // 250 completes a transfer just as 226 does.
        t.server.say("250 Stored.");
        EXPECT_EQ(t.outcome(1), "File Transfer Complete.");
        EXPECT_TRUE(t.status->statuses.contains("Send file up.bin"));
    }
    struct Row {
        const char* title;
        QByteArray sizeReply;
        QByteArray rest;  // "" when the SIZE reply ends the operation
        QByteArray sent;
    };
    // The number after 213 is the count of bytes to skip: with 4 the upload sends "456789", with 7
    // it sends "789", and text after the number is ignored. A size of 0 still sends REST 0 and
    // then the whole file. Without a number the 213 itself is reported as an error.
    const Row rows[] = {
        {"size 4", "213 4", "REST 4", "456789"},
        {"size with a comment", "213 7 bytes", "REST 7", "789"},
        {"size 0", "213 0", "REST 0", "0123456789"},
        {"no number", "213 unknown", "", ""},
        {"refused", "550 No such file.", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        Session t;
        // The session is set to A, yet the restart must ask for TYPE I, since the offset counts
        // bytes.
        t.session.FTPTransferType = "A";
        ASSERT_TRUE(t.logOn());
        t.session.SetLocalDirectoryPathName(local.path());
        t.session.AddFileName("up.bin");
        t.session.RestartPutSingleFile();
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"SIZE up.bin", r.sizeReply}}));
        if (r.rest.isEmpty()) {
            // The reply is quoted as it came, and neither REST nor STOR follows.
            EXPECT_EQ(t.outcome(1), "Error: " + QString::fromLatin1(r.sizeReply) + "\n");
            continue;
        }
        ASSERT_TRUE(t.play({{r.rest, "350 Restarting."}}));
        ASSERT_TRUE(t.play({{"STOR up.bin", "150 Send it."}}));
        EXPECT_EQ(t.server.receiveDataUntilClosed(), r.sent);
        t.server.say("226 Stored.");
        EXPECT_EQ(t.outcome(1), "File Transfer Complete.");
    }
}

// One session fetches the whole list: log-on and CWD happen once, while PASV, TYPE and RETR repeat
// for each file.
TEST(FtpSequences, LoopedDownloadsInPassiveMode)
{
    QTemporaryDir local;
    Session t;
    t.session.SetServerDirectoryPathName("/pub");
    t.session.SetLocalDirectoryPathName(local.path() + "/");
    t.session.AddFileName("a.hex");
    t.session.AddFileName("b.hex");
    t.session.StartGetFile();
    ASSERT_TRUE(t.greetAndLogOn());
    ASSERT_TRUE(t.play({{"CWD /pub", "250 Okay."}}));
    // The file added last comes first. The QByteArray type makes "RETR " + name a concatenation,
    // which two plain character pointers would not allow.
    for (const QByteArray name : {"b.hex", "a.hex"}) {
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"RETR " + name, "150 Go."}}));
        t.server.sendData("content of " + name);
        // The 226 is sent before the channel closes, so the client has to take in both before it
        // moves on to the next file.
        t.server.say("226 Done.");
        t.server.closeData();
    }
    ASSERT_TRUE(t.play({{"QUIT", "221 Bye."}}));
    // Two files, but a single ending, reported for the session as a whole.
    EXPECT_EQ(t.outcome(0), "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("a.hex")), "content of a.hex");
    EXPECT_EQ(readFile(local.filePath("b.hex")), "content of b.hex");
    EXPECT_FALSE(t.session.HasCommandSocket());
}

TEST(FtpSequences, LoopedDeletesInActiveModeMoveThePortOn)
{
    Session t;
    t.session.PassiveMode = false;
    t.session.AddFileName("x");
    t.session.AddFileName("y");
    t.session.AddFileName("z");
    t.session.StartDeleteFile();
    ASSERT_TRUE(t.greetAndLogOn());
    // No server directory was set, so no CWD is sent and PORT is the first command after the
    // log-on.
    const QByteArray first = t.server.next();
    ASSERT_TRUE(first.startsWith("PORT 127,0,0,1,")) << first.toStdString();
    t.server.say("200 Port okay.");
    ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"DELE z", "250 Deleted."}}));
    const QByteArray second = t.server.next();
    const qint64 p1 = portOf(first).toLongLong(), p2 = portOf(second).toLongLong();
    const PortRange active = clientDataPorts();
    // Each file uses the next port, and after the last of the range it starts again at the first:
    // in a range of 5000 to 5009, 5001 follows 5000, and 5000 follows 5009.
    EXPECT_EQ(p2, p1 == active.last ? active.first : p1 + 1);
    t.server.say("200 Port okay.");
    // A refusal ends the session: the name refused is taken, the rest stays.
    ASSERT_TRUE(t.play({{"TYPE I", "200 Binary."}, {"DELE y", "550 Permission denied."}}));
    EXPECT_EQ(t.outcome(0), "Error: 550 Permission denied.\n");
    // GetFileCount() is not the length of the waiting list: it is 0 here although x is still
    // there.
    EXPECT_EQ(t.session.GetFileCount(), 0);
    EXPECT_EQ(t.session.GetNextFileName(), "x");
    EXPECT_FALSE(t.session.HasCommandSocket());
}

TEST(FtpSequences, LoopedUploadsSendTypeOnce)
{
    QTemporaryDir local;
    writeFile(local.filePath("a.hex"), "AAA");
    // An empty file must still go through the full sequence, with a data connection that closes
    // without a byte.
    writeFile(local.filePath("b.hex"), "");
    Session t;
    t.session.SetServerDirectoryPathName("/pub");
    t.session.SetLocalDirectoryPathName(local.path() + "/");
    t.session.AddFileName("a.hex");
    t.session.AddFileName("b.hex");
    t.session.StartPutFile();
    ASSERT_TRUE(t.greetAndLogOn());
    // TYPE is sent here, ahead of the loop, and must not appear again between the files, unlike in
    // looped downloads.
    ASSERT_TRUE(t.play({{"CWD /pub", "250 Okay."}, {"TYPE I", "200 Binary."}}));
    for (const QByteArray name : {"b.hex", "a.hex"}) {
        ASSERT_TRUE(t.play({{"PASV", "PASV"}}));
        ASSERT_TRUE(t.server.acceptData());
        ASSERT_TRUE(t.play({{"STOR " + name, "150 Send it."}}));
        EXPECT_EQ(t.server.receiveDataUntilClosed(), name == "a.hex" ? QByteArray("AAA") : QByteArray());
        t.server.say("226 Stored.");
    }
    ASSERT_TRUE(t.play({{"QUIT", "221 Bye."}}));
    EXPECT_EQ(t.outcome(0), "File Transfer Complete.");
}

TEST(FtpSequences, LoopedRenamesTakePairsFromTheEnd)
{
    Session t;
    t.session.SetServerDirectoryPathName("/pub");
    // Each pair is added as new name, then old name. Taken from the end this gives c to d first,
    // then a to b.
    for (const char* n : {"b", "a", "d", "c"})
        t.session.AddFileName(n);
    t.session.StartRenameFile();
    ASSERT_TRUE(t.greetAndLogOn());
    // Every rename gets its own PASV and TYPE, though no data is transferred and the test accepts
    // no data connection.
    ASSERT_TRUE(t.play({{"CWD /pub", "250 Okay."},
                        {"PASV", "PASV"}, {"TYPE I", "200 Binary."}, {"RNFR c", "350 Ready."}, {"RNTO d", "250 Renamed."},
                        {"PASV", "PASV"}, {"TYPE I", "200 Binary."}, {"RNFR a", "350 Ready."}, {"RNTO b", "250 Renamed."},
                        {"QUIT", "221 Bye."}}));
    EXPECT_EQ(t.outcome(0), "File Rename Complete.");
    EXPECT_TRUE(t.status->statuses.contains("Renaming file.c"));
    EXPECT_TRUE(t.status->statuses.contains(" to: d"));
}

TEST(FtpSequences, UnknownStepsNameTheStep)
{
    Session t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("x");
    t.session.MakeDir();
    // Left unanswered on purpose, so that MakeDir is still waiting when its step is changed below.
    ASSERT_TRUE(t.play({{"MKD x", "-"}}));
    // A sequence that finds itself in a step it does not have says which,
    // once the reply it still owes has come.
    t.session.NextFTPStep("CWD", "NOOP", "");
    EXPECT_TRUE(t.server.silentFor(100));
    // Even a reply that would have meant success now ends in an error, because the step it is
    // handled in is not one of MakeDir's.
    t.server.say("257 \"/x\" created.");
    EXPECT_EQ(t.outcome(1), "Unknown error during (CWD).");
}
