// No secret in any line the client writes: the logon's password, and PASS,
// ACCT, PASSWD or PSWD given to DirectCommand and SITECommand, reach the server but neither
// the activity log nor the status callbacks, in normal and in trace mode; a
// server reply that repeats one has it masked. What merely looks like those
// words ("Passive Mode", a file named "passport.rtf") is shown as it is.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/ScriptedLogon.h"
#include "support/ScriptedTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Trace mode for the life of the object.
struct TraceMode {
    explicit TraceMode(bool on) { Globals::m_Verbose = on; }
    ~TraceMode() { Globals::m_Verbose = false; }
};

// A folder whose path holds no word the test looks for (the program's name,
// which temporary folders take by default, holds "secret").
QString folderTemplate()
{
    return QDir::tempPath() + "/zarno-log-XXXXXX";
}

// Every line the session wrote: the log and each status callback.
QStringList writtenBy(RecordingSession& s, const PumpingLog& log)
{
    return log.lines + s.status()->responses + s.status()->statuses + s.status()->errors + s.status()->successes;
}

TEST(FtpLogSecrets, NoLineTheClientWritesHoldsThePasswordOrTheAccount)
{
    QTemporaryDir root(folderTemplate());
    putFile(root.filePath("passport.rtf"), "{\\rtf1 passport}");
    FtpTestServer::Options o;
    o.root = root.path();
    o.userName = "zarno";
    o.userPassword = "Secret-1";
    o.passivePorts = freePorts(50);
    FtpTestServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace mode" : "normal mode");
        TraceMode mode(trace);
        Globals::FTPDone = Globals::FTPError = false;
        PumpingLog log;
        RecordingSession s;
        s.SetLoginInfo("127.0.0.1", "zarno", "Secret-1");
        s.CommandPort = server.port();
        useClientDataPorts(s);
        QTemporaryDir local(folderTemplate());
        s.SetLocalDirectoryPathName(local.path() + "/");

        auto run = [&](const std::function<void()>& start) {
            const int before = s.status()->endings();
            start();
            return waitForEnding(s.status(), before);
        };
        ASSERT_TRUE(run([&] { s.Logon(); }));
        ASSERT_EQ(s.status()->lastSuccess(), "Connected to Brontel server.")
            << s.status()->errors.join('\n').toStdString();
        for (const char* text : {"PASS Secret-2", "pass Secret-2", "ACCT Secret-3", "acct Secret-3"}) {
            SCOPED_TRACE(text);
            EXPECT_TRUE(run([&] { s.DirectCommand(text); }));
            EXPECT_TRUE(run([&] { s.SITECommand(text); }));
        }

        // A download of a name that begins with "pass", over a passive channel.
        const bool retr = Globals::mRETR;
        Globals::mRETR = false;
        Globals::m_FolderPath = local.path();
        s.AddFileName("passport.rtf");
        EXPECT_TRUE(run([&] { s.GetSingleFile(); }));
        Globals::mRETR = retr;
        EXPECT_EQ(s.status()->lastSuccess(), "File Transfer Complete.") << s.status()->lastError().toStdString();
        EXPECT_EQ(treeOf(local.path()), (QMap<QString, QByteArray>{{"passport.rtf", "{\\rtf1 passport}"}}));

        ASSERT_TRUE(run([&] { s.Logoff(); }));

        for (const QString& line : writtenBy(s, log))
            EXPECT_FALSE(line.contains("secret", Qt::CaseInsensitive)) << line.toStdString();
        // The commands were there to hide: the server answered each of them.
        EXPECT_EQ(s.status()->errors.size() + s.status()->successes.size(), 2 + 8 + 1);
        EXPECT_TRUE(log.lines.contains("Copying files to \"" + local.path() + "\"")) << log.lines.join('\n').toStdString();
        if (trace) {
            // Each command by its verb alone, as typed, and so the status that
            // repeats it: the logon's PASS; DirectCommand's command and
            // status; SITECommand's status (its command shows "SITE PASS").
            EXPECT_EQ(log.lines.count("PASS"), 1 + 2 + 1) << log.lines.join('\n').toStdString();
            EXPECT_EQ(log.lines.count("pass"), 2 + 1);
            EXPECT_EQ(log.lines.count("ACCT"), 2 + 1);
            EXPECT_EQ(log.lines.count("acct"), 2 + 1);
            for (const char* site : {"SITE PASS", "SITE pass", "SITE ACCT", "SITE acct"})
                EXPECT_EQ(log.lines.count(site), 1) << site;
            EXPECT_TRUE(log.lines.contains("Passive Mode")) << log.lines.join('\n').toStdString();
            EXPECT_TRUE(log.lines.contains("PASV")) << log.lines.join('\n').toStdString();
        } else {
            EXPECT_TRUE(log.lines.contains("Connected to Brontel server.")) << log.lines.join('\n').toStdString();
        }
    }
}

TEST(FtpLogSecrets, TheVerbDecidesWhatACommandShows)
{
    FTPSessionClass s;
    s.SetLoginInfo("127.0.0.1", "bob", "Pa55");
    struct Case {
        const char* text;
        const char* shown;
    } const cases[] = {
        {"PASS Pa55", "PASS"},
        {"  pass   other words  ", "pass"},
        {"Acct 123", "Acct"},
        {"PASS", "PASS"},
        {"SITE PASS x", "SITE PASS"},
        {"site acct x", "site acct"},
        {"SITE PASSWD old new", "SITE PASSWD"},
        {"site Pswd old new", "site Pswd"},
        {"PASSWD old new", "PASSWD"},
        {"pswd x", "pswd"},
        {"SITE CHMOD 644 passwd", "SITE CHMOD 644 passwd"},
        {"PASSWDS x", "PASSWDS x"},
        {"PASV", "PASV"},
        {"Passive Mode", "Passive Mode"},
        {"RETR passport.rtf", "RETR passport.rtf"},
        {"PASSPORT x", "PASSPORT x"},
        {"SITE CHMOD 644 pass", "SITE CHMOD 644 pass"},
        {"Accounts", "Accounts"},
        // Anything else shows without the password, wherever it stands.
        {"CWD /home/Pa55/x", "CWD /home/***/x"},
        {"Change directory to: Pa55", "Change directory to: ***"},
        {"pa55", "pa55"},  // another word: passwords are exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.LoggedText(c.text), QString(c.shown)) << c.text;
}

// Replies a stock server would not give: each repeats a secret of the session.
TEST(FtpLogSecrets, AReplyThatRepeatsASecretHasItMasked)
{
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace mode" : "normal mode");
        TraceMode mode(trace);
        ProductionLogon f("bob", "Pa55-word");
        f.session.Logon();
        ASSERT_TRUE(f.server.waitForClient());
        f.server.say("220 Ready.");
        ASSERT_EQ(f.server.next(), "USER bob");
        f.server.say("331 Password required.");
        ASSERT_EQ(f.server.next(), "PASS Pa55-word");
        f.server.raw("230-Welcome bob.\r\n230-Your password Pa55-word is weak.\r\n230 In.\r\n");
        ASSERT_TRUE(waitForEnding(f.status(), 0));
        ASSERT_EQ(f.status()->lastSuccess(), "Connected to Brontel server.");

        // An account given to DirectCommand, repeated in a refusal that ends it.
        int before = f.status()->endings();
        f.session.DirectCommand("ACCT acct-9");
        ASSERT_EQ(f.server.next(), "ACCT acct-9");
        f.server.say("532 Account acct-9 unknown; password Pa55-word is not enough.");
        ASSERT_TRUE(waitForEnding(f.status(), before));
        EXPECT_EQ(f.status()->lastError(), "Error: 532 Account *** unknown; password *** is not enough.\n");

        // Both passwords of a change, repeated in its reply; the words of the
        // argument are split on any blank, as a command's are.
        struct Change {
            const char* command;
            QByteArray reply;
        } const changes[] = {
            {"PSWD old-7 new-7", "200 Password new-7 set (was old-7)."},
            {"PASSWD old-8\tnew-8", "200 Password new-8 set."},
            {"PSWD \told-9 \t new-9\t", "200 Password was old-9."},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.command);
            before = f.status()->endings();
            f.session.SITECommand(change.command);
            ASSERT_EQ(f.server.next(), "SITE " + QByteArray(change.command));
            f.server.say(change.reply);
            ASSERT_TRUE(waitForEnding(f.status(), before));
            EXPECT_EQ(f.status()->lastSuccess(), "FTP SITE command complete");
        }

        if (trace) {
            for (const char* shown : {"200 Password *** set (was ***).", "200 Password *** set.", "200 Password was ***."})
                EXPECT_TRUE(f.log.lines.contains(shown)) << shown << "\n" << f.log.lines.join('\n').toStdString();
            // A reply no operation waits for, shown in trace mode only.
            f.server.say("200 Still Pa55-word.");
            EXPECT_TRUE(waitUntil([&] { return f.log.lines.contains("200 Still ***."); }, 5000))
                << f.log.lines.join('\n').toStdString();
            for (const char* shown : {"230-Your password *** is weak.", "ACCT",
                                      "Error: 532 Account *** unknown; password *** is not enough.\n"})
                EXPECT_TRUE(f.log.lines.contains(shown)) << shown << "\n" << f.log.lines.join('\n').toStdString();
        }
        for (const QString& line : writtenBy(f.session, f.log)) {
            EXPECT_FALSE(line.contains("Pa55-word")) << line.toStdString();
            EXPECT_FALSE(line.contains("acct-9")) << line.toStdString();
            for (const char* secret : {"old-7", "new-7", "old-8", "new-8", "old-9", "new-9"})
                EXPECT_FALSE(line.contains(secret)) << secret << ": " << line.toStdString();
        }
    }
}

} // namespace
