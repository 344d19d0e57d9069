// The FTP session against a real server (pyftpdlib) on loopback: logon,
// passive and active transfers, listings, uploads and explicit TLS.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fills the buffer byte by byte; bounded(256) leaves out 256, so the values run from 0 to 255.
// NULs, CR and LF turn up in larger buffers, so a transfer that changed line ends or stopped at a
// NUL would not compare equal.
QByteArray randomBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// One server and one set of certificates serve the whole suite, while the CA trust, the log and
// the global flags are fresh for each test. Tests therefore meet on the same server: pick file
// names that an earlier test or loop round cannot already have put there, or remove the file
// first.
class FtpEngine : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this function. If the certificates cannot be made, server is
    // still null and SetUp fails each test. The certificates object is created before the first
    // check because the ca member dereferences the pointer when a fixture is built, which happens
    // before SetUp.
    static void SetUpTestSuite()
    {
        certificates = new TestCertificates;
        ASSERT_TRUE(certificates->make()) << certificates->errorString().toStdString();
        FtpTestServer::Options o;
        o.passivePorts = freePorts(50);
        o.userName = "writer";
        o.userPassword = "w-pass";
        o.certFile = certificates->certFile();
        o.keyFile = certificates->keyFile();
        server = new FtpTestServer(o);
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server goes first, since it was started with the paths of the certificate files.
        delete server;
        delete certificates;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        // These flags are global, so a failed transfer in one test would still show in the next.
        // The refused logon checks that FTPError turns true, which proves something only if it
        // starts false.
        Globals::FTPDone = Globals::FTPError = false;
    }

    void trustTestCa() { ca.trust(); }

    // Call this before logOn: it points the session at the loopback server's own port and sets the
    // login. Options such as FTPS and PassiveMode are set by the test afterwards, but still before
    // the logon.
    void prepare(ConventionSession& s, const QString& user = "anonymous", const QString& password = "a@b.example")
    {
        s.SetLoginInfo("127.0.0.1", user, password);
        s.CommandPort = server->port();
        useClientDataPorts(s);
    }
    // Logs on; the outcome's text.
    QString logOn(ConventionSession& s)
    {
        // The count is taken before Logon, so that the wait is for a new ending and one that
        // arrives during the call is not missed.
        const int before = s.status()->endings();
        s.Logon();
        if (!waitForEnding(s.status(), before))
            return "no ending";
        // An error recorded at any time in the session wins over a later success, so this suits a
        // session that has not failed before. With no errors, last() relies on the ending having
        // recorded a success.
        return s.status()->errors.isEmpty() ? s.status()->successes.last() : s.status()->errors.last();
    }
    QString run(ConventionSession& s, const std::function<void()>& start, int timeoutMs = 20000)
    {
        return outcomeOf(s, start, timeoutMs);
    }

    static TestCertificates* certificates;
    static FtpTestServer* server;
    // Built anew for each test from the shared certificates. A test that wants the CA accepted has
    // to call trustTestCa() before it logs on.
    TestCaTrust ca{*certificates};
    PumpingLog log;
};

// Both start as null, which is how SetUp can tell that the suite's setup stopped before there was
// a server.
TestCertificates* FtpEngine::certificates = nullptr;
FtpTestServer* FtpEngine::server = nullptr;

} // namespace

TEST_F(FtpEngine, LogonLogoffAndARefusedPassword)
{
    {
        ConventionSession s;
        prepare(s);
        EXPECT_EQ(logOn(s), "Connected to Brontel server.");
        EXPECT_EQ(run(s, [&] { s.Logoff(); }), "Logoff Complete.");
    }
    {
        ConventionSession s;
        prepare(s, "writer", "not-it");
        QElapsedTimer clock;
        // Started after prepare, so the limit covers the connection and the logon exchange but not
        // the setup.
        clock.start();
        const QString outcome = logOn(s);
        EXPECT_TRUE(outcome.startsWith("Error: 530 ")) << outcome.toStdString();
        EXPECT_LT(clock.elapsed(), 3000) << "the server answers a failed logon at once";
        EXPECT_TRUE(Globals::FTPError);
    }
}

TEST_F(FtpEngine, DownloadErrorsLeaveTheLocalFolderAsItWas)
{
    // The file exists only inside pub. The first request below therefore names a file the server
    // has, so its error comes from the local name; the later request for plain data.bin finds
    // nothing on the server.
    server->addFile("pub/data.bin", "new content");
    QTemporaryDir local;
    writeFile(local.filePath("data.bin"), "the old copy");
    ConventionSession s;
    prepare(s);
    ASSERT_EQ(logOn(s), "Connected to Brontel server.");
    s.SetLocalDirectoryPathName(local.path());

    // A name with a folder in it never becomes a local path.
    s.AddFileName("pub/data.bin");
    EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "Error writing local file: pub/data.bin");
    // A file the server does not have: the target stays, no temporary file is left.
    s.AddFileName("data.bin");
    const QString missing = run(s, [&] { s.GetSingleFile(); });
    EXPECT_TRUE(missing.startsWith("Error: 550 ")) << missing.toStdString();
    EXPECT_EQ(readFile(local.filePath("data.bin")), "the old copy");
    // Hidden is needed because the temporary name starts with a dot, as in .data.bin.part, and
    // would otherwise be missing from the list.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.bin"});
    // An empty local folder is an error, never the current folder.
    s.SetLocalDirectoryPathName("");
    s.AddFileName("data.bin");
    // The server has no data.bin either, yet the outcome is the local error and not a 550: the
    // unusable folder is reported ahead of anything the server would say.
    EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "Error writing local file: data.bin");
}

TEST_F(FtpEngine, ADownloadReplacesALinkInsteadOfFollowingIt)
{
    server->addFile("linked.bin", "from the server");
    // The link targets live in a second folder, so a write through a link would land outside the
    // download folder.
    QTemporaryDir local, elsewhere;
    const QString victim = writeFile(elsewhere.filePath("victim.txt"), "must stay");
    ASSERT_TRUE(QFile::link(victim, local.filePath("linked.bin")));
    // A link where the temporary file goes is not written through either.
    const QString partVictim = writeFile(elsewhere.filePath("part-victim.txt"), "must stay too");
    ASSERT_TRUE(QFile::link(partVictim, local.filePath(".linked.bin.part")));
    ConventionSession s;
    prepare(s);
    ASSERT_EQ(logOn(s), "Connected to Brontel server.");
    s.SetLocalDirectoryPathName(local.path() + "/");
    s.AddFileName("linked.bin");
    EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "File Transfer Complete.");
    EXPECT_EQ(readFile(victim), "must stay");
    EXPECT_EQ(readFile(partVictim), "must stay too");
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked as
    // well to catch a dangling link.
    EXPECT_FALSE(QFileInfo(local.filePath(".linked.bin.part")).exists() || QFileInfo(local.filePath(".linked.bin.part")).isSymLink());
    EXPECT_FALSE(QFileInfo(local.filePath("linked.bin")).isSymLink());
    EXPECT_EQ(readFile(local.filePath("linked.bin")), "from the server");
}

TEST_F(FtpEngine, PassiveAndActiveTransfersAgainstTheServer)
{
    // 2097157 bytes: the odd 5 at the end make the last block a partial one.
    const QByteArray content = randomBytes(2 * 1024 * 1024 + 5);
    server->addFile("big.bin", content);
    server->addFile("empty.bin", "");
    server->addFile("list/one.txt", "1");
    server->addFile("list/two.txt", "22");
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        QTemporaryDir local;
        writeFile(local.filePath("big.bin"), "old");
        ConventionSession s;
        prepare(s, "writer", "w-pass");
        s.PassiveMode = passive;
        ASSERT_EQ(logOn(s), "Connected to Brontel server.");

        s.SetLocalDirectoryPathName(local.path());
        s.AddFileName("big.bin");
        // The log line expected below carries this name.
        Globals::FTPFile = "big.bin";
        EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "File Transfer Complete.");
        EXPECT_EQ(readFile(local.filePath("big.bin")), content);
        EXPECT_FALSE(QFile::exists(local.filePath(".big.bin.part")));
        EXPECT_TRUE(log.lines.contains("Copied \"big.bin\" from Brontel"));

        s.AddFileName("empty.bin");
        EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "File Transfer Complete.");
        EXPECT_TRUE(QFile::exists(local.filePath("empty.bin")));
        // size() is also 0 for a file that is missing, hence the separate check that it exists.
        EXPECT_EQ(QFileInfo(local.filePath("empty.bin")).size(), 0);

        // Listings, names only and full.
        s.UseNameList = true;
        EXPECT_EQ(run(s, [&] { s.GetDirList(); }), "The file list has been transferred.");
        EXPECT_TRUE(s.DirectoryFileList.contains("big.bin\r\n")) << s.DirectoryFileList.toStdString();
        s.UseNameList = false;
        EXPECT_EQ(run(s, [&] { s.GetDirList(); }), "The file list has been transferred.");
        // Only the full listing carries sizes, so finding "2097157 " shows that UseNameList was
        // really switched off.
        EXPECT_TRUE(s.DirectoryFileList.contains(QString::number(content.size()) + " ")) << s.DirectoryFileList.toStdString();

        // Uploads: a file of several chunks and an empty one.
        const QByteArray upload = randomBytes(100 * 1024 + 3);
        // Each mode has its own name, so the active round cannot pass on the file left by the
        // passive one.
        const QString name = passive ? "up-passive.bin" : "up-active.bin";
        writeFile(local.filePath(name), upload);
        writeFile(local.filePath("zero.bin"), "");
        s.AddFileName(name);
        EXPECT_EQ(run(s, [&] { s.PutSingleFile(); }), "File Transfer Complete.");
        EXPECT_TRUE(waitUntil([&] { return readFile(server->root() + "/" + name) == upload; }, 5000));
        // The passive round leaves an empty zero.bin on the server. Without this removal the
        // checks below would hold in the active round even if nothing were uploaded.
        QFile::remove(server->root() + "/zero.bin");
        s.AddFileName("zero.bin");
        EXPECT_EQ(run(s, [&] { s.PutSingleFile(); }), "File Transfer Complete.");
        EXPECT_TRUE(QFile::exists(server->root() + "/zero.bin"));
        EXPECT_EQ(QFileInfo(server->root() + "/zero.bin").size(), 0);

        EXPECT_EQ(run(s, [&] { s.Logoff(); }), "Logoff Complete.");
        EXPECT_EQ(s.status()->errors, QStringList{});
    }
}

TEST_F(FtpEngine, AnonymousUploadIsRefused)
{
    QTemporaryDir local;
    // The file exists locally, so the refusal can only come from the server.
    writeFile(local.filePath("nope.bin"), "x");
    ConventionSession s;
    prepare(s);
    ASSERT_EQ(logOn(s), "Connected to Brontel server.");
    s.SetLocalDirectoryPathName(local.path());
    s.AddFileName("nope.bin");
    const QString outcome = run(s, [&] { s.PutSingleFile(); });
    EXPECT_TRUE(outcome.startsWith("Error: 550 ")) << outcome.toStdString();
    EXPECT_FALSE(QFile::exists(server->root() + "/nope.bin"));
}

TEST_F(FtpEngine, ExplicitTlsWithVerifiedCertificateAndProtectedData)
{
    trustTestCa();
    const QByteArray content = randomBytes(512 * 1024 + 1);
    server->addFile("secure.bin", content);
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        QTemporaryDir local;
        ConventionSession s;
        prepare(s, "writer", "w-pass");
        s.FTPS = true;
        s.PassiveMode = passive;
        ASSERT_EQ(logOn(s), "Connected to Brontel server.");
        EXPECT_TRUE(s.IsDataProtected());
        // The list holds the commands sent as well as the replies, and contains() wants a whole
        // entry.
        EXPECT_TRUE(s.status()->responses.contains("AUTH TLS"));
        EXPECT_TRUE(s.status()->responses.contains("PROT P"));
        s.SetLocalDirectoryPathName(local.path());
        s.AddFileName("secure.bin");
        EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), "File Transfer Complete.");
        EXPECT_EQ(readFile(local.filePath("secure.bin")), content);

        // The upload name is the same in both rounds, but the bytes are new each time, so a copy
        // left by the first round does not match.
        const QByteArray upload = randomBytes(70000);
        writeFile(local.filePath("secure-up.bin"), upload);
        s.AddFileName("secure-up.bin");
        EXPECT_EQ(run(s, [&] { s.PutSingleFile(); }), "File Transfer Complete.");
        // The server may still be closing its copy when its 226 arrives.
        EXPECT_TRUE(waitUntil([&] { return readFile(server->root() + "/secure-up.bin") == upload; }, 5000)) << server->log().right(1500).toStdString();
        EXPECT_EQ(run(s, [&] { s.Logoff(); }), "Logoff Complete.");
    }
}

TEST_F(FtpEngine, AnUntrustedCertificateEndsTheLogon)
{
    // The test CA is not among the trusted ones here.
    ConventionSession s;
    prepare(s, "writer", "w-pass");
    s.FTPS = true;
    const QString outcome = logOn(s);
    EXPECT_TRUE(outcome.startsWith("Error: The server's certificate could not be verified. ")) << outcome.toStdString();
    EXPECT_GT(outcome.size(), QString("Error: The server's certificate could not be verified. ").size()) << "with the reason";
    EXPECT_FALSE(s.status()->responses.contains("USER writer")) << "nothing more goes out";
    // The connection is no use any more.
    s.ChangeDir();
    // Read straight after the call with no wait, so ChangeDir has to record the error before it
    // returns.
    EXPECT_EQ(s.status()->errors.last(), "Connection Lost.");
}
