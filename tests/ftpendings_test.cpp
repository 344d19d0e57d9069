// How operations end against a server played by the test: a failure waits
// for the reply the server still owes (a second 1yz line completes nothing),
// an abort ends on both of its replies in whatever order they come and keeps
// a reply that has come in part, the server's close after QUIT ends the
// operation, a download ends only with the server's end of data, and the
// caller's end from outside the session ends any step at once.

#include "support/QtPrinters.h"
#include "support/ScriptedLogon.h"
#include "support/ScriptedTree.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

struct Transfer : ScriptedTransfer {
    Transfer() { session.SetTimeoutSeconds(20); }

    // The text the operation ended with, once it has ended.
    QString outcome(int before, int timeoutMs = 10000)
    {
        const qsizetype errors = status()->errors.size();
        if (!waitForEnding(status(), before, timeoutMs))
            return "no ending";
        return status()->errors.size() > errors ? status()->errors.last() : status()->successes.last();
    }
    // A download of f.bin over a local copy that holds "old", up to its RETR.
    bool toRetrOverOld()
    {
        writeFile(local.filePath("f.bin"), "old");
        return toRetr("f.bin");
    }
    // Starts a listing, or a download of f.bin; either way f.bin holds "old".
    void startOverOld(bool listing)
    {
        writeFile(local.filePath("f.bin"), "old");
        if (listing) {
            session.GetDirList();
        } else {
            session.AddFileName("f.bin");
            session.GetSingleFile();
        }
    }
    // In active mode, a download of f.bin over a local copy that holds "old",
    // up to its TYPE command: the argument of its PORT command; empty when the
    // client sent anything else.
    QByteArray toActiveTypeOverOld()
    {
        session.PassiveMode = false;
        startOverOld(false);
        const QByteArray port = server.next();
        if (!port.startsWith("PORT "))
            return {};
        server.say("200 PORT command successful.");
        return server.next() == "TYPE I" ? port.mid(5) : QByteArray();
    }
    // The session goes on after its first operation: the next command gets its own reply.
    void goesOn()
    {
        session.GetWorkingDir();
        EXPECT_EQ(server.next(), "PWD");
        server.say("257 \"/pub\" is the current directory.");
        EXPECT_EQ(outcome(2), "The working directory has been transferred.");
    }
    // The client has let go of the transfer's channel.
    bool channelDropped(int timeoutMs = 30000)
    {
        return waitUntil([&] { return !session.GetDataSocket() || !session.GetDataSocket()->HasChannel(); }, timeoutMs);
    }
};

// The most that the kernels' buffers of one loopback connection can hold: the
// receiver's and the sender's largest TCP buffers.
qint64 kernelBuffersAtMost()
{
    const auto largest = [](const char* path, qint64 fallback) {
        const QList<QByteArray> fields = readFile(QString::fromLatin1(path)).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.size() == 3 ? fields.at(2).toLongLong(&ok) : 0;
        return ok ? value : fallback;
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem", 6 << 20) + largest("/proc/sys/net/ipv4/tcp_wmem", 4 << 20);
}

// Writes a file of `size` bytes in pieces; false when it could not.
bool writeLargeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray piece(1 << 20, 'u');
    for (qint64 left = size; left > 0; left -= piece.size())
        if (file.write(piece.constData(), qMin<qint64>(left, piece.size())) < 0)
            return false;
    return true;
}

// Whether the operation is still waiting: no ending within a short while.
bool stillRunning(Transfer& t, int before)
{
    waitUntil([] { return false; }, 150);
    return t.status()->endings() == before && t.session.IsOperationRunning();
}

} // namespace

TEST(FtpEndings, AFailureOnTheDataSideWaitsForTheReplyStillOwed)
{
    enum class Next { ChangeDir, RefusedDelete };
    struct Case {
        const char* name;
        std::function<bool(Transfer&)> fail;  // brings the operation to its failure
        QByteArray lateReply;                 // the reply the failed command is owed
        QString ending;
        Next next;
    };
    auto resetDownloadAfter = [](QList<QByteArray> preliminaries) {
        return [preliminaries](Transfer& t) {
            if (!t.toRetrOverOld())
                return false;
            for (const QByteArray& line : preliminaries)
                t.server.say(line);
            t.server.sendData(QByteArray(100, 'p'));
            t.server.dropData();
            return true;
        };
    };
    const auto resetDownload = resetDownloadAfter({"150 Opening data connection."});
    const QList<Case> cases = {
        {"a reset download, then 426", resetDownload, "426 Connection closed; transfer aborted.",
         "Error while receiving the file: connection reset by the server (server reply: 426 Connection closed; "
         "transfer aborted.)",
         Next::ChangeDir},
        // A second 1yz line completes nothing: the 426 is still the RETR's.
        {"a reset download after 125 and 150, then 426",
         resetDownloadAfter({"125 Data connection already open; transfer starting.",
                             "150 Opening BINARY mode data connection."}),
         "426 Connection closed; transfer aborted.",
         "Error while receiving the file: connection reset by the server (server reply: 426 Connection closed; "
         "transfer aborted.)",
         Next::ChangeDir},
        {"a reset download, then 226", resetDownload, "226 Transfer complete.",
         "Error while receiving the file: connection reset by the server", Next::RefusedDelete},
        {"a listing too large",
         [](Transfer& t) {
             t.session.UseNameList = true;
             t.session.GetDirList();
             if (t.server.next() != "PASV")
                 return false;
             t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
             if (!t.server.acceptData() || t.server.next() != "PWD")
                 return false;
             t.server.say("257 \"/\" is the current directory.");
             if (t.server.next() != "NLST")
                 return false;
             t.server.say("150 Here comes the listing.");
             t.server.sendData(QByteArray(FTPSessionClass::MaxListing / 2, 'n'));
             t.server.sendData(QByteArray(FTPSessionClass::MaxListing / 2 + 1, 'n'));
             return true;
         },
         "426 Connection closed; transfer aborted.",
         "Error: Directory listing too large. (server reply: 426 Connection closed; transfer aborted.)", Next::ChangeDir},
        // The server takes 64 KB and closes: the file is larger than the
        // kernels' buffers can hold beside that, so that the close meets the
        // upload unfinished however fast the client sends.
        {"an upload the server cut short",
         [](Transfer& t) {
             constexpr qint64 kTaken = 64 * 1024;
             if (!writeLargeFile(t.local.filePath("up.bin"), kernelBuffersAtMost() + 4 * kTaken))
                 return false;
             t.session.AddFileName("up.bin");
             t.session.PutSingleFile();
             if (!t.toUploadChannel() || t.server.next() != "STOR up.bin")
                 return false;
             t.server.limitDataReading(kTaken);
             t.server.say("150 Ok to send data.");
             if (!waitUntil([&] { return t.server.dataReceived() >= kTaken; }, 5000))
                 return false;
             t.server.closeData();
             return true;
         },
         "552 Quota exceeded.", "Error while sending the file: 102 (server reply: 552 Quota exceeded.)",
         Next::RefusedDelete},
        {"a data connection refused",
         [](Transfer& t) {
             t.session.AddFileName("f.bin");
             t.session.GetSingleFile();
             if (t.server.next() != "PASV")
                 return false;
             // A port nothing listens on: the connection fails while TYPE is owed its reply.
             QByteArray port = t.server.listenPassive();
             t.server.listenPassive();
             t.server.say("227 Entering Passive Mode (" + port + ").");
             return t.server.next() == "TYPE I";
         },
         "200 Type set to I.", "", Next::ChangeDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        const int before = t.status()->endings();
        ASSERT_TRUE(c.fail(t));
        ASSERT_TRUE(t.channelDropped());
        EXPECT_TRUE(stillRunning(t, before)) << "the ending waits for the owed reply";
        t.server.say(c.lateReply);
        const QString ending = t.outcome(before);
        if (c.ending.isEmpty()) {
            EXPECT_TRUE(ending.startsWith("Error while receiving the file: ")) << ending.toStdString();
        } else {
            EXPECT_EQ(ending, c.ending);
        }
        if (QFileInfo::exists(t.local.filePath("f.bin"))) {
            EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
        }

        // The next operation follows at once and gets its own reply.
        const int next = t.status()->endings();
        if (c.next == Next::ChangeDir) {
            t.session.SetServerDirectoryPathName("/pub");
            t.session.ChangeDir();
            EXPECT_EQ(t.server.next(), "CWD /pub");
            t.server.say("250 Directory changed.");
            EXPECT_EQ(t.outcome(next), "Directory Change Complete.");
        } else {
            t.session.DirectCommand("DELE x");
            EXPECT_EQ(t.server.next(), "DELE x");
            t.server.say("550 No such file.");
            EXPECT_EQ(t.outcome(next), "Error: 550 No such file.\n");
        }
    }
}

TEST(FtpEndings, AnOwedReplyThatNeverComesClosesTheConnection)
{
    Transfer t;
    t.session.SetTimeoutSeconds(2);
    ASSERT_TRUE(t.logOn());
    ASSERT_TRUE(t.toRetrOverOld());
    t.server.say("150 Opening data connection.");
    t.server.dropData();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(t.outcome(1, 10000), "Error while receiving the file: connection reset by the server");
    EXPECT_GE(clock.elapsed(), 2000 - 50);
    EXPECT_TRUE(waitUntil([&] { return t.server.clientClosed(); }, 3000));
    // The late reply has nowhere to go.
    t.server.say("426 Connection closed; transfer aborted.");
    t.session.SetServerDirectoryPathName("/pub");
    t.session.ChangeDir();
    ASSERT_TRUE(waitForEnding(t.status(), 2));
    EXPECT_NE(t.status()->errors.last(), "Error: 426 Connection closed; transfer aborted.\n");
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
}

TEST(FtpEndings, AnAbortEndsOnBothRepliesInAnyOrder)
{
    struct Case {
        const char* name;
        bool upload;
        QList<QByteArray> preliminaries;  // a download's 1yz lines before the abort (none: it goes out first)
        QList<QByteArray> replies;
    };
    const QByteArray report = "150 0.586 seconds (measured here), 74.83 Mbytes per second";
    const QList<QByteArray> opened = {"150 Opening data connection."};
    const QList<QByteArray> twice = {"125 Data connection already open; transfer starting.",
                                     "150 Opening BINARY mode data connection."};
    const QList<Case> cases = {
        {"download 426+226", false, opened, {"426 Connection closed; transfer aborted.", "226 Abort successful."}},
        {"download 226+426", false, opened, {"226 Transfer complete.", "426 Connection closed; transfer aborted."}},
        {"download 426+451", false, opened, {"426 Connection closed; transfer aborted.", "451 Local error in processing."}},
        {"download, a 1yz report of the broken transfer, then 226", false, opened,
         {report, "226 Since you see this ABOR must've succeeded"}},
        {"download aborted before its 150: 150, a 1yz report, 226", false, {},
         {"150 Accepted data connection", report, "226 Since you see this ABOR must've succeeded"}},
        {"download aborted before its 150: 150, 426, 226", false, {},
         {"150 Opening BINARY mode data connection.", "426 Connection closed; transfer aborted.", "226 Abort successful."}},
        // Two 1yz lines before the abort: the RETR is still owed its completion.
        {"download after 125 and 150: 226+426", false, twice,
         {"226 Transfer complete.", "426 Connection closed; transfer aborted."}},
        {"download after 125 and 150: a 1yz report, then 226", false, twice,
         {report, "226 Since you see this ABOR must've succeeded"}},
        {"upload 426+226", true, {}, {"426 Connection closed; transfer aborted.", "226 Abort successful."}},
        {"upload 226+426", true, {}, {"226 Transfer complete.", "426 Connection closed; transfer aborted."}},
        {"upload 426+451", true, {}, {"426 Connection closed; transfer aborted.", "451 Local error in processing."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        if (c.upload) {
            writeFile(t.local.filePath("up.bin"), QByteArray(4 * 1024 * 1024, 'u'));
            t.session.AddFileName("up.bin");
            t.session.PutSingleFile();
            ASSERT_TRUE(t.toUploadChannel());
            ASSERT_EQ(t.server.next(), "STOR up.bin");
            t.server.say("150 Ok to send data.");
            ASSERT_TRUE(waitUntil([&] { return t.session.GetDataSocket()->GetBytesSent() > 0; }, 5000));
        } else {
            ASSERT_TRUE(t.toRetrOverOld());
            if (!c.preliminaries.isEmpty()) {
                for (const QByteArray& line : c.preliminaries)
                    t.server.say(line);
                t.server.sendData(QByteArray(64 * 1024, 'd'));
                ASSERT_TRUE(waitUntil([&] {
                    return t.session.GetDataSocket()->GetByteCount() > 0
                        && t.status()->responses.contains(QString::fromLatin1(c.preliminaries.last()));
                }, 5000));
            }
        }
        ASSERT_EQ(t.status()->endings(), 1);
        t.session.AbortTransfer();
        EXPECT_EQ(t.server.next(), "ABOR");
        if (!c.upload) {
            EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "the temporary file goes when the abort starts";
        }
        // The channel goes once the server has had a moment to end it itself.
        EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000));
        for (const QByteArray& reply : c.replies) {
            EXPECT_TRUE(stillRunning(t, 1)) << "a reply is still owed before " << reply.constData();
            t.server.say(reply);
        }
        EXPECT_EQ(t.outcome(1), "Transfer Aborted");
        if (!c.upload) {
            EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
            EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "no temporary file is left";
        }
        t.goesOn();
    }
}

// The file of an upload aborted part-way is read ahead of the channel: none of
// it goes out with the next upload. The server stops taking the first file,
// so that the abort meets its chunks stopped anywhere in what was read ahead.
TEST(FtpEndings, AnAbortedUploadLeavesNothingOfItsFileToTheNext)
{
    for (const qint64 chunk : {2048, 3000}) {
        SCOPED_TRACE(chunk);
        Transfer t;
        t.session.SendBufferSize = chunk;
        ASSERT_TRUE(t.logOn());
        constexpr qint64 kTaken = 64 * 1024;
        ASSERT_TRUE(writeLargeFile(t.local.filePath("first.bin"), kernelBuffersAtMost() + 4 * kTaken));
        ASSERT_TRUE(t.toUploadData("first.bin"));
        // Before any event lets the client's bytes in.
        t.server.limitDataReading(kTaken);
        ASSERT_TRUE(waitUntil([&] { return t.server.dataReceived() >= kTaken; }, 5000));
        t.session.AbortTransfer();
        ASSERT_EQ(t.server.next(), "ABOR");
        t.server.say("426 Connection closed; transfer aborted.");
        t.server.say("226 Abort successful.");
        ASSERT_EQ(t.outcome(1), "Transfer Aborted");

        const QByteArray second(100000, 'v');
        writeFile(t.local.filePath("second.bin"), second);
        ASSERT_TRUE(t.toUploadData("second.bin"));
        const QByteArray received = t.server.receiveDataUntilClosed();
        EXPECT_EQ(received.count('u'), 0) << "bytes of the aborted upload's file went out";
        EXPECT_EQ(received.size(), second.size());
        EXPECT_TRUE(received == second) << "the bytes differ from the file's";
        t.server.say("226 Transfer complete.");
        EXPECT_EQ(t.outcome(2), "File Transfer Complete.");
    }
}

// A logon over explicit TLS up to the server's 234: the handshake is next.
bool toTlsHandshake(Transfer& t)
{
    t.session.FTPS = true;
    t.session.Logon();
    if (!t.server.waitForClient())
        return false;
    t.server.say("220 Ready.");
    if (t.server.next() != "AUTH TLS")
        return false;
    t.server.say("234 Proceed with negotiation.");
    return true;
}

// Logged on over explicit TLS with protected data channels.
bool logOnSecurely(Transfer& t, const TestCertificates& certificates)
{
    if (!toTlsHandshake(t))
        return false;
    t.server.startTls(certificates.certFile(), certificates.keyFile());
    if (t.server.next() != "PBSZ 0")
        return false;
    t.server.say("200 PBSZ=0");
    if (t.server.next() != "PROT P")
        return false;
    t.server.say("200 Protection set to Private");
    t.server.protectData(certificates.certFile(), certificates.keyFile());
    return t.acceptUser() && waitForEnding(t.status(), 0) && t.status()->lastSuccess() == "Connected to Brontel server.";
}

TEST(FtpEndings, AnAbortLeavesTheChannelToAServerThatEndsItWhileSending)
{
    // A server that reads ABOR while it sends, stops, and ends the data
    // channel itself; one of its sends meeting a channel the client has
    // already closed ends its whole session (a TLS layer that takes the
    // broken pipe for an attack).
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.errorString().toStdString();
    TestCaTrust ca(certificates);
    ca.trust();
    Transfer t;
    ASSERT_TRUE(logOnSecurely(t, certificates));
    ASSERT_TRUE(t.toRetrOverOld());
    t.server.say("150 Opening BINARY mode data connection.");
    t.server.streamData(true);
    ASSERT_TRUE(waitUntil([&] { return t.session.GetDataSocket()->GetByteCount() > 256 * 1024; }, 10000));
    t.session.AbortTransfer();
    EXPECT_EQ(t.server.next(), "ABOR");
    EXPECT_FALSE(t.server.dataClosedByClient()) << "the server's last send must not meet a closed channel";
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "the temporary file goes when the abort starts";
    t.server.stopStream();
    t.server.closeData();
    t.server.say("426 Transfer aborted. Data connection closed.");
    t.server.say("226 Abort successful");
    EXPECT_EQ(t.outcome(1), "Transfer Aborted");
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
    t.goesOn();
}

TEST(FtpEndings, AnAbortDropsTheChannelOfAServerThatReadsAborOnlyAfterItsSend)
{
    // A server that reads nothing on the control connection until its send
    // has ended: here, failed because the client closed the channel.
    Transfer t;
    ASSERT_TRUE(t.logOn());
    ASSERT_TRUE(t.toRetrOverOld());
    t.server.say("150 Opening BINARY mode data connection.");
    t.server.streamData();
    ASSERT_TRUE(waitUntil([&] { return t.session.GetDataSocket()->GetByteCount() > 256 * 1024; }, 10000));
    QElapsedTimer clock;
    clock.start();
    t.session.AbortTransfer();
    ASSERT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 10000));
    t.server.stopStream();
    t.server.say("426 Failure writing network stream.");
    EXPECT_EQ(t.server.next(), "ABOR");
    t.server.say("226 ABOR successful.");
    EXPECT_EQ(t.outcome(1), "Transfer Aborted");
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"});
    t.goesOn();
}

TEST(FtpEndings, TheServersCloseAfterQuitEndsTheOperation)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedFtpServer&)> close;
    } const cases[] = {
        {"221 in two writes, then the close",
         [](ScriptedFtpServer& s) {
             s.raw("22");
             waitUntil([] { return false; }, 20);
             s.raw("1 Goodbye.\r\n");
             s.closeControl();
         }},
        {"the close without any 221", [](ScriptedFtpServer& s) { s.closeControl(); }},
    };
    for (const Case& c : cases) {
        for (const bool fullSession : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (fullSession ? ", full session" : ", logoff"));
            Transfer t;
            QElapsedTimer clock;
            int before = 0;
            if (fullSession) {
                t.session.AddFileName("old.txt");
                t.session.StartDeleteFile();
                ASSERT_TRUE(t.server.waitForClient());
                t.server.say("220 Ready.");
                ASSERT_TRUE(t.acceptUser());
                ASSERT_EQ(t.server.next(), "PASV");
                t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
                ASSERT_EQ(t.server.next(), "TYPE I");
                t.server.say("200 Type set to I.");
                ASSERT_EQ(t.server.next(), "DELE old.txt");
                t.server.say("250 Deleted.");
            } else {
                ASSERT_TRUE(t.logOn());
                before = t.status()->endings();
                t.session.Logoff();
            }
            ASSERT_EQ(t.server.next(), "QUIT");
            clock.start();
            c.close(t.server);
            EXPECT_EQ(t.outcome(before), fullSession ? "File has been deleted." : "Logoff Complete.");
            EXPECT_LT(clock.elapsed(), 10000) << "well before the 20 s time-out";
            EXPECT_FALSE(t.session.IsOperationRunning());
        }
    }
}

TEST(FtpEndings, AReplyBeforeTheServersCloseIsTheOneShown)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.SetServerDirectoryPathName("/pub");
    t.session.ChangeDir();
    ASSERT_EQ(t.server.next(), "CWD /pub");
    t.server.raw("421 Service closing control connection.\r\n");
    t.server.closeControl();
    EXPECT_EQ(t.outcome(1), "Error: 421 Service closing control connection.\n");
}

TEST(FtpEndings, ADownloadEndsOnlyWithTheServersEndOfData)
{
    struct Case {
        const char* name;
        QList<QByteArray> preliminaries;
        QByteArray sent;
        bool reset;
        QString ending;
    };
    const QByteArray whole(617, 'w');
    const QByteArray part = whole.left(517);
    const QByteArray announced = "150 Opening BINARY mode data connection for f.bin (617 bytes).";
    const QByteArray ready = "125 Data connection already open; transfer starting.";
    const QList<Case> cases = {
        {"reset after 517 of 617 bytes", {announced}, part, true,
         "Error while receiving the file: connection reset by the server"},
        {"a reset where no size was announced", {"150 Opening data connection."}, part, true,
         "Error while receiving the file: connection reset by the server"},
        {"517 of the 617 bytes announced", {announced}, part, false,
         "Error while receiving the file: 517 of 617 bytes arrived."},
        {"the 617 bytes announced", {announced}, whole, false, "File Transfer Complete."},
        {"125, then the 617 bytes announced", {ready, announced}, whole, false, "File Transfer Complete."},
        // Only the first 1yz line reaches the transfer: a second size changes nothing.
        {"517 of the 617 bytes announced, then a 150 that names 517",
         {announced, "150 Opening BINARY mode data connection for f.bin (517 bytes)."}, part, false,
         "Error while receiving the file: 517 of 617 bytes arrived."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        ASSERT_TRUE(t.toRetrOverOld());
        for (const QByteArray& line : c.preliminaries)
            t.server.say(line);
        t.server.sendData(c.sent);
        if (c.reset)
            t.server.dropData();
        else
            t.server.closeData();
        t.server.say("226 Transfer complete.");
        EXPECT_EQ(t.outcome(1), c.ending);
        const bool complete = c.sent == whole && !c.reset;
        EXPECT_EQ(readFile(t.local.filePath("f.bin")), complete ? whole : QByteArray("old"));
        EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "no temporary file is left";
        t.goesOn();
    }
}

TEST(FtpEndings, OnAProtectedChannelOnlyAnEndAfterTheHandshakeEndsTheData)
{
    // Each transfer's 150 announces no size, and the server ends the channel
    // with a bare FIN, without TLS's close notice.
    struct Case {
        const char* name;
        bool secure;     // data channels are protected
        bool handshake;  // the server's side answers the client's TLS hello
        bool active;
        bool listing;
        QByteArray data;
        QString ending;
    };
    const QString early = "the data connection closed before its TLS handshake";
    const QList<Case> cases = {
        {"TLS, passive: a download closed after the client's hello", true, false, false, false, {},
         "Error while receiving the file: " + early},
        {"TLS, passive: a listing closed after the client's hello", true, false, false, true, {},
         "Error while receiving the directory list: " + early},
        {"TLS, active: a download closed after the client's hello", true, false, true, false, {},
         "Error while receiving the file: " + early},
        {"plain: an empty file", false, false, false, false, {}, "File Transfer Complete."},
        {"TLS: the end of a file after its data", true, true, false, false, "the payload", "File Transfer Complete."},
    };
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.errorString().toStdString();
    TestCaTrust ca(certificates);
    ca.trust();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        t.session.PassiveMode = !c.active;
        ASSERT_TRUE(c.secure ? logOnSecurely(t, certificates) : t.logOn());
        if (!c.handshake)
            t.server.protectData({}, {});
        t.startOverOld(c.listing);
        QByteArray port;
        if (c.active) {
            port = t.server.next();
            ASSERT_TRUE(port.startsWith("PORT ")) << port.constData();
            t.server.say("200 PORT command successful.");
        } else {
            ASSERT_EQ(t.server.next(), "PASV");
            t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
            ASSERT_TRUE(t.server.acceptData());
        }
        if (c.listing) {
            ASSERT_EQ(t.server.next(), "PWD");
            t.server.say("257 \"/pub\" is the current directory.");
            ASSERT_EQ(t.server.next(), "LIST");
        } else {
            ASSERT_EQ(t.server.next(), "TYPE I");
            t.server.say("200 Type set to I.");
            ASSERT_EQ(t.server.next(), "RETR f.bin");
        }
        if (c.active) {
            ASSERT_TRUE(t.server.connectData(port.mid(5)));
        }
        t.server.say("150 Opening data connection.");
        if (c.secure && !c.handshake) {
            ASSERT_TRUE(waitUntil([&] { return t.server.dataReceived() > 0; }, 5000)) << "no TLS hello came";
        }
        t.server.sendData(c.data);
        t.server.shutData();
        t.server.say("226 Transfer complete.");
        EXPECT_EQ(t.outcome(1), c.ending);
        const bool complete = FTPSessionClass::SuccessfulMessage(c.ending);
        EXPECT_EQ(readFile(t.local.filePath("f.bin")), complete && !c.listing ? c.data : QByteArray("old"));
        EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "no temporary file is left";
        t.goesOn();
    }
}

TEST(FtpEndings, DataStillArrivingAfterAnEarly226KeepsTheTransferAlive)
{
    // The final reply comes at once; the data then trickles in far longer
    // than the time-out, but never stops for long.
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.Timeout = 250;
    QByteArray whole(517, Qt::Uninitialized);
    for (int i = 0; i < whole.size(); ++i)
        whole[i] = char('a' + i % 26);
    ASSERT_TRUE(t.toRetr("f.bin"));
    t.server.say("150 Opening BINARY mode data connection for f.bin (517 bytes).");
    t.server.say("226 Transfer complete.");
    qsizetype sent = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < whole.size())
            t.server.sendData(whole.mid(sent++, 1));
        else if (trickle.isActive())
            t.server.closeData(), trickle.stop();
    });
    trickle.start(5);
    EXPECT_EQ(t.outcome(1, 30000), "File Transfer Complete.");
    EXPECT_EQ(sent, whole.size());
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), whole);
}

namespace {

// A log that pumps the event loop as the main window's does and, at the first
// line that holds `trigger`, lets the server act once: inside the pump, with
// the session's handler that wrote the line still on the stack. With
// beforePump the server acts before that line's pump: no socket event has
// reached the client since the handler began.
class ActingLog final : public Globals::StatusSink {
public:
    ActingLog(QString trigger, std::function<void()> act, bool beforePump = false)
        : previous_(Globals::statusSink()), trigger_(std::move(trigger)), act_(std::move(act)), beforePump_(beforePump)
    {
        Globals::setStatusSink(this);
    }
    ~ActingLog() override { Globals::setStatusSink(previous_); }
    void statusText(const QString& message, bool) override
    {
        if (!beforePump_)
            QCoreApplication::processEvents();
        if (act_ && message.contains(trigger_))
            std::exchange(act_, nullptr)();
        if (beforePump_)
            QCoreApplication::processEvents();
    }
    bool acted() const { return !act_; }

private:
    Globals::StatusSink* previous_;
    QString trigger_;
    std::function<void()> act_;
    bool beforePump_;
};

// The server sends 100 bytes and resets the connection, with the 150 and the
// 226 around them, and waits until the client's sockets have seen the reset.
void resetAfter100Bytes(ScriptedFtpServer& server, QObject* dataSide)
{
    server.say("150 Opening BINARY mode data connection.");
    server.sendData(QByteArray(100, 'p'));
    server.dropData();
    server.say("226 Transfer complete.");
    waitUntil([&] {
        const QList<QAbstractSocket*> sockets = dataSide->findChildren<QAbstractSocket*>();
        return std::all_of(sockets.cbegin(), sockets.cend(),
                           [](QAbstractSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
    }, 5000);
}

} // namespace

TEST(FtpEndings, TheCallersEndEndsTheOperationAtOnceInAnyStep)
{
    // The application's watchdog, from outside the session's handlers.
    const QString tooLate = "Error: The FTP server did not answer in time.";
    const auto flowing = [](Transfer& t) {
        if (!t.logOn() || !t.toRetrOverOld())
            return false;
        t.server.say("150 Opening BINARY mode data connection.");
        t.server.streamData();
        return waitUntil([&] { return t.session.GetDataSocket()->GetByteCount() > 64 * 1024; }, 10000);
    };
    struct Case {
        const char* name;
        std::function<bool(Transfer&)> reach;  // brings the operation to the step the caller ends
        bool replyOwed;                        // so the control connection goes with the operation
        QList<QByteArray> late;                // what the server says after the end
    };
    const QList<Case> cases = {
        {"a download still flowing", flowing, true, {"426 Connection closed; transfer aborted."}},
        {"an abort waiting for its replies",
         [flowing](Transfer& t) {
             if (!flowing(t))
                 return false;
             t.session.AbortTransfer();
             return t.server.next() == "ABOR";
         },
         true, {"426 Connection closed; transfer aborted.", "226 Abort successful."}},
        {"a failure waiting for its owed reply",
         [](Transfer& t) {
             if (!t.logOn() || !t.toRetrOverOld())
                 return false;
             t.server.say("150 Opening data connection.");
             t.server.sendData(QByteArray(100, 'p'));
             t.server.dropData();
             return t.channelDropped() && stillRunning(t, 1);
         },
         true, {"426 Connection closed; transfer aborted."}},
        {"a logon waiting for the greeting",
         [](Transfer& t) {
             t.session.Logon();
             return t.server.waitForClient() && stillRunning(t, 0);
         },
         true, {"220 Late greeting."}},
        {"a logon in its TLS handshake", [](Transfer& t) { return toTlsHandshake(t) && stillRunning(t, 0); }, true, {}},
        // Nothing owed: the session stays logged on.
        {"data still arriving after the 226",
         [](Transfer& t) {
             if (!t.logOn() || !t.toRetrOverOld())
                 return false;
             t.server.say("150 Opening data connection.");
             t.server.say("226 Transfer complete.");
             t.server.sendData(QByteArray(100, 'p'));
             return waitUntil([&] { return t.session.RepliesOwed() == 0; }, 5000) && stillRunning(t, 1);
         },
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(c.reach(t));
        const int before = t.status()->endings();
        t.session.EndFTPSession(tooLate);
        EXPECT_EQ(t.status()->endings(), before + 1) << "the operation has ended when the call returns";
        EXPECT_EQ(t.status()->lastError(), tooLate);
        EXPECT_FALSE(t.session.IsOperationRunning());
        t.server.stopStream();
        EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000)) << "no data channel stays open";
        EXPECT_EQ(t.session.HasCommandSocket(), !c.replyOwed);
        if (c.replyOwed) {
            EXPECT_TRUE(waitUntil([&] { return t.server.clientClosed(); }, 3000)) << "an owed reply can reach nothing";
        }
        if (QFileInfo::exists(t.local.filePath("f.bin"))) {
            EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
            EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "no temporary file is left";
        }
        for (const QByteArray& reply : c.late)
            t.server.say(reply);
        EXPECT_FALSE(waitForEnding(t.status(), before + 1, 300)) << "it ended once";
        if (c.replyOwed) {
            t.session.Logoff();
            EXPECT_FALSE(t.log.lines.contains("FTP session busy.")) << t.log.lines.join('\n').toStdString();
        } else {
            t.goesOn();
        }
    }
}

TEST(FtpEndings, TheCallersEndFromInsideAHandlerWaitsForTheOwedReply)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    ASSERT_TRUE(t.toRetrOverOld());
    // Called while the handler that logs the 150 is on the stack, the end
    // waits for the RETR's reply as any failure of the session's own does.
    ActingLog log("150 Opening", [&] { t.session.EndFTPSession("Error: Stopped by the caller."); });
    t.server.say("150 Opening BINARY mode data connection.");
    t.server.streamData();
    ASSERT_TRUE(waitUntil([&] { return log.acted(); }, 5000));
    EXPECT_TRUE(stillRunning(t, 1)) << "the ending waits for the owed reply";
    EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000));
    t.server.stopStream();
    t.server.say("426 Connection closed; transfer aborted.");
    EXPECT_EQ(t.outcome(1), "Error: Stopped by the caller. (server reply: 426 Connection closed; transfer aborted.)");
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"});
    t.goesOn();
}

TEST(FtpEndings, AnAbortKeepsAReplyThatHasComeInPart)
{
    struct Case {
        const char* name;
        QByteArray before;  // what the server has sent when the abort starts
        QList<QByteArray> after;
    };
    const QList<Case> cases = {
        {"a 150 cut before its size", "150 Opening BINARY mode data connection for f.bin (",
         {"517 bytes).", "426 Connection closed; transfer aborted.", "226 Abort successful."}},
        {"a 426 cut after its first digits", "42", {"6 Connection closed; transfer aborted.", "226 Abort successful."}},
        {"a whole 150", "150 Opening BINARY mode data connection for f.bin (517 bytes).\r\n",
         {"426 Connection closed; transfer aborted.", "226 Abort successful."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        ASSERT_TRUE(t.toRetrOverOld());
        t.server.raw(c.before);
        const bool whole = c.before.endsWith("\r\n");
        ASSERT_TRUE(waitUntil([&] {
            return whole ? t.status()->responses.contains(QString::fromLatin1(c.before.chopped(2)))
                         : t.session.Buffer == c.before;
        }, 5000));
        t.session.AbortTransfer();
        EXPECT_EQ(t.server.next(), "ABOR");
        for (const QByteArray& reply : c.after) {
            EXPECT_TRUE(stillRunning(t, 1)) << "a reply is still owed before " << reply.constData();
            t.server.say(reply);
        }
        EXPECT_EQ(t.outcome(1), "Transfer Aborted");
        EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
        t.goesOn();
    }
}

TEST(FtpEndings, AResetIsAResetWhileAHandlerHoldsTheChannelsConnect)
{
    // Active mode: the server connects while the handler that sent RETR is
    // still logging it.
    Transfer t;
    ASSERT_TRUE(t.logOn());
    const QByteArray port = t.toActiveTypeOverOld();
    ASSERT_FALSE(port.isEmpty());
    Globals::mRETR = true;  // RETR is logged as it stands, not as the first one's folder line
    ActingLog log("RETR f.bin", [&] {
        ASSERT_TRUE(t.server.connectData(port));
        resetAfter100Bytes(t.server, t.session.GetDataSocket());
    });
    t.server.say("200 Type set to I.");
    EXPECT_EQ(t.server.next(), "RETR f.bin");
    EXPECT_EQ(t.outcome(1), "Error while receiving the file: connection reset by the server");
    EXPECT_TRUE(log.acted());
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"});
}

TEST(FtpEndings, AResetIsAResetWhenThePassiveReplysHandlerConnectsAndSendsRetr)
{
    HostileTree t;
    const int before = t.startDownload("/pub");
    ASSERT_GE(before, 0);
    ASSERT_TRUE(t.listDirectory("/pub", "-rw-r--r-- 1 owner group 1024 Jan 01 00:00 f.bin\r\n"));
    ASSERT_EQ(t.server.next(), "TYPE I");
    t.server.say("200 Type set.");
    ASSERT_EQ(t.server.next(), "PASV");
    Globals::mRETR = true;
    ActingLog log("RETR /pub/f.bin", [&] {
        ASSERT_TRUE(t.server.acceptData());
        resetAfter100Bytes(t.server, t.session.GetDataSocket());
    });
    t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
    EXPECT_EQ(t.server.next(), "RETR /pub/f.bin");
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->lastError(), "Error while receiving the file: connection reset by the server");
    EXPECT_TRUE(log.acted());
    EXPECT_FALSE(t.sandboxTree().contains("local/pub/f.bin"));
}

TEST(FtpEndings, APassiveConnectionResetBeforeItConnectedEndsTheTransferOnce)
{
    // The server takes the data connection and resets it before the client
    // has seen its connect complete; it takes no second connection.
    struct Case {
        const char* name;
        bool secure;
        bool listing;
    };
    const Case cases[] = {{"a listing", false, true}, {"a download over TLS", true, false}};
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.errorString().toStdString();
    TestCaTrust ca(certificates);
    ca.trust();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(c.secure ? logOnSecurely(t, certificates) : t.logOn());
        t.startOverOld(c.listing);
        ASSERT_EQ(t.server.next(), "PASV");
        // The first line the client logs once it has begun its connect: the
        // listing's local NOOP, the download's TYPE.
        const QString logged = c.listing ? "200 NOOP command successful." : "TYPE I";
        const QByteArray command = c.listing ? "PWD" : "TYPE I";
        bool reset = false;
        ActingLog log(logged, [&] { reset = t.server.resetDataAtOnce(); }, true);
        t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
        ASSERT_EQ(t.server.next(), command);
        ASSERT_TRUE(log.acted());
        ASSERT_TRUE(reset);
        t.server.say(c.listing ? "257 \"/pub\" is the current directory." : "200 Type set to I.");
        EXPECT_EQ(t.outcome(1, 5000), QString(c.listing ? "Error while receiving the directory list: "
                                                         : "Error while receiving the file: ")
                                          + "connection reset by the server");
        EXPECT_FALSE(t.server.acceptData(300)) << "a second connection to the passive port";
        EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
        t.goesOn();
    }
}

namespace {

// Connects from the address `from` to the client's active data port and
// resets the connection at once, before the client's event loop has run: the
// client's listener finds it reset.
bool connectAndReset(const QByteArray& portArgument, const char* from)
{
    const QList<QByteArray> n = portArgument.split(',');
    if (n.size() != 6)
        return false;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(quint16(n[4].toInt() * 256 + n[5].toInt()));
    const QByteArray host = n[0] + '.' + n[1] + '.' + n[2] + '.' + n[3];
    if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 || ::inet_pton(AF_INET, host.constData(), &peer.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const linger hard {1, 0};
    const bool done = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0
                      && ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0
                      && ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

} // namespace

TEST(FtpEndings, AnActiveConnectionResetBeforeItsAcceptEndsTheTransferAtOnce)
{
    struct Case {
        const char* name;
        const char* from;   // where the reset connection comes from
        QByteArray reply;   // the server's reply after it; none: the server then connects as it should
        QString ending;
    };
    const QList<Case> cases = {
        {"the server's, then 226", "127.0.0.1", "226 Transfer complete.",
         "Error while receiving the file: connection reset by the server"},
        {"the server's, then 426", "127.0.0.1", "426 Connection closed; transfer aborted.",
         "Error while receiving the file: connection reset by the server (server reply: 426 Connection closed; "
         "transfer aborted.)"},
        {"another host's", "127.0.0.2", {}, "File Transfer Complete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        const QByteArray port = t.toActiveTypeOverOld();
        ASSERT_FALSE(port.isEmpty());
        t.server.say("200 Type set to I.");
        ASSERT_EQ(t.server.next(), "RETR f.bin");
        t.server.say("150 Opening BINARY mode data connection.");
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(connectAndReset(port, c.from));
        if (c.reply.isEmpty()) {
            // Dropped without a word: the server's own connection brings the file.
            ASSERT_TRUE(t.server.connectData(port));
            t.server.sendData("active bytes");
            t.server.closeData();
            t.server.say("226 Transfer complete.");
            EXPECT_EQ(t.outcome(1), c.ending);
            EXPECT_EQ(readFile(t.local.filePath("f.bin")), "active bytes");
        } else {
            EXPECT_TRUE(t.channelDropped(5000)) << "the reset ends the transfer at once";
            t.server.say(c.reply);
            EXPECT_EQ(t.outcome(1), c.ending);
            EXPECT_LT(clock.elapsed(), 10000) << "well before the 20 s time-out";
            EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
        }
        EXPECT_EQ(t.localFiles(), QStringList{"f.bin"});
        t.goesOn();
    }
}

namespace {

// A passive data end that takes what the client sends and never closes its
// side, as a server that forgets its data connections would.
class SilentDataEnd {
public:
    SilentDataEnd()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 8);
        socklen_t size = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~SilentDataEnd()
    {
        for (int fd : kept_)
            ::close(fd);
        ::close(listen_);
    }
    QByteArray portArgument() const
    {
        return "127,0,0,1," + QByteArray::number(port_ / 256) + ',' + QByteArray::number(port_ % 256);
    }
    // Accepts the next connection and reads it to the client's end.
    bool takeUpload(int timeoutMs = 5000)
    {
        int fd = -1;
        if (!waitUntil([&] { return (fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; },
                       timeoutMs))
            return false;
        kept_.push_back(fd);
        return waitUntil([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            }
            return n == 0;
        }, timeoutMs);
    }
    int kept() const { return int(kept_.size()); }

private:
    int listen_ = -1;
    quint16 port_ = 0;
    std::vector<int> kept_;
};

int openSockets()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:"));
    return n;
}

} // namespace

TEST(FtpEndings, UploadsToAServerThatNeverClosesHoldFewDescriptors)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    SilentDataEnd data;
    writeFile(t.local.filePath("u.bin"), QByteArray(10000, 'u'));
    const int before = openSockets();
    constexpr int kUploads = 12;
    for (int i = 0; i < kUploads; ++i) {
        SCOPED_TRACE(i);
        const int endings = t.status()->endings();
        t.session.AddFileName("u.bin");
        t.session.PutSingleFile();
        ASSERT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set to I.");
        ASSERT_EQ(t.server.next(), "PASV");
        t.server.say("227 Entering Passive Mode (" + data.portArgument() + ").");
        ASSERT_EQ(t.server.next(), "STOR u.bin");
        t.server.say("150 Ok to send data.");
        ASSERT_TRUE(data.takeUpload());
        t.server.say("226 Transfer complete.");
        ASSERT_EQ(t.outcome(endings), "File Transfer Complete.");
    }
    waitUntil([] { return false; }, 100);
    // The server's ends stay open; the client waits for few of them.
    EXPECT_LE(openSockets() - before - data.kept(), 5);
}
