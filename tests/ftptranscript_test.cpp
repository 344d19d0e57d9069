// The FTP session against a server played by the test: the server says a
// line, the test asserts the exact command the client sent next.

#include "support/ScriptedLogon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>


// Plays both ends of the control connection in one test. A typical test builds a ScriptedLogon,
// starts an operation on its session, waits for the client to connect, then takes turns between
// server.say or raw and server.next until waitForEnding sees the operation finish. What happened
// is read from the recording status (successes, errors, responses, number of endings), from the
// log lines and from the flags in Globals. The flags outlive a test, so a test that switches
// m_Verbose on switches it off again. Where a session runs several operations, the ending count is
// taken before the start and passed to waitForEnding.
TEST(FtpTranscript, LogonVariants)
{
    struct Case {
        const char* title;
        QString user, password;
        // Joined with CRLF and sent in a single write, so a multi-line greeting can arrive in one
        // read.
        QList<QByteArray> greeting;           // lines the server says first
        // Played in order; the command must match byte for byte before its answer is sent.
        QList<QPair<QByteArray, QByteArray>> exchange;  // expected command, answer
        // An empty text means the reply stays unfinished and no ending may come. Text starting
        // with "Error" is looked for among the errors, other text among the successes.
        QString outcome;                      // success text or error text
        // Expected value of the session's NT flag; true just for the row whose greeting holds the
        // line "Microsoft FTP Service".
        bool nt = false;
    };
    // A reply ends at a line with its code followed by a blank. In the long greeting "220-", the
    // blank-led line and "220-221 looks like a code" must therefore not trigger USER; "220 Ready."
    // does. A 421 greeting ends the logon, while a 530 greeting still leads to USER.
    const QList<Case> cases = {
        {"anonymous", "anonymous", "zarno@brontel.example", {"220 Ready."},
         {{"USER anonymous", "331 Send your e-mail address."}, {"PASS zarno@brontel.example", "230 Welcome."}},
         "Connected to Brontel server."},
        {"user and password", "bob", "s3cret", {"220 Ready."},
         {{"USER bob", "331 Password required."}, {"PASS s3cret", "230 Logged in."}}, "Connected to Brontel server."},
        {"230 to USER skips PASS", "bob", "s3cret", {"220 Ready."}, {{"USER bob", "230 No password needed."}},
         "Connected to Brontel server."},
        {"refused password", "bob", "wrong", {"220 Ready."},
         {{"USER bob", "331 Password required."}, {"PASS wrong", "530 Login incorrect."}},
         "Error: 530 Login incorrect.\n"},
        {"421 greeting", "bob", "x", {"421 Too many connections."}, {}, "Error: 421 Too many connections.\n"},
        {"530 greeting leads to USER", "bob", "x", {"530 Not yet."},
         {{"USER bob", "331 Password."}, {"PASS x", "230 In."}}, "Connected to Brontel server."},
        {"multi-line greeting sends USER once", "bob", "x",
         {"220-Welcome to the server", " a line that begins with a blank", "220-221 looks like a code",
          "Microsoft FTP Service", "220 Ready."},
         {{"USER bob", "331-Password\r\n331 required."}, {"PASS x", "230 In."}}, "Connected to Brontel server.", true},
        {"multi-line refusal", "bob", "x", {"220 Ready."},
         {{"USER bob", "530-Not allowed"}}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedLogon f(c.user, c.password);
        f.session.Logon();
        ASSERT_TRUE(f.server.waitForClient());
        QByteArray greeting;
        for (const QByteArray& l : c.greeting)
            greeting += l + "\r\n";
        f.server.raw(greeting);
        for (const auto& step : c.exchange) {
            // The order matters: the command is taken before the answer goes out, so a client that
            // sends ahead of the reply is noticed at the next step or in the silence check.
            EXPECT_EQ(f.server.next(), step.first);
            f.server.say(step.second);
        }
        if (c.outcome.isEmpty()) {
            // An unfinished multi-line reply is not acted on.
            EXPECT_TRUE(f.server.silentFor(300));
            // The recorder is new in each round, so zero means that neither a success nor an error
            // was reported.
            EXPECT_EQ(f.status()->endings(), 0);
            continue;
        }
        ASSERT_TRUE(waitForEnding(f.status(), 0));
        // Catches a second USER after a multi-line greeting, or a PASS sent although 230 had
        // already answered USER.
        EXPECT_TRUE(f.server.silentFor(200)) << "nothing more is sent";
        if (c.outcome.startsWith("Error"))
            EXPECT_EQ(f.status()->errors, QStringList{c.outcome});
        else
            EXPECT_EQ(f.status()->successes, QStringList{c.outcome});
        EXPECT_EQ(f.status()->endings(), 1);
        EXPECT_EQ(f.session.NT, c.nt);
        // The flag is global and has to follow the latest logon: it is true after the 421 row and
        // must be false again after the 530 greeting row, which succeeds.
        EXPECT_EQ(Globals::FTPError, c.outcome.startsWith("Error"));
        EXPECT_TRUE(Globals::FTPDone);
        // A logon keeps its connection whatever the outcome.
        EXPECT_TRUE(f.session.HasCommandSocket());
        EXPECT_FALSE(f.session.IsOperationRunning());
    }
}

TEST(FtpTranscript, PasswordsNeverReachTheLog)
{
    // Switched on before the logon so that the trace covers the whole exchange, from the
    // connecting message on.
    Globals::m_Verbose = true;
    ScriptedLogon f("bob", "Pa55-word");
    f.session.Logon();
    ASSERT_TRUE(f.server.waitForClient());
    f.server.say("220 Ready.");
    EXPECT_EQ(f.server.next(), "USER bob");
    f.server.say("331 Password required.");
    EXPECT_EQ(f.server.next(), "PASS Pa55-word");
    f.server.say("230 In.");
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    // Global state, set back here so that later tests run without the verbose trace.
    Globals::m_Verbose = false;
    // contains() on a string list compares whole entries, so the command must have been recorded
    // as the bare word PASS, without its argument.
    EXPECT_TRUE(f.status()->responses.contains("PASS"));
    // Looks through both places where a command can show up, the log and the recorded responses.
    for (const QString& line : f.log.lines + f.status()->responses)
        EXPECT_FALSE(line.contains("Pa55-word")) << line.toStdString();
    // The greeting, the commands and the replies are in the trace.
    EXPECT_TRUE(f.log.lines.contains("USER bob"));
    EXPECT_TRUE(f.log.lines.contains("230 In."));
    EXPECT_TRUE(f.log.lines.contains(FTPStatusClass::ConnectingMessage()));
}

// A refused QUIT still counts as a logoff: 221 and 500 must both give "Logoff Complete."
TEST(FtpTranscript, LogoffEndsOnAnyReplyAndTheServersCloseIsQuiet)
{
    for (const QByteArray& reply : {QByteArray("221 Goodbye."), QByteArray("500 What?")}) {
        SCOPED_TRACE(reply.constData());
        ScriptedLogon f;
        ASSERT_TRUE(f.logOn());
        // The logon has already been counted as an ending, so the logoff is measured from here.
        const int before = f.status()->endings();
        f.session.Logoff();
        EXPECT_EQ(f.server.next(), "QUIT");
        f.server.say(reply);
        ASSERT_TRUE(waitForEnding(f.status(), before));
        EXPECT_EQ(f.status()->successes.last(), "Logoff Complete.");
        EXPECT_TRUE(f.log.lines.contains("Ready"));
        f.server.closeControl();
        // The condition is never true, so this waits out the 300 ms and gives the server's close
        // time to reach the session.
        waitUntil([&] { return false; }, 300);
        EXPECT_EQ(f.status()->endings(), before + 1) << "the close after QUIT reports nothing";
        // The next operation finds the connection gone.
        f.session.ChangeDir();
        // The lost connection is reported by the next starter and not at the moment of the close.
        EXPECT_EQ(f.status()->errors.last(), "Connection Lost.");
    }
}

TEST(FtpTranscript, OpenSessionStartersFirstSteps)
{
    struct Case {
        const char* title;
        std::function<void(FTPSessionClass&)> start;
        // The type is expected after each start. The step is expected to be still current just for
        // a sequence that ends at once; a built one has moved past it.
        QString type, step;
    };
    const QList<Case> cases = {
        {"ChangeDir", [](FTPSessionClass& s) { s.ChangeDir(); }, "ChangeDir", "START"},
        {"ChmodSingleFile", [](FTPSessionClass& s) { s.ChmodSingleFile(); }, "ChmodSingleFile", "START"},
        {"DeleteSingleFile", [](FTPSessionClass& s) { s.DeleteSingleFile(); }, "DeleteSingleFile", "START"},
        {"GetStatus", [](FTPSessionClass& s) { s.GetStatus(); }, "GetStatus", "START"},
        {"GetSystemInfo", [](FTPSessionClass& s) { s.GetSystemInfo(); }, "GetSystemInfo", "START"},
        {"GetWorkingDir", [](FTPSessionClass& s) { s.GetWorkingDir(); }, "GetWorkingDir", "START"},
        {"MakeDir", [](FTPSessionClass& s) { s.MakeDir(); }, "MakeDir", "START"},
        {"ParentDir", [](FTPSessionClass& s) { s.ParentDir(); }, "ParentDir", "START"},
        {"RemoveDir", [](FTPSessionClass& s) { s.RemoveDir(); }, "RemoveDir", "START"},
        {"RenameSingleFile", [](FTPSessionClass& s) { s.RenameSingleFile(); }, "RenameSingleFile", "START"},
        {"RestartPutSingleFile", [](FTPSessionClass& s) { s.RestartPutSingleFile(); }, "RestartPutSingleFile", "START"},
        {"AbortTransfer", [](FTPSessionClass& s) { s.AbortTransfer(); }, "AbortTransfer", "START"},
        {"SITECommand", [](FTPSessionClass& s) { s.SITECommand("CHMOD 644 a"); }, "SITECommand", "START"},
        {"DirectCommand", [](FTPSessionClass& s) { s.DirectCommand("HELP"); }, "DirectCommand", "START"},
    };
    // One logged-on session serves all the rows, so each row has to end with the connection open
    // and the session free for the next starter.
    ScriptedLogon f;
    ASSERT_TRUE(f.logOn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = f.status()->endings();
        // Also the index of the first response the starter will add, which is how the local reply
        // is found below.
        const qsizetype responses = f.status()->responses.size();
        c.start(f.session);
        // Read straight after the call, with no wait between, so the starter itself must have set
        // the type.
        EXPECT_EQ(f.session.GetFTPSessionType(), c.type);
        EXPECT_TRUE(f.session.IsIgnoreCancel());
        // The first step ran at once on the local reply.
        ASSERT_GT(f.status()->responses.size(), responses);
        EXPECT_EQ(f.status()->responses.at(responses), "200 NOOP command successful.");
        // The ending is already there when the starter returns, which tells a sequence without
        // steps from a built one. The test thus holds for both kinds and needs no list of which is
        // which.
        if (f.status()->endings() == before + 1) {
            // A sequence not built yet says so and sends nothing.
            EXPECT_EQ(f.session.GetCurrentFTPStep(), c.step);
            EXPECT_EQ(f.status()->errors.last(), "Error: Operation not available.");
            EXPECT_TRUE(f.server.silentFor(50));
        } else {
            // A built sequence has sent its first command; a refusal ends it
            // and the session stays logged on.
            EXPECT_NE(f.session.GetCurrentFTPStep(), c.step);
            // Any command will do here; the inequality shows that something was sent and takes it
            // off the queue before the refusal is said.
            EXPECT_NE(f.server.next(), "<none>");
            f.server.say("500 Refused.");
            ASSERT_TRUE(waitForEnding(f.status(), before));
            // Just the beginning is compared, so a sequence may add its own text after the
            // server's reply.
            EXPECT_TRUE(f.status()->errors.last().startsWith("Error: 500 Refused.")) << f.status()->errors.last().toStdString();
        }
    }
    // DirectCommand("HELP") is the last row, and its text must still be readable after the
    // operation has ended.
    EXPECT_EQ(f.session.GetDirectCommandText(), "HELP");
    EXPECT_TRUE(f.session.HasCommandSocket()) << "open-session endings keep the connection";
}

TEST(FtpTranscript, FullSessionStartersConnectAndLogOnFirst)
{
    struct Case {
        const char* title;
        std::function<void(FTPSessionClass&)> start;
        // The line announced through the status when the sequence starts.
        QString type, step, status;
    };
    const QList<Case> cases = {
        {"StartDeleteDir", [](FTPSessionClass& s) { s.StartDeleteDir(); }, "DeleteDir", "CONNECT", "Start Delete Directory Sequence"},
        {"StartDeleteFile", [](FTPSessionClass& s) { s.StartDeleteFile(); }, "DeleteFile", "CONNECT", "Start Delete File Sequence"},
        {"StartGetDirList", [](FTPSessionClass& s) { s.StartGetDirList(); }, "GetDirList", "CONNECT", "Start Get Directory List Sequence"},
        {"StartGetFile", [](FTPSessionClass& s) { s.StartGetFile(); }, "GetFile", "CONNECT", "Start Get File Sequence"},
        {"StartPutFile", [](FTPSessionClass& s) { s.StartPutFile(); }, "PutFile", "CONNECT", "Start Put File Sequence"},
        {"StartRenameFile", [](FTPSessionClass& s) { s.StartRenameFile(); }, "RenameFile", "CONNECT", "Start Rename File Sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new session for each row, because the ending of a full session closes its connection.
        ScriptedLogon f;
        f.session.SetServerDirectoryPathName("pub/fw");
        c.start(f.session);
        // These checks come before the first wait, so they show the state left by the starter
        // itself: at CONNECT, with one status line and one empty response.
        EXPECT_EQ(f.session.GetFTPSessionType(), c.type);
        EXPECT_EQ(f.session.GetCurrentFTPStep(), c.step);
        // The opposite of the open-session starters, which set this flag.
        EXPECT_FALSE(f.session.IsIgnoreCancel());
        EXPECT_EQ(f.status()->statuses, QStringList{c.status});
        EXPECT_EQ(f.status()->responses, QStringList{""}) << "the first step sends nothing";
        ASSERT_TRUE(f.server.waitForClient());
        EXPECT_TRUE(f.server.silentFor(100)) << "nothing goes out before the greeting";
        f.server.say("220 Ready.");
        // Every row starts at CONNECT, so the wait for USER decides: if it comes within a second
        // the sequence is built, otherwise the "not available" ending is expected.
        if (c.step == "CONNECT" && f.server.next(1000) == "USER anonymous") {
            // A built sequence logs on first; a refusal ends the session.
            f.server.say("530 Not logged in.");
            ASSERT_TRUE(waitForEnding(f.status(), 0));
            EXPECT_EQ(f.status()->errors, QStringList{"Error: 530 Not logged in.\n"});
        } else {
            // The greeting is what sets the sequence going, so the ending is awaited after it and
            // not after the start.
            ASSERT_TRUE(waitForEnding(f.status(), 0));
            EXPECT_EQ(f.status()->errors, QStringList{"Error: Operation not available."});
        }
        // A full session's ending closes its connections.
        EXPECT_FALSE(f.session.HasCommandSocket());
        EXPECT_FALSE(f.session.HasDataSocket());
        // The client drops its socket first and the server learns of it a little later, hence the
        // polling.
        EXPECT_TRUE(waitUntil([&] { return f.server.clientClosed(); }, 3000));
    }
}

TEST(FtpTranscript, StartersWithoutALogonReportAndChangeNothing)
{
    FTPSessionClass plain;
    auto* status = new RecordingStatus(&plain);
    // The session's instance pointer takes over the recorder. The raw pointer is kept for reading
    // and is valid as long as the session holds it.
    plain.FTPStatusInstance.reset(status);
    PumpingLog log;
    plain.GetSingleFile();
    plain.DeleteDir();
    plain.Logoff();
    // Three copies of one text, one for each starter called above: an open-session transfer, a
    // directory deletion and a logoff.
    EXPECT_EQ(status->errors, QStringList(3, "Data Socket is no longer active."));
    // Type and step are still empty, so the connection is checked before the starter sets either
    // of them.
    EXPECT_EQ(plain.GetFTPSessionType(), "");
    EXPECT_EQ(plain.GetCurrentFTPStep(), "");
    EXPECT_FALSE(plain.IsOperationRunning());
}

TEST(FtpTranscript, AStarterOnABusySessionIsRefusedQuietly)
{
    ScriptedLogon f;
    f.session.Logon();
    ASSERT_TRUE(f.server.waitForClient());
    // The logon is still waiting for the greeting. One open-session and one full-session starter
    // are tried, since both kinds must refuse.
    f.session.GetSingleFile();
    f.session.StartGetFile();
    EXPECT_EQ(f.log.lines.count("FTP session busy."), 2);
    // An ending reported for a refused starter would look like the end of the logon that is still
    // running.
    EXPECT_EQ(f.status()->endings(), 0);
    EXPECT_EQ(f.session.GetFTPSessionType(), "Logon");
    f.server.say("220 Ready.");
    EXPECT_EQ(f.server.next(), "USER anonymous");
    // A 230 to USER completes the logon without PASS, which shows that the refused starters did
    // not disturb its steps.
    f.server.say("230 In.");
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    EXPECT_EQ(f.status()->successes, QStringList{"Connected to Brontel server."});
}

TEST(FtpTranscript, SilenceEndsTheOperationAfterTheTimeOut)
{
    ScriptedLogon f;
    f.session.SetTimeoutSeconds(2);
    QElapsedTimer clock;
    clock.start();
    f.session.Logon();
    // The connection is made, but the server says nothing, so only the time-out can end the logon.
    ASSERT_TRUE(f.server.waitForClient());
    // The 15 s limit lies above the 10 s bound checked below, so a late time-out is still measured
    // instead of breaking off the test here.
    ASSERT_TRUE(waitForEnding(f.status(), 0, 15000));
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(f.status()->errors, QStringList{"Error: The connection timed out. Ending session."});
}

TEST(FtpTranscript, EveryReplyLineStartsTheTimeOutAgain)
{
    ScriptedLogon f;
    f.session.SetTimeoutSeconds(5);
    f.session.Logon();
    ASSERT_TRUE(f.server.waitForClient());
    f.server.say("220 Ready.");
    EXPECT_EQ(f.server.next(), "USER anonymous");
    // Replies 3 s apart, 6 s in all: only a timer re-armed by each line
    // lasts, and each wait leaves 2 s to spare on a loaded machine.
    EXPECT_TRUE(f.server.silentFor(3000));
    // An unfinished reply makes the client send nothing, so this line alone has to restart the
    // timer.
    f.server.say("331-Password");
    EXPECT_TRUE(f.server.silentFor(3000));
    // Said about 6 s after USER. A timer running from USER would have fired at 5 s; restarted by
    // the line at 3 s, it is due at 8 s.
    f.server.say("331 required.");
    EXPECT_EQ(f.server.next(), "PASS zarno@brontel.example");
    f.server.say("230 In.");
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    EXPECT_EQ(f.status()->successes, QStringList{"Connected to Brontel server."});
}

TEST(FtpTranscript, TheTimeOutRunsFromTheLastReply)
{
    ScriptedLogon f;
    f.session.SetTimeoutSeconds(2);
    f.session.Logon();
    ASSERT_TRUE(f.server.waitForClient());
    f.server.say("220 Ready.");
    EXPECT_EQ(f.server.next(), "USER anonymous");
    // With a time-out of 2 s, a reply at 1.5 s moves the deadline from 2 s to 3.5 s after USER.
    // Ending at the old deadline would show about 500 ms on the clock below and fail the lower
    // bound.
    EXPECT_TRUE(f.server.silentFor(1500));
    // The timer armed at USER wakes first and must sleep again for the rest.
    QElapsedTimer clock;
    clock.start();
    // Leaves the reply open, so no new command is sent that could restart the timer.
    f.server.say("331-Password");
    ASSERT_TRUE(waitForEnding(f.status(), 0, 15000));
    EXPECT_GE(clock.elapsed(), 2000 - 50);  // measured from our side of the line
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(f.status()->errors, QStringList{"Error: The connection timed out. Ending session."});
}

TEST(FtpTranscript, RepliesAfterTheEndAreOnlyTraced)
{
    Globals::m_Verbose = true;
    ScriptedLogon f;
    ASSERT_TRUE(f.logOn());
    const int endings = f.status()->endings();
    f.server.say("421 Idle too long, closing.");
    // The line must have been read before the close, or the test could not tell that a 421 between
    // operations was seen and left unreported.
    EXPECT_TRUE(waitUntil([&] { return f.log.lines.contains("421 Idle too long, closing."); }, 3000));
    f.server.closeControl();
    waitUntil([] { return false; }, 300);
    Globals::m_Verbose = false;
    // Covers both the 421 and the close that follows it, as the session had no operation running
    // for either.
    EXPECT_EQ(f.status()->endings(), endings) << "nothing more is reported";
    EXPECT_TRUE(f.server.silentFor(50));
}

TEST(FtpTranscript, ControlConnectionFaults)
{
    struct Case {
        const char* title;
        std::function<void(ScriptedFtpServer&)> act;  // after the greeting and USER
        QString error;
    };
    const QList<Case> cases = {
        {"server closes the connection", [](ScriptedFtpServer& s) { s.closeControl(); }, "Error: 102"},
        {"reply line longer than 8 KiB", [](ScriptedFtpServer& s) { s.raw("331 " + QByteArray(9000, 'x')); },
         "Error: Reply line too long. Ending session."},
        {"an endless line in pieces",
         [](ScriptedFtpServer& s) {
             // Twenty pieces without a line end make 20,000 bytes. The ninth brings the total to
             // 9,000 and passes 8 KiB (8,192), so the limit has to apply to the collected line and
             // not to a single read.
             for (int i = 0; i < 20; ++i) {
                 s.raw(QByteArray(1000, 'y'));
                 // A short pause between the pieces lets the client read them separately.
                 waitUntil([] { return false; }, 5);
             }
         },
         "Error: Reply line too long. Ending session."},
        {"a 4xx reply", [](ScriptedFtpServer& s) { s.say("421 Service not available."); },
         "Error: 421 Service not available.\n"},
        // A line that does not start "ddd " is no reply: the next one decides.
        {"a code with far too many digits",
         [](ScriptedFtpServer& s) {
             // More digits than an integer type can hold, so reading them as a number would
             // overflow. The logon has to wait for the 530 line.
             s.say("99999999999999999999999999 x");
             s.say("530 Not logged in.");
         },
         "Error: 530 Not logged in.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedLogon f;
        f.session.Logon();
        ASSERT_TRUE(f.server.waitForClient());
        f.server.say("220 Ready.");
        EXPECT_EQ(f.server.next(), "USER anonymous");
        c.act(f.server);
        ASSERT_TRUE(waitForEnding(f.status(), 0));
        EXPECT_EQ(f.status()->errors, QStringList{c.error});
        // Leaves time for a second ending, for instance from the connection closing after the
        // error was reported.
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(f.status()->endings(), 1);
    }
}

TEST(FtpTranscript, ConnectionRefusedIsAnErrorWithItsOwnCode)
{
    quint16 closedPort;
    {
        // Created just to learn a port number. It is destroyed at the end of the block, so nothing
        // listens there when the session connects.
        ScriptedFtpServer gone;
        closedPort = gone.port();
    }
    ConventionSession s;
    s.SetLoginInfo("127.0.0.1", "a", "b");
    s.CommandPort = closedPort;
    s.Logon();
    ASSERT_TRUE(waitForEnding(s.status(), 0));
    EXPECT_EQ(s.status()->errors, QStringList{"Error: 0"});  // refused, not the peer's close
}

TEST(FtpTranscript, CommandArgumentsWithForbiddenCharactersAreNotSent)
{
    struct Case {
        // A line break would split the command in two: "bob\r\nDELE x" would reach the server as
        // USER bob followed by DELE x. The zero character is added as a QChar because it would end
        // a C string literal. 0xdce9 is a lone surrogate and has no UTF-8 form.
        QString user;
        // Set just for the euro sign, which can be sent in UTF-8 but not in Latin-1.
        bool latin1;
    } const cases[] = {
        {QString("bob\r\nDELE x"), false},
        {QString("bob\nx"), false},
        {QString("bob") + QChar(0) + "x", false},
        {QString("b\u20acb"), true},                 // no such letter in Latin-1
        {QString("b") + QChar(0xdce9) + "b", false},  // a server byte that was not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        ScriptedLogon f(c.user, "pw");
        if (c.latin1)
            f.session.SetServerEncoding(QStringConverter::Latin1);
        f.session.Logon();
        ASSERT_TRUE(f.server.waitForClient());
        f.server.say("220 Ready.");
        ASSERT_TRUE(waitForEnding(f.status(), 0));
        EXPECT_EQ(f.status()->errors, QStringList{"Error: Invalid character in command argument."});
        // Not even the part in front of the forbidden character may go out.
        EXPECT_TRUE(f.server.silentFor(200));
    }
    // Letters go out in the server's encoding: UTF-8 unless Latin-1 is chosen.
    for (const bool latin1 : {false, true}) {
        ScriptedLogon f(QString::fromUtf8("J\u00fcrgen"), "pw");
        if (latin1)
            f.session.SetServerEncoding(QStringConverter::Latin1);
        f.session.Logon();
        ASSERT_TRUE(f.server.waitForClient());
        f.server.say("220 Ready.");
        // The letter is the single byte FC in Latin-1 and the two bytes C3 BC in UTF-8. The logon
        // is left at USER, as that command is all this loop needs.
        EXPECT_EQ(f.server.next(), latin1 ? QByteArray("USER J\xfcrgen") : QByteArray("USER J\xc3\xbcrgen"));
    }
}

TEST(FtpTranscript, ALineSplitOverTwoReadsIsDispatchedOnce)
{
    ScriptedLogon f;
    f.session.Logon();
    ASSERT_TRUE(f.server.waitForClient());
    // Half a code without a line end; the client has to keep it and wait.
    f.server.raw("22");
    EXPECT_TRUE(f.server.silentFor(200));
    // Completes "220 Ready." and leaves "331" in the buffer, which must neither be lost nor acted
    // on when USER goes out.
    f.server.raw("0 Ready.\r\n331");  // a line and the start of the next
    EXPECT_EQ(f.server.next(), "USER anonymous");
    f.server.raw(" Pass\nword.\r");  // a bare LF belongs to the line; the CR waits for its LF
    EXPECT_TRUE(f.server.silentFor(200));
    f.server.raw("\n");
    EXPECT_EQ(f.server.next(), "PASS zarno@brontel.example");
    f.server.say("230 In.");
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    EXPECT_TRUE(f.server.silentFor(100));
    EXPECT_EQ(f.status()->responses.count("220 Ready."), 1);
    // The pieces "331", " Pass\nword.\r" and "\n" make one line: the LF inside is kept and the
    // closing CRLF is removed.
    EXPECT_EQ(f.status()->responses.count("331 Pass\nword."), 1);
}
