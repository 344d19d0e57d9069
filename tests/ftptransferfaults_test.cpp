// Transfers that go wrong on the local side or are broken off, against real
// servers: vsftpd, which empties its copy of a file as soon as it takes STOR,
// and pyftpdlib slowed down so that an abort meets a transfer under way.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/VsftpdServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>

namespace {

// Written to the server's folder before each upload test and compared in full afterwards. It must
// stay longer than 10 bytes, because the restart test uses its first 10 as the shorter local file.
const QByteArray kServerCopy = "the server's copy, which must stay as it is";

// Uploads to a real vsftpd that is started once and shared by the tests of this fixture. Each test
// gets a new local folder and a fresh keep.bin on the server. Without a usable vsftpd the tests
// are skipped, and server stays null.
class UploadFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!VsftpdServer::unavailableReason().isEmpty())
            return;
        server = new VsftpdServer({});
        // A failed start is just noted here; SetUp turns it into a failure of each test.
        if (!server->start())
            startError = server->errorString();
    }
    static void TearDownTestSuite()
    {
        // The pointer is null when vsftpd was unavailable, and deleting null does nothing.
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        const QString why = VsftpdServer::unavailableReason();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        // Restores the file so that damage done by one test does not reach the next. Mode 0666
        // lets the server's account overwrite it whoever owns it, so an unwanted STOR would really
        // show.
        writeFile(server->uploadFolder() + "/keep.bin", kServerCopy);
        ::chmod(QFile::encodeName(server->uploadFolder() + "/keep.bin").constData(), 0666);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no server to ask for its log.
        if (HasFailure() && server)
            std::cout << "vsftpd's log (end):\n" << server->log().right(3000).toStdString() << '\n';
    }
    // Sets everything but the file name and does not connect, so it serves the full-session
    // starter, which logs on by itself, as well as openSession.
    void prepare(RecordingSession& s, bool passive)
    {
        s.SetLoginInfo("127.0.0.1", "anonymous", "");
        s.CommandPort = server->port();
        s.PassiveMode = passive;
        useClientDataPorts(s);
        s.SetLocalDirectoryPathName(local.path());
        s.SetServerDirectoryPathName("/up");
        s.SetTimeoutSeconds(10);
    }
    // Logged on and standing in /up.
    void openSession(RecordingSession& s, bool passive)
    {
        prepare(s, passive);
        ASSERT_EQ(outcomeOf(s, [&] { s.Logon(); }), "Connected to Brontel server.");
        ASSERT_EQ(outcomeOf(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
    }
    // The log keeps growing over the whole suite, so tests compare with an earlier count. The
    // opening quote ties the match to a logged command and leaves out other text that contains
    // STOR.
    static int storsLogged() { return int(server->log().count("\"STOR ")); }

    static VsftpdServer* server;
    static QString startError;
    QTemporaryDir local;
    PumpingLog log;
};

VsftpdServer* UploadFaults::server = nullptr;
QString UploadFaults::startError;

TEST_F(UploadFaults, AFileThatCannotBeReadLeavesTheServerCopyAlone)
{
    // The three ways to upload: within a logged-on session, as a restart there, and as a sequence
    // that connects by itself. With two data modes and two local faults this makes 12 rounds.
    enum class Start { Single, Restart, FullSession };
    for (const bool passive : {true, false}) {
        for (const Start start : {Start::Single, Start::Restart, Start::FullSession}) {
            for (const bool folderInstead : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (passive ? "passive " : "active ") << int(start)
                                                  << (folderInstead ? " folder" : " missing"));
                // The round before may have left a folder of this name. QFile::remove deletes
                // files but no folders, so the next line clears that case.
                QFile::remove(local.filePath("keep.bin"));
                QDir(local.filePath("keep.bin")).removeRecursively();
                // A folder passes a check that the name exists but cannot be opened as a file,
                // hence the two different error texts expected below.
                if (folderInstead)
                    QDir().mkpath(local.filePath("keep.bin"));
                const int stors = storsLogged();
                RecordingSession s;
                QString outcome;
                if (start == Start::FullSession) {
                    // No logon here: StartPutFile makes its own connection and must still find the
                    // local fault before it sends STOR.
                    prepare(s, passive);
                    s.AddFileName("keep.bin");
                    outcome = outcomeOf(s, [&] { s.StartPutFile(); });
                } else {
                    openSession(s, passive);
                    s.AddFileName("keep.bin");
                    outcome = outcomeOf(s, [&] {
                        if (start == Start::Single)
                            s.PutSingleFile();
                        else
                            s.RestartPutSingleFile();
                    });
                }
                EXPECT_EQ(outcome, folderInstead ? "Cannot open file: keep.bin" : "Cannot Find File: keep.bin");
                EXPECT_EQ(readFile(server->uploadFolder() + "/keep.bin"), kServerCopy);
                // Checked besides the content, since the refusal has to come before the command
                // and not merely before the data.
                EXPECT_EQ(storsLogged(), stors);
            }
        }
    }
}

TEST_F(UploadFaults, ARestartedUploadNeverShrinksALargerServerCopy)
{
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        RecordingSession s;
        openSession(s, passive);
        // Shorter than the server's copy: refused before REST and STOR.
        writeFile(local.filePath("keep.bin"), kServerCopy.left(10));
        // Counted before both restarts: the refused one must add nothing, the second one exactly
        // one STOR.
        const int stors = storsLogged();
        s.AddFileName("keep.bin");
        // The local file has 10 bytes and the server's copy more, so there is no point in the
        // local file from which the upload could go on.
        EXPECT_EQ(outcomeOf(s, [&] { s.RestartPutSingleFile(); }),
                  "Error: The server's copy of keep.bin is larger than the local file.");
        EXPECT_EQ(readFile(server->uploadFolder() + "/keep.bin"), kServerCopy);
        EXPECT_EQ(storsLogged(), stors);
        // As long as the server's copy: nothing left to send, and done.
        writeFile(local.filePath("keep.bin"), kServerCopy);
        s.AddFileName("keep.bin");
        // With equal sizes the restart point is the end of the file. STOR is still sent, but it
        // has no bytes to carry and must leave the copy whole.
        EXPECT_EQ(outcomeOf(s, [&] { s.RestartPutSingleFile(); }), "File Transfer Complete.");
        EXPECT_EQ(readFile(server->uploadFolder() + "/keep.bin"), kServerCopy);
        // The server's log is polled because its line may appear after the session has already
        // reported the end.
        EXPECT_TRUE(waitUntil([&] { return storsLogged() == stors + 1; }, 3000)) << "the server's log shows STOR";
    }
}

// ---------------------------------------------------------------- aborts

class Aborts : public ::testing::Test {
protected:
    // Starts one slowed-down server for all rounds. The big file is added just when the start
    // succeeded; otherwise SetUp reports the stored error.
    static void SetUpTestSuite()
    {
        FtpTestServer::Options o;
        o.writable = true;
        o.passivePorts = freePorts(50);
        o.throttleBytesPerSecond = 256 * 1024;  // a 4 MB transfer would take 16 s
        server = new FtpTestServer(o);
        if (!server->start())
            startError = server->errorString();
        else
            server->addFile("big.bin", QByteArray(4 * 1024 * 1024, 'd'));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(startError.isEmpty()) << startError.toStdString(); }

    static FtpTestServer* server;
    static QString startError;
    QTemporaryDir local;
    PumpingLog log;
};

FtpTestServer* Aborts::server = nullptr;
QString Aborts::startError;

// Runs four rounds, download and upload in both data modes, each with its own session on the
// shared server.
TEST_F(Aborts, AnAbortEndsARunningTransferAndTheSessionGoesOn)
{
    for (const bool passive : {true, false}) {
        for (const bool upload : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (passive ? "passive " : "active ") << (upload ? "upload" : "download"));
            RecordingSession s;
            s.SetLoginInfo("127.0.0.1", "anonymous", "a@b.example");
            s.CommandPort = server->port();
            s.PassiveMode = passive;
            useClientDataPorts(s);
            s.SetLocalDirectoryPathName(local.path());
            s.SetTimeoutSeconds(10);
            ASSERT_EQ(outcomeOf(s, [&] { s.Logon(); }), "Connected to Brontel server.");

            // The mode is part of the name, up-1.bin for passive and up-0.bin for active, so the
            // second upload does not meet what the first one left on the server.
            const QString name = upload ? QStringLiteral("up-%1.bin").arg(passive) : QStringLiteral("big.bin");
            if (upload)
                writeFile(local.filePath(name), QByteArray(4 * 1024 * 1024, 'u'));
            s.AddFileName(name);
            const int before = s.status()->endings();
            if (upload)
                s.PutSingleFile();
            else
                s.GetSingleFile();
            // Under way: bytes have moved, and far from all of them.
            ASSERT_TRUE(waitUntil([&] {
                // The data socket may not exist yet, so it is tested before its counters are read.
                // An upload is measured by bytes sent, a download by bytes received.
                return s.GetDataSocket() && (upload ? s.GetDataSocket()->GetBytesSent() : s.GetDataSocket()->GetByteCount()) > 0;
            }, 10000));
            // Makes sure that the abort meets a transfer that is still running; at the set speed
            // it would need about 16 s.
            ASSERT_EQ(s.status()->endings(), before);
            EXPECT_EQ(outcomeOf(s, [&] { s.AbortTransfer(); }, 15000), "Transfer Aborted");
            // The abort and the transfer it breaks off share one ending. A count of before + 2
            // would mean that the transfer had also reported its own failure.
            EXPECT_EQ(s.status()->endings(), before + 1) << s.status()->errors.join(" | ").toStdString();
            // A broken download may leave neither the finished name nor the hidden part file
            // behind.
            if (!upload) {
                EXPECT_FALSE(QFileInfo::exists(local.filePath("big.bin")));
                EXPECT_FALSE(QFileInfo::exists(local.filePath(".big.bin.part")));
            }
            // The session answers the next operation as its own.
            s.UseNameList = true;
            // A reply left over from the abort would be taken for the answer to this listing and
            // upset it, so a complete listing shows that the replies are back in step.
            EXPECT_EQ(outcomeOf(s, [&] { s.GetDirList(); }), "The file list has been transferred.")
                << s.status()->responses.join(" | ").toStdString();
            // The listing must hold real data: big.bin is on the server in all four rounds.
            EXPECT_TRUE(s.DirectoryFileList.contains("big.bin"));
        }
    }
}

} // namespace
