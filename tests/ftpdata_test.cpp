// Data connections and secure logons against a server played by the test:
// the faults a real server does not produce.

#include "support/ScriptedLogon.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using Transfer = ScriptedTransfer;

} // namespace

// The reply on the control connection and the end of the data connection arrive independently. A
// download is complete only when both have come, otherwise the file could be cut short.
TEST(FtpData, A226BeforeAnyDataWaitsForTheChannel)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    writeFile(t.local.filePath("f.bin"), "old");
    ASSERT_TRUE(t.toRetr("f.bin"));
    // Counted after the logon, which has an ending of its own, so that a later rise can come only
    // from this transfer.
    const int before = t.status()->endings();
    t.server.say("150 Opening data connection.");
    t.server.say("226 Transfer complete.");
    // The silence also gives the client 200 ms in which a premature ending would show up before
    // the count is compared.
    EXPECT_TRUE(t.server.silentFor(200));
    EXPECT_EQ(t.status()->endings(), before) << "not complete while the channel is open";
    // The download must not touch the existing file until the transfer is complete.
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
    t.server.sendData("the payload");
    t.server.closeData();
    ASSERT_TRUE(waitForEnding(t.status(), before));
    EXPECT_EQ(t.status()->successes.last(), "File Transfer Complete.");
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "the payload");
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"});
}

// A broken transfer may not cost the user the file that was there before: the 5000 bytes received
// are discarded, not put in its place.
TEST(FtpData, ADroppedDataConnectionKeepsTheOldFile)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    writeFile(t.local.filePath("f.bin"), "old");
    ASSERT_TRUE(t.toRetr("f.bin"));
    const int before = t.status()->endings();
    t.server.say("150 Opening data connection.");
    t.server.sendData(QByteArray(5000, 'p'));
    // An abrupt drop, unlike closeData, must not be read as the normal end of the file.
    t.server.dropData();
    t.server.say("426 Connection closed; transfer aborted.");
    ASSERT_TRUE(waitForEnding(t.status(), before));
    // Whichever the client takes first, the reset or the reply, the server's reason is shown.
    EXPECT_TRUE(t.status()->errors.last().contains("426 Connection closed; transfer aborted."))
        << t.status()->errors.last().toStdString();
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "old");
    EXPECT_EQ(t.localFiles(), QStringList{"f.bin"}) << "no temporary file is left";
}

// The 226 alone does not finish the download, so a server that leaves the channel open would hang
// the client without a time limit.
TEST(FtpData, ADataConnectionThatNeverClosesEndsTheOperation)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.SetTimeoutSeconds(2);
    ASSERT_TRUE(t.toRetr("f.bin"));
    const int before = t.status()->endings();
    t.server.say("150 Opening data connection.");
    t.server.sendData("some bytes");
    QElapsedTimer clock;
    clock.start();
    t.server.say("226 Transfer complete.");
    ASSERT_TRUE(waitForEnding(t.status(), before, 15000));
    // The clock starts just before the 226 goes out, so the wait cannot measure much less than the
    // 2 seconds set above; 50 ms allow for timer slack. The upper limit lies below the 15 seconds
    // of waitForEnding, which shows that the client's own limit ended it.
    EXPECT_GE(clock.elapsed(), 2000 - 50);  // measured from our side of the 226
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(t.status()->errors.last(), "Error: The data connection did not close.");
    EXPECT_TRUE(t.localFiles().isEmpty());
    // The server side has not closed, so the client has to give up the channel itself.
    EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000));
}

// The address inside a 227 reply is ignored and only its port is used. Otherwise a server could
// direct the client to connect to some other host.
TEST(FtpData, ThePassiveConnectionGoesToTheControlPeerOnly)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.AddFileName("f.bin");
    t.session.GetSingleFile();
    EXPECT_EQ(t.server.next(), "PASV");
    const QByteArray numbers = t.server.listenPassive();
    const QList<QByteArray> n = numbers.split(',');
    // The last two numbers are the high and low byte of the port: 4,1 means 4 * 256 + 1 = 1025.
    const quint16 port = quint16(n[4].toInt() * 256 + n[5].toInt());
    QTcpServer trap;
    if (!trap.listen(QHostAddress("127.0.0.2"), port))
        GTEST_SKIP() << "no trap listener on 127.0.0.2";
    t.server.say("227 Entering Passive Mode (127,0,0,2," + n[4] + "," + n[5] + ").");
    EXPECT_TRUE(t.server.acceptData());
    EXPECT_EQ(t.server.next(), "TYPE I");
    t.server.say("200 Type set to I.");
    EXPECT_EQ(t.server.next(), "RETR f.bin");
    // Looked at after the command exchange, so a stray connection has had time to arrive.
    EXPECT_FALSE(trap.hasPendingConnections());
}

TEST(FtpData, AMalformed227EndsTheOperation)
{
    // In order: a number beyond one byte, port 0, too few numbers, no numbers, and an address part
    // beyond 255.
    const QList<QByteArray> replies = {
        "227 Entering Passive Mode (127,0,0,1,300,5).",
        "227 Entering Passive Mode (127,0,0,1,0,0).",
        "227 Entering Passive Mode (1,2,3).",
        "227 Entering Passive Mode.",
        "227 Entering Passive Mode (999,0,0,1,4,1).",
    };
    ProductionLogon f;
    // One logon serves all the replies, so the loop also shows that a bad 227 ends the operation
    // but leaves the session usable.
    ASSERT_TRUE(f.logOn());
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.constData());
        const int before = f.status()->endings();
        f.session.AddFileName("f.bin");
        f.session.SetLocalDirectoryPathName(QDir::tempPath());
        f.session.GetSingleFile();
        EXPECT_EQ(f.server.next(), "PASV");
        f.server.say(reply);
        ASSERT_TRUE(waitForEnding(f.status(), before));
        // The user sees the server's line unchanged behind "Error: ".
        EXPECT_EQ(f.status()->errors.last(), "Error: " + QString::fromLatin1(reply));
        // Without a data channel neither TYPE nor RETR may follow.
        EXPECT_TRUE(f.server.silentFor(50));
    }
}

// The client has to be listening before it sends PORT, because the server may connect as soon as
// it has read the command.
TEST(FtpData, ActiveModeListensFirstTakesTheNextFreePortAndOnlyThePeer)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.PassiveMode = false;
    // The first port of a two-port range is taken by someone else.
    const qint64 first = t.active.first;
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress("127.0.0.1"), quint16(first)));
    t.session.SetDataPortRange(first, first + 1);
    t.session.AddFileName("f.bin");
    t.session.GetSingleFile();
    const QByteArray port = t.server.next();
    // With the first port occupied, the command must name the second one, the port really being
    // listened on.
    EXPECT_EQ(port, "PORT " + FTPSessionClass::PortArgument("127.0.0.1", first + 1).toLatin1());
    // A connection from another host is refused.
    QTcpSocket intruder;
    ASSERT_TRUE(intruder.bind(QHostAddress("127.0.0.2")));
    intruder.connectToHost(QHostAddress("127.0.0.1"), quint16(first + 1));
    // A socket that is bound and then connecting is in other states, so UnconnectedState here
    // means that the attempt has ended.
    EXPECT_TRUE(waitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 3000));
    t.server.say("200 PORT command successful.");
    EXPECT_EQ(t.server.next(), "TYPE I");
    t.server.say("200 Type set to I.");
    EXPECT_EQ(t.server.next(), "RETR f.bin");
    // Refusing the intruder must not use up the listener: the real server still gets through
    // afterwards. mid(5) cuts off "PORT " and leaves the six numbers.
    ASSERT_TRUE(t.server.connectData(port.mid(5)));
    t.server.say("150 Opening data connection.");
    t.server.sendData("active bytes");
    t.server.closeData();
    t.server.say("226 Transfer complete.");
    ASSERT_TRUE(waitForEnding(t.status(), 1));
    EXPECT_EQ(t.status()->successes.last(), "File Transfer Complete.");
    EXPECT_EQ(readFile(t.local.filePath("f.bin")), "active bytes");
}

TEST(FtpData, ActiveModeWithoutAFreePortSendsNoPort)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.PassiveMode = false;
    QTcpServer a, b;
    const qint64 first = t.active.first + 10;
    ASSERT_TRUE(a.listen(QHostAddress("127.0.0.1"), quint16(first)));
    ASSERT_TRUE(b.listen(QHostAddress("127.0.0.1"), quint16(first + 1)));
    // Both ports of the range are occupied, so the search runs to its end without a result.
    t.session.SetDataPortRange(first, first + 1);
    t.session.AddFileName("f.bin");
    t.session.GetSingleFile();
    ASSERT_TRUE(waitForEnding(t.status(), 1));
    EXPECT_EQ(t.status()->errors.last(), "Error: Unable to listen for the data connection.");
    // A PORT command would invite the server to connect to a port that belongs to someone else.
    EXPECT_TRUE(t.server.silentFor(100));
}

// The server may still refuse the STOR, so file bytes have to wait for the 150 even though the
// data channel is already open.
TEST(FtpData, AnUploadSendsNothingBeforeTheServerTakesIt)
{
    // The empty upload matters because the only thing the client can do too early there is to
    // close the channel.
    for (const QByteArray& content : {QByteArray(10000, 'u'), QByteArray()}) {
        SCOPED_TRACE(content.size());
        Transfer t;
        ASSERT_TRUE(t.logOn());
        writeFile(t.local.filePath("up.bin"), content);
        t.session.AddFileName("up.bin");
        t.session.PutSingleFile();
        ASSERT_TRUE(t.toUploadChannel());
        EXPECT_EQ(t.server.next(), "STOR up.bin");
        EXPECT_TRUE(t.server.silentFor(300));
        EXPECT_FALSE(t.server.dataClosedByClient());
        t.server.say("150 Ok to send data.");
        // In stream mode the client's close marks the end of the file, so an empty file is a
        // channel closed without a byte.
        EXPECT_EQ(t.server.receiveDataUntilClosed(), content);
        t.server.say("226 Transfer complete.");
        ASSERT_TRUE(waitForEnding(t.status(), 1));
        EXPECT_EQ(t.status()->successes.last(), "File Transfer Complete.");
    }
}

// Whatever the file's size and the chunk's, the server gets the file whole
// and in order.
TEST(FtpData, AnUploadSendsItsFileWholeInAnyChunkSize)
{
    struct Row {
        const char* name;
        qint64 size;
        qint64 chunk;  // SendBufferSize
    };
    // The sizes lie around 64 KB, where a boundary mistake would lose or repeat bytes. With chunks
    // of 2048, 65536 bytes are exactly 32 chunks and 65537 leave one byte over. Chunks of 3000
    // cross the boundary: 21 of them reach 63000, and the next one runs past 65536.
    const Row rows[] = {
        {"one byte", 1, 2048},
        {"64 KB less one", 65535, 2048},
        {"64 KB", 65536, 2048},
        {"64 KB and one", 65537, 2048},
        {"chunks that do not divide 64 KB", 3 * 65536 + 1, 3000},
        {"chunks larger than 64 KB", 300000, 100000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Transfer t;
        t.session.SendBufferSize = r.chunk;
        ASSERT_TRUE(t.logOn());
        QByteArray content(r.size, Qt::Uninitialized);
        // Seeded with the size, so a failing row fails again with the same bytes. Varied content
        // reveals swapped or repeated chunks, which a constant fill would hide.
        QRandomGenerator bytes(quint32(r.size));
        for (char& c : content)
            c = char(bytes.bounded(256));
        writeFile(t.local.filePath("up.bin"), content);
        ASSERT_TRUE(t.toUploadData("up.bin"));
        const QByteArray received = t.server.receiveDataUntilClosed();
        EXPECT_EQ(received.size(), content.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
        EXPECT_TRUE(received == content) << "the bytes differ from the file's";
        t.server.say("226 Transfer complete.");
        ASSERT_TRUE(waitForEnding(t.status(), 1));
        EXPECT_EQ(t.status()->successes.last(), "File Transfer Complete.") << t.status()->lastError().toStdString();
    }
}

// A listing is kept in memory, so it needs an upper bound, and its lines may be split anywhere
// between two reads.
TEST(FtpData, ListingsAreCollectedWholeAndBounded)
{
    ScriptedLogon f;
    ASSERT_TRUE(f.logOn());
    // Lists what the chunks hold; true once the listing has ended.
    auto list = [&](const QList<QByteArray>& chunks) {
        const int before = f.status()->endings();
        f.session.UseNameList = true;
        f.session.GetDirList();
        // A listing sends TYPE before PASV, the reverse of a download; the script has to follow
        // that order.
        EXPECT_EQ(f.server.next(), "TYPE I");
        f.server.say("200 Type set to I.");
        EXPECT_EQ(f.server.next(), "PASV");
        f.server.say("227 Entering Passive Mode (" + f.server.listenPassive() + ").");
        EXPECT_TRUE(f.server.acceptData());
        EXPECT_EQ(f.server.next(), "NLST");
        f.server.say("150 Here comes the listing.");
        for (const QByteArray& c : chunks) {
            f.server.sendData(c);
            // The condition is never true, so this is a plain pause of 10 ms that lets the chunks
            // arrive as separate reads.
            waitUntil([] { return false; }, 10);
        }
        f.server.closeData();
        f.server.say("226 Directory send OK.");
        // 64 MB through a sanitized build takes seconds when the machine is idle and many
        // times that when it is loaded: the wait ends only when the listing stops moving.
        const bool ended = waitWhileMoving([&] { return f.status()->endings() > before; },
                                           [&] { return f.status()->bytes; });
        EXPECT_TRUE(ended) << "the listing stopped after " << f.status()->bytes << " bytes without an ending";
        return ended;
    };
    // The name "b.hex" is cut in two by the chunks and must come out joined.
    ASSERT_TRUE(list({"a.hex\r\n", "b.h", "ex\r\nzarnofwnotes.rtf\r\n"}));
    EXPECT_EQ(f.status()->lastSuccess(), "The file list has been transferred.");
    EXPECT_EQ(f.session.DirectoryFileList, "a.hex\r\nb.hex\r\nzarnofwnotes.rtf\r\n");

    // Neither half reaches the limit alone. Together they exceed an even MaxListing by one byte,
    // so the check has to count the sum and not the single read.
    ASSERT_TRUE(list({QByteArray(FTPSessionClass::MaxListing / 2, 'n'), QByteArray(FTPSessionClass::MaxListing / 2 + 1, 'n')}));
    EXPECT_EQ(f.status()->lastError(), "Error: Directory listing too large.");
}

TEST(FtpData, AChannelLeftOpenIsClosedWhenTheOperationEnds)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    ASSERT_TRUE(t.toRetr("missing.bin"));
    t.server.say("550 No such file.");
    ASSERT_TRUE(waitForEnding(t.status(), 1));
    // The server's reply is shown with a newline behind it, which the comparison has to include.
    EXPECT_EQ(t.status()->errors.last(), "Error: 550 No such file.\n");
    // The refused RETR leaves a data channel that the server keeps open, so the client must close
    // it when the operation ends.
    EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000));
    EXPECT_TRUE(t.localFiles().isEmpty());
}

namespace {

// A logon over TLS that stops at the points where a test wants to misbehave. ca is built from
// certificates, so it has to be declared after it.
struct SecureLogon : ScriptedLogon {
    TestCertificates certificates;
    TestCaTrust ca{certificates};
    SecureLogon()
    {
        session.FTPS = true;
        // Short, so that tests with a stalled handshake end quickly; a test that must not run into
        // it sets a longer one.
        session.SetTimeoutSeconds(2);
    }
    void trust() { ca.trust(); }
    // Takes the logon up to the client's AUTH TLS and leaves the answer to the test. False means
    // that no client came or that it sent something else first.
    bool toAuth()
    {
        session.Logon();
        if (!server.waitForClient())
            return false;
        server.say("220 Ready.");
        return server.next() == "AUTH TLS";
    }
};

} // namespace

// When PROT P is refused, the logon must fail instead of going on with files and listings in clear
// text.
TEST(FtpData, TheSecureLogonRefusesAnUnprotectedDataChannel)
{
    SecureLogon f;
    ASSERT_TRUE(f.certificates.make()) << f.certificates.errorString().toStdString();
    f.trust();
    ASSERT_TRUE(f.toAuth());
    f.server.say("234 Proceed with negotiation.");
    f.server.startTls(f.certificates.certFile(), f.certificates.keyFile());
    EXPECT_EQ(f.server.next(), "PBSZ 0");
    f.server.say("200 PBSZ=0");
    EXPECT_EQ(f.server.next(), "PROT P");
    f.server.say("534 Protection level refused.");
    // Counted from 0 because the logon itself is under test and has not ended yet.
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    EXPECT_EQ(f.status()->errors, QStringList{"Error: The server refused to protect the data connection."});
    EXPECT_TRUE(f.server.silentFor(100));
}

// Text received before the handshake is not protected, so nothing that came along with the 234 may
// count as a reply on the secure connection.
TEST(FtpData, TheHandshakeIsBoundedAndClearTextAfter234IsDropped)
{
    SecureLogon f;
    ASSERT_TRUE(f.toAuth());
    QElapsedTimer clock;
    clock.start();
    // A line injected behind the 234, then silence instead of a handshake.
    f.server.raw("234 Proceed with negotiation.\r\n230 Injected logon.\r\n");
    ASSERT_TRUE(waitForEnding(f.status(), 0, 15000));
    EXPECT_GE(clock.elapsed(), 2000 - 50);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(f.status()->errors, QStringList{"Error: The secure connection timed out. Ending session."});
    EXPECT_FALSE(f.status()->responses.contains("230 Injected logon."));
}

// The lines the server receives within ms that read as an FTP command (a verb
// of three or four ASCII letters, alone or before a blank). The client's TLS
// hello is binary and may hold a line end anywhere: its pieces are no commands.
QList<QByteArray> commandsWithin(ScriptedFtpServer& server, int ms)
{
    // Anchored at the start and ended by a blank or the line's end, so "PBSZ 0" and "ABOR" match
    // while "HELLO" does not.
    static const QRegularExpression verb(QStringLiteral("^[A-Za-z]{3,4}( |$)"));
    QList<QByteArray> commands;
    QElapsedTimer clock;
    clock.start();
    for (QByteArray line; (line = server.next(int(std::max<qint64>(1, ms - clock.elapsed())))) != "<none>";) {
        if (verb.match(QString::fromLatin1(line)).hasMatch())
            commands << line;
    }
    return commands;
}

TEST(FtpData, AnAbortDuringTheHandshakeEndsTheLogonCleanly)
{
    SecureLogon f;
    // Far longer than the 5 seconds waited below, so the ending seen there comes from the abort
    // and not from a time-out.
    f.session.SetTimeoutSeconds(20);
    ASSERT_TRUE(f.toAuth());
    f.server.say("234 Proceed with negotiation.");
    // The client's hello waits unanswered.
    EXPECT_EQ(commandsWithin(f.server, 200), QList<QByteArray>{});
    f.session.AbortTransfer();
    ASSERT_TRUE(waitForEnding(f.status(), 0, 5000));
    // An abort the user asked for is reported among the successes, not as a failed handshake.
    EXPECT_EQ(f.status()->successes, QStringList{"Transfer Aborted"}) << f.status()->errors.join(" | ").toStdString();
    EXPECT_FALSE(f.session.IsOperationRunning());
    EXPECT_FALSE(f.session.HasCommandSocket());
    EXPECT_TRUE(waitUntil([&] { return f.server.clientClosed(); }, 3000));
    // Nothing is said on the connection, before or after: no ABOR, no PBSZ.
    EXPECT_EQ(commandsWithin(f.server, 200), QList<QByteArray>{});
    // Checked last, after the connection has closed, so that a second ending reported for the
    // closing would be noticed.
    EXPECT_EQ(f.status()->endings(), 1);
}

TEST(FtpData, ACertificateForAnotherNameIsRefused)
{
    SecureLogon f;
    ASSERT_TRUE(f.certificates.make()) << f.certificates.errorString().toStdString();
    f.trust();
    // The authority is trusted and the address still leads to this machine, which leaves the name
    // as the only mismatch. It has to be set before toAuth, which starts the logon.
    f.session.ServerAddress = "localhost";  // the certificate names 127.0.0.1 only
    ASSERT_TRUE(f.toAuth());
    f.server.say("234 Proceed with negotiation.");
    f.server.startTls(f.certificates.certFile(), f.certificates.keyFile());
    ASSERT_TRUE(waitForEnding(f.status(), 0));
    // Asserted before errors[0] is read, since an empty list would make that access invalid.
    ASSERT_EQ(f.status()->errors.size(), 1);
    EXPECT_TRUE(f.status()->errors[0].startsWith("Error: The server's certificate could not be verified. "))
        << f.status()->errors[0].toStdString();
    // No PBSZ and no user name may follow on a connection whose server was not verified.
    EXPECT_EQ(f.server.next(500), "<none>");
}

// A restart adds to the existing file itself, so a failure has to shorten it to its former length
// instead of deleting a temporary file.
TEST(FtpData, ARestartedDownloadAppendsAndIsCutBackWhenItFails)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        Transfer t;
        ASSERT_TRUE(t.logOn());
        writeFile(t.local.filePath("part.bin"), QByteArray(1000, 'a'));
        t.session.AddFileName("part.bin");
        t.session.RestartGetSingleFile();
        EXPECT_EQ(t.server.next(), "PASV");
        t.server.say("227 Entering Passive Mode (" + t.server.listenPassive() + ").");
        ASSERT_TRUE(t.server.acceptData());
        EXPECT_EQ(t.server.next(), "TYPE I");
        t.server.say("200 Type set to I.");
        // The offset is the size of the local file, 1000 bytes, so the server sends only what is
        // missing.
        EXPECT_EQ(t.server.next(), "REST 1000");
        t.server.say("350 Restarting at 1000.");
        EXPECT_EQ(t.server.next(), "RETR part.bin");
        EXPECT_EQ(t.session.RestartByteCount, 1000);
        t.server.say("150 Opening data connection.");
        t.server.sendData(QByteArray(500, 'b'));
        if (fails) {
            t.server.dropData();
            t.server.say("426 Connection closed; transfer aborted.");
        } else {
            t.server.closeData();
            t.server.say("226 Transfer complete.");
        }
        ASSERT_TRUE(waitForEnding(t.status(), 1));
        // Success gives 1000 + 500 = 1500 bytes. After a failure the 500 new ones are gone and the
        // first 1000 are untouched.
        EXPECT_EQ(readFile(t.local.filePath("part.bin")),
                  fails ? QByteArray(1000, 'a') : QByteArray(1000, 'a') + QByteArray(500, 'b'));
        // Holds in both cases: the file stays, and nothing is left beside it.
        EXPECT_EQ(t.localFiles(), QStringList{"part.bin"});
    }
}

namespace {

// An upload whose local file is gone, or is a folder, when its STOR would go out.
struct UploadCase {
    const char* title;
    std::function<void(Transfer&)> start;   // names the file up.bin (a tree upload: in folder "top")
    bool restart;
    bool tree;
    bool folderInstead;                      // a folder stands where the file was
    const char* outcome;
};

} // namespace

// STOR usually empties or creates the file on the server. Sending it before the local file is
// known to be readable could destroy the server's copy for nothing.
TEST(FtpData, AnUploadWhoseFileCannotBeReadSendsNoStor)
{
    const UploadCase cases[] = {
        {"missing", [](Transfer& t) { t.session.AddFileName("up.bin"); t.session.PutSingleFile(); }, false, false,
         false, "Cannot Find File: up.bin"},
        {"folder", [](Transfer& t) { t.session.AddFileName("up.bin"); t.session.PutSingleFile(); }, false, false,
         true, "Cannot open file: up.bin"},
        {"restart, missing", [](Transfer& t) { t.session.AddFileName("up.bin"); t.session.RestartPutSingleFile(); },
         true, false, false, "Cannot Find File: up.bin"},
        {"restart, folder", [](Transfer& t) { t.session.AddFileName("up.bin"); t.session.RestartPutSingleFile(); },
         true, false, true, "Cannot open file: up.bin"},
        {"tree, missing",
         [](Transfer& t) {
             // The tree upload finds the file by looking in the folder, so up.bin has to be there
             // when PutDir starts.
             t.session.SetLocalDirectoryPathName(t.local.filePath("top"));
             t.session.PutDir();
         },
         false, true, false, "Cannot Find File: up.bin"},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.title);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        const QString file = c.tree ? t.local.filePath("top/up.bin") : t.local.filePath("up.bin");
        writeFile(file, "local bytes");
        // Started while the file still exists, so the failure has to be caught later, when the
        // transfer is about to begin.
        c.start(t);
        // The file goes while the data connection is being made.
        ASSERT_TRUE(t.toUploadChannel([&] {
            // The file has to go first, because a folder cannot be created under a name that is
            // taken.
            QFile::remove(file);
            if (c.folderInstead)
                QDir().mkpath(file);
        }));
        ASSERT_TRUE(waitForEnding(t.status(), 1));
        EXPECT_EQ(t.status()->errors.last(), c.outcome);
        // Neither STOR nor anything a restart would ask first reached the server.
        EXPECT_TRUE(t.server.silentFor(200));
        // The data channel was already made for an upload that will not happen, so it must be
        // closed again.
        EXPECT_TRUE(waitUntil([&] { return t.server.dataClosedByClient(); }, 3000));
    }
}

TEST(FtpData, ARestartedUploadEndsWhenTheServerCopyIsLarger)
{
    // The local file has 1000 bytes. A server copy of 1001 cannot be its beginning and ends the
    // operation; 1000 leaves nothing to send but still runs to the end; 400 leaves 600 bytes.
    struct Case {
        qint64 serverSize;
        const char* outcome;
    } cases[] = {
        {1001, "Error: The server's copy of up.bin is larger than the local file."},
        {1000, "File Transfer Complete."},
        {400, "File Transfer Complete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverSize);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        // The change from 'a' to 'b' at 600 makes a wrong offset visible: from 400 on, the server
        // must get 200 of the one and 400 of the other.
        const QByteArray content = QByteArray(600, 'a') + QByteArray(400, 'b');
        writeFile(t.local.filePath("up.bin"), content);
        t.session.AddFileName("up.bin");
        t.session.RestartPutSingleFile();
        ASSERT_TRUE(t.toUploadChannel());
        EXPECT_EQ(t.server.next(), "SIZE up.bin");
        t.server.say("213 " + QByteArray::number(c.serverSize));
        if (c.serverSize > content.size()) {
            ASSERT_TRUE(waitForEnding(t.status(), 1));
            EXPECT_TRUE(t.server.silentFor(200)) << "no REST, no STOR";
        } else {
            EXPECT_EQ(t.server.next(), "REST " + QByteArray::number(c.serverSize));
            t.server.say("350 Restarting.");
            EXPECT_EQ(t.server.next(), "STOR up.bin");
            t.server.say("150 Ok to send data.");
            // For a copy of 1000 bytes this is empty, so the client opens the upload and closes it
            // without data.
            EXPECT_EQ(t.server.receiveDataUntilClosed(), content.mid(c.serverSize));
            t.server.say("226 Transfer complete.");
            ASSERT_TRUE(waitForEnding(t.status(), 1));
        }
        // An error takes precedence, so a row that expects success also fails when an error was
        // reported before it.
        EXPECT_EQ(t.status()->errors.isEmpty() ? t.status()->successes.last() : t.status()->errors.last(), c.outcome);
    }
}

// After a time-out the server may still answer the old command. Were the connection kept, that
// answer would be matched with the next command, and later replies would be off by one.
TEST(FtpData, ATimeOutClosesTheControlConnectionSoNoLateReplyIsTakenForAnother)
{
    Transfer t;
    ASSERT_TRUE(t.logOn());
    t.session.SetTimeoutSeconds(2);
    ASSERT_TRUE(t.toRetr("f.bin"));
    t.server.say("150 Opening data connection.");
    ASSERT_TRUE(waitForEnding(t.status(), 1, 10000));
    EXPECT_EQ(t.status()->errors.last(), "Error: The connection timed out. Ending session.");
    EXPECT_TRUE(waitUntil([&] { return t.server.clientClosed(); }, 3000));
    EXPECT_FALSE(t.session.HasCommandSocket());
    // The server's late reply has nowhere to go; the next operation reports
    // the lost connection instead of taking it as its own.
    t.server.say("226 Transfer complete.");
    t.session.AddFileName("g.bin");
    t.session.GetSingleFile();
    // The third ending: the logon was the first and the time-out the second.
    ASSERT_TRUE(waitForEnding(t.status(), 2));
    EXPECT_EQ(t.status()->errors.last(), "Data Socket is no longer active.");
    // The failed start must not leave the session marked as busy, which could block later
    // operations.
    EXPECT_FALSE(t.session.IsOperationRunning());
}

TEST(FtpData, ADownloadIntoAGivenFileLandsThereWhereverItLies)
{
    for (const bool folderExists : {true, false}) {
        SCOPED_TRACE(folderExists);
        Transfer t;
        ASSERT_TRUE(t.logOn());
        QTemporaryDir elsewhere;
        // The folder "gone" is not created, so the second round has a target that cannot be
        // written.
        const QString target = elsewhere.filePath(folderExists ? "given.bin" : "gone/given.bin");
        ASSERT_TRUE(t.toRetr("f.bin"));
        // The target is changed after RETR has gone out, so the new place must take effect in the
        // middle of an operation.
        t.session.GetDataSocket()->SetFileFolderItem(QFileInfo(target));
        EXPECT_EQ(t.session.GetDataSocket()->GetFileName(), "given.bin");
        if (!folderExists) {
            // RETR has gone out: the ending waits for its reply.
            EXPECT_TRUE(t.server.silentFor(100));
            t.server.say("426 Transfer aborted.");
            ASSERT_TRUE(waitForEnding(t.status(), 1));
            // The local cause comes first, with the server's reply added in brackets, so neither
            // hides the other.
            EXPECT_EQ(t.status()->errors.last(), "Error writing local file: given.bin (server reply: 426 Transfer aborted.)");
            EXPECT_FALSE(QFileInfo::exists(target));
            EXPECT_TRUE(t.localFiles().isEmpty());
            continue;
        }
        // Until the transfer is complete only a temporary file stands beside the target.
        EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(".given.bin.part")));
        EXPECT_FALSE(QFileInfo::exists(target));
        t.server.say("150 Opening data connection.");
        t.server.sendData("given bytes");
        t.server.closeData();
        t.server.say("226 Transfer complete.");
        ASSERT_TRUE(waitForEnding(t.status(), 1));
        EXPECT_EQ(t.status()->successes.last(), "File Transfer Complete.");
        EXPECT_EQ(readFile(target), "given bytes");
        // The temporary name begins with a dot, which makes it hidden on Unix; without
        // QDir::Hidden a leftover would go unnoticed.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"given.bin"});
        EXPECT_TRUE(t.localFiles().isEmpty()) << "nothing in the session's local folder";
    }
}
