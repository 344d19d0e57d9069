// The command sequences against a real server (pyftpdlib) on loopback, in
// passive and active mode: listings, single, restarted and looped transfers,
// deletes and renames, directory commands, SITE, raw commands, STAT, SYST and
// abort. The server's folder is checked afterwards.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs FTPSessionClass against a live server, with each test done once in passive and once in
// active mode. The tests share one server, while each run gets its own session, status recorder,
// log and server folder. A test sets the session's fields and file names, passes one call to
// run(), which waits for the ending and returns its text, and then checks the files on the
// server's disk. Single commands need logOnInFolder() first; the calls that begin with Start do
// the whole session, logon included.
class FtpSequencesServer : public ::testing::TestWithParam<bool> {
protected:
    // Called once for both modes, since the parameter does not split a suite. Files on the server
    // therefore outlast a single test, which is why SetUp gives each run a folder.
    static void SetUpTestSuite()
    {
        FtpTestServer::Options o;
        o.passivePorts = freePorts(50);
        o.userName = "writer";
        o.userPassword = "w-pass";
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
        ASSERT_NE(server, nullptr);
        // These flags are global, so what the test before left in them would otherwise reach this
        // session.
        Globals::FTPDone = Globals::FTPError = false;
        status = new RecordingStatus(&session);
        // The session takes ownership of the recorder; the status member is a plain pointer to it,
        // good as long as the session lives and not to be deleted here.
        session.FTPStatusInstance.reset(status);
        session.SetLoginInfo("127.0.0.1", "writer", "w-pass");
        session.CommandPort = server->port();
        useClientDataPorts(session);
        session.PassiveMode = GetParam();
        // Each run works in a folder of its own on the server.
        folder = QStringLiteral("run%1").arg(++runs);
        ASSERT_TRUE(QDir(server->root()).mkpath(folder));
    }
    // The place on disk, for checking results. The session itself names the same folder "/" +
    // folder, as seen from the server's root.
    QString serverPath(const QString& name) const { return server->root() + "/" + folder + "/" + name; }

    // Returns the newest error if the call added one, otherwise the newest success, so one
    // comparison checks both the outcome and its text. A timeout gives "no ending", which matches
    // none of the expected texts.
    QString run(const std::function<void()>& start, int timeoutMs = 20000)
    {
        // Both counts are taken before start(), so an ending that arrives during the call itself
        // is still seen as new.
        const int before = status->endings();
        const qsizetype errors = status->errors.size();
        start();
        if (!waitForEnding(status, before, timeoutMs))
            return "no ending";
        return status->errors.size() > errors ? status->errors.last() : status->successes.last();
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // and its own checks fail as well.
    void logOnInFolder()
    {
        ASSERT_EQ(run([&] { session.Logon(); }), "Connected to Brontel server.");
        session.SetServerDirectoryPathName("/" + folder);
        ASSERT_EQ(run([&] { session.ChangeDir(); }), "Directory Change Complete.");
    }

    static FtpTestServer* server;
    // Static, so the number goes on from test to test and the passive and active runs of one test
    // get different folders.
    static int runs;
    // Declared before the session and so destroyed after it: the log is still there while the
    // session is torn down.
    PumpingLog log;
    FTPSessionClass session;
    RecordingStatus* status = nullptr;
    QString folder;
};

FtpTestServer* FtpSequencesServer::server = nullptr;
int FtpSequencesServer::runs = 0;

} // namespace

// The steps build on each other: "sub" is made, entered, left and removed, and a.txt becomes
// b.txt, which then has its mode changed and is deleted. Moving a step means moving those that
// rely on it.
TEST_P(FtpSequencesServer, SingleCommandsOnALoggedOnSession)
{
    logOnInFolder();
    server->addFile(folder + "/a.txt", "abc");

    session.SetServerDirectoryPathName("sub");
    EXPECT_EQ(run([&] { session.MakeDir(); }), "Directory Created.");
    EXPECT_TRUE(QFileInfo(serverPath("sub")).isDir());
    session.SetServerDirectoryPathName("sub");
    EXPECT_EQ(run([&] { session.ChangeDir(); }), "Directory Change Complete.");
    EXPECT_EQ(run([&] { session.GetWorkingDir(); }), "The working directory has been transferred.");
    EXPECT_TRUE(status->responses.contains("257 \"/" + folder + "/sub\" is the current directory."));
    // Back to the parent first, because the "sub" to be removed is named relative to the working
    // directory.
    EXPECT_EQ(run([&] { session.ParentDir(); }), "Directory Change Complete.");
    session.SetServerDirectoryPathName("sub");
    EXPECT_EQ(run([&] { session.RemoveDir(); }), "Empty Directory Removed.");
    EXPECT_FALSE(QFileInfo::exists(serverPath("sub")));
    session.SetServerDirectoryPathName("missing");
    EXPECT_TRUE(run([&] { session.RemoveDir(); }).startsWith("Error: 550 "));

    // The new name goes in before the old one: a.txt is the file that exists, and b.txt is what it
    // becomes.
    session.AddFileName("b.txt");
    session.AddFileName("a.txt");
    EXPECT_EQ(run([&] { session.RenameSingleFile(); }), "File Rename Complete.");
    EXPECT_EQ(readFile(serverPath("b.txt")), "abc");
    EXPECT_FALSE(QFile::exists(serverPath("a.txt")));

    session.ChmodMask = "600";
    session.AddFileName("b.txt");
    EXPECT_EQ(run([&] { session.ChmodSingleFile(); }), "Chmod Command Complete.");
    // Only the read bits of group and others are compared; mode 600 must clear both, and the 644
    // sent through SITE must bring the one for others back.
    EXPECT_EQ(QFileInfo(serverPath("b.txt")).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(run([&] { session.SITECommand("CHMOD 644 b.txt"); }), "FTP SITE command complete");
    EXPECT_TRUE(QFileInfo(serverPath("b.txt")).permissions() & QFile::ReadOther);
    // Any reply in the 500s will do here, whereas the unknown raw command below must get exactly
    // 500.
    EXPECT_TRUE(run([&] { session.SITECommand("NOSUCH"); }).startsWith("Error: 5"));

    EXPECT_EQ(run([&] { session.DirectCommand("HELP"); }), "FTP Direct Command complete");
    EXPECT_TRUE(run([&] { session.DirectCommand("XYZZY"); }).startsWith("Error: 500 "));

    EXPECT_EQ(run([&] { session.GetStatus(); }), "System information received.");
    EXPECT_EQ(run([&] { session.GetSystemInfo(); }), "System information received.");
    EXPECT_TRUE(status->responses.contains("215 UNIX Type: L8"));
    // No transfer is running at this point, and the abort must still come to an ending.
    EXPECT_EQ(run([&] { session.AbortTransfer(); }), "Transfer Aborted");

    session.AddFileName("b.txt");
    EXPECT_EQ(run([&] { session.DeleteSingleFile(); }), "File has been deleted.");
    EXPECT_FALSE(QFile::exists(serverPath("b.txt")));
    session.AddFileName("b.txt");
    EXPECT_TRUE(run([&] { session.DeleteSingleFile(); }).startsWith("Error: 550 "));
    // Four commands have been refused by now: the missing folder, NOSUCH, XYZZY and the second
    // delete.
    EXPECT_TRUE(session.HasCommandSocket()) << "failures keep the session logged on";
    EXPECT_EQ(run([&] { session.Logoff(); }), "Logoff Complete.");
}

TEST_P(FtpSequencesServer, ListingsAndSingleTransfers)
{
    logOnInFolder();
    server->addFile(folder + "/one.txt", "1");
    // The different last bytes make a transfer that loses its tail show up in the comparison.
    server->addFile(folder + "/two.bin", QByteArray(100000, 'x') + "end");
    QTemporaryDir local;
    session.SetLocalDirectoryPathName(local.path() + "/");

    session.UseNameList = true;
    EXPECT_EQ(run([&] { session.GetDirList(); }), "The file list has been transferred.");
    QStringList names = session.DirectoryFileList.split("\r\n", Qt::SkipEmptyParts);
    // Sorted because the order in which a server lists names is not fixed.
    names.sort();
    EXPECT_EQ(names, (QStringList{"one.txt", "two.bin"}));
    session.UseNameList = false;
    EXPECT_EQ(run([&] { session.GetDirList(); }), "The file list has been transferred.");
    // The blank before the name and the line end after it show that the name closes a longer line,
    // as in a full listing.
    EXPECT_TRUE(session.DirectoryFileList.contains(" two.bin\r\n"));
    EXPECT_EQ(session.CurrentWorkingDirectory, "/" + folder);

    session.AddFileName("two.bin");
    EXPECT_EQ(run([&] { session.GetSingleFile(); }), "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("two.bin")), readFile(serverPath("two.bin")));

    // Restarted download: the partial local file gets the rest.
    writeFile(local.filePath("two.bin"), QByteArray(60000, 'x'));
    // The 60000 bytes on disk are a true beginning of the 100003 on the server, so 40003 are still
    // to come. A transfer from the start, added to the end, would give 160003 and fail the
    // comparison.
    session.AddFileName("two.bin");
    EXPECT_EQ(run([&] { session.RestartGetSingleFile(); }), "File Transfer Complete.");
    EXPECT_EQ(readFile(local.filePath("two.bin")), readFile(serverPath("two.bin")));
    EXPECT_TRUE(status->responses.contains("REST 60000"));

    // Upload, then a restarted upload over a shortened copy on the server.
    const QByteArray up = QByteArray(50000, 'u') + "tail";
    writeFile(local.filePath("up.bin"), up);
    session.AddFileName("up.bin");
    EXPECT_EQ(run([&] { session.PutSingleFile(); }), "File Transfer Complete.");
    EXPECT_EQ(readFile(serverPath("up.bin")), up);
    writeFile(serverPath("up.bin"), up.left(12345));
    // The server's copy now holds 12345 of 50004 bytes. The REST checked below must carry that
    // number, the size on the server and not that of the local file, and 37659 bytes follow.
    session.AddFileName("up.bin");
    EXPECT_EQ(run([&] { session.RestartPutSingleFile(); }), "File Transfer Complete.");
    EXPECT_EQ(readFile(serverPath("up.bin")), up);
    EXPECT_TRUE(status->responses.contains("REST 12345"));

    // An empty file is stored as an empty file.
    writeFile(local.filePath("empty.bin"), "");
    session.AddFileName("empty.bin");
    EXPECT_EQ(run([&] { session.PutSingleFile(); }), "File Transfer Complete.");
    EXPECT_TRUE(QFileInfo(serverPath("empty.bin")).isFile());
    EXPECT_EQ(QFileInfo(serverPath("empty.bin")).size(), 0);
}

TEST_P(FtpSequencesServer, FullSessionsOverAList)
{
    QTemporaryDir local;
    writeFile(local.filePath("a.hex"), "AAAA");
    writeFile(local.filePath("b.hex"), QByteArray(70000, 'b'));
    writeFile(local.filePath("c.hex"), "");
    session.SetServerDirectoryPathName("/" + folder);
    session.SetLocalDirectoryPathName(local.path() + "/");

    for (const char* n : {"a.hex", "b.hex", "c.hex"})
        session.AddFileName(n);
    EXPECT_EQ(run([&] { session.StartPutFile(); }), "File Transfer Complete.");
    for (const char* n : {"a.hex", "b.hex", "c.hex"})
        EXPECT_EQ(readFile(serverPath(n)), readFile(local.filePath(n))) << n;
    // A full session also logs off, so no command connection is left and the next Start call opens
    // its own.
    EXPECT_FALSE(session.HasCommandSocket());

    QTemporaryDir back;
    // Given without a slash at the end, unlike the folder before; the files must land inside it
    // all the same.
    session.SetLocalDirectoryPathName(back.path());
    for (const char* n : {"a.hex", "b.hex", "c.hex"})
        session.AddFileName(n);
    EXPECT_EQ(run([&] { session.StartGetFile(); }), "File Transfer Complete.");
    for (const char* n : {"a.hex", "b.hex", "c.hex"})
        EXPECT_EQ(readFile(back.filePath(n)), readFile(local.filePath(n))) << n;

    // Renames: new name first, old name second.
    for (const char* n : {"x.hex", "a.hex", "y.hex", "b.hex"})
        session.AddFileName(n);
    // The four names make two pairs: a.hex becomes x.hex and b.hex becomes y.hex, while c.hex
    // keeps its name for the delete that follows.
    EXPECT_EQ(run([&] { session.StartRenameFile(); }), "File Rename Complete.");
    EXPECT_TRUE(QFile::exists(serverPath("x.hex")) && QFile::exists(serverPath("y.hex")));
    EXPECT_FALSE(QFile::exists(serverPath("a.hex")) || QFile::exists(serverPath("b.hex")));

    for (const char* n : {"x.hex", "y.hex", "c.hex"})
        session.AddFileName(n);
    EXPECT_EQ(run([&] { session.StartDeleteFile(); }), "File has been deleted.");
    EXPECT_TRUE(QDir(server->root() + "/" + folder).entryList(QDir::Files).isEmpty());

    // One refusal ends the whole session; the names not taken stay.
    server->addFile(folder + "/keep.hex", "k");
    // Names are taken from the end of the list, so missing.hex, added last, is tried first. Its
    // refusal ends the session before keep.hex is reached, which leaves that file on the server
    // and its name in the list.
    session.AddFileName("keep.hex");
    session.AddFileName("missing.hex");
    EXPECT_TRUE(run([&] { session.StartDeleteFile(); }).startsWith("Error: 550 "));
    EXPECT_TRUE(QFile::exists(serverPath("keep.hex")));
    EXPECT_EQ(session.GetNextFileName(), "keep.hex");

    // The full-session listing.
    session.UseNameList = true;
    EXPECT_EQ(run([&] { session.StartGetDirList(); }), "The file list has been transferred.");
    EXPECT_EQ(session.DirectoryFileList, "keep.hex\r\n");
}

// The lambda turns the parameter into the end of the test's name, as in
// FullSessionsOverAList/Passive. GoogleTest allows only letters, digits and underscores there, and
// the names must differ.
INSTANTIATE_TEST_SUITE_P(Modes, FtpSequencesServer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });
