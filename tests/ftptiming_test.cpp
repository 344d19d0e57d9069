// The FTP data path under one CPU: the whole test process and the servers it
// starts share a single CPU, so that a socket signal's handler, the log's
// nested pumps and the next step run in the orders a loaded machine gives
// them. Downloads from a server that sends its final reply before the data
// and from vsftpd, repeated and judged by the files they leave; an abort of a
// rate-limited download; rate-limited uploads, in the clear and over TLS, that
// outlast the time-out.

#include "support/CpuPinning.h"
#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/QtPrinters.h"
#include "support/ScriptedTree.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr int kRuns = 20;
// The abort meets a download at 500 KB/s. Uploads go at 4 MB/s: on loopback
// the kernel holds about 3 MB of an upload that the server has not read yet,
// and no write of the client's marks their draining, so that must take well
// under the time-out.
constexpr int kAbortRate = 500 * 1024, kUploadRate = 4 * 1024 * 1024;
constexpr int kUploadTimeoutSeconds = 3;

const QString kFileDone = QStringLiteral("File Transfer Complete."),
              kTreeDone = QStringLiteral("Directory Transfer Complete."),
              kLoggedOn = QStringLiteral("Connected to Brontel server."),
              kListed = QStringLiteral("The file list has been transferred.");

// The whole process, and every server started after it, on one CPU.
CpuPinning* pinning = nullptr;

class OneCpu : public ::testing::Environment {
public:
    void SetUp() override
    {
        pinning = new CpuPinning;
        std::cout << "ftptiming_test: "
                  << (pinning->isPinned() ? "pinned to CPU " + std::to_string(pinning->cpu())
                                          : "not pinned: " + pinning->errorString().toStdString())
                  << '\n';
    }
    void TearDown() override
    {
        delete pinning;
        pinning = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const oneCpu = ::testing::AddGlobalTestEnvironment(new OneCpu);

QByteArray randomBytes(qsizetype size)
{
    std::vector<quint32> words(size_t(size + 3) / 4);
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(size, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), size_t(size));
    return bytes;
}

// A tree below "tree/": a few files at its top and `folders` folders, every
// third one inside the one before, with `perFolder` files each. Every file
// starts with its own path, and its size varies (now and then over 64 KB, so
// that its data takes more than one read). Relative path -> content.
QMap<QString, QByteArray> makeTree(int folders, int perFolder)
{
    QMap<QString, QByteArray> tree;
    int n = 0;
    auto add = [&](const QString& path) {
        const qsizetype size = n % 25 == 0 ? 70 * 1024 + n : 100 + (n * 977) % 6000;
        tree.insert(path, (path + u'\n').toUtf8() + randomBytes(size));
        ++n;
    };
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("tree/top%1.bin").arg(i));
    QString folder;
    for (int d = 0; d < folders; ++d) {
        folder = d % 3 == 2 ? folder + QStringLiteral("/n%1").arg(d, 2, 10, QChar(u'0'))
                            : QStringLiteral("tree/d%1").arg(d, 2, 10, QChar(u'0'));
        for (int f = 0; f < perFolder; ++f)
            add(folder + QStringLiteral("/f%1.dat").arg(f, 2, 10, QChar(u'0')));
    }
    return tree;
}

// What is wrong with the files below `local` after a download of `server`
// (relative path -> content) into it; `old` holds the files that were there
// before. Whatever the outcome, a file holds the server's whole content or its
// old one, or is absent when it had none; a download that reported success
// leaves exactly the server's files.
QStringList wrongFiles(const QString& local, const QMap<QString, QByteArray>& server,
                       const QMap<QString, QByteArray>& old, bool succeeded)
{
    QStringList wrong;
    for (auto it = server.cbegin(); it != server.cend(); ++it) {
        const QString& name = it.key();
        const QFileInfo info(local + u'/' + name);
        if (!info.exists()) {
            if (succeeded)
                wrong << "missing " + name;
            else if (old.contains(name))
                wrong << "old copy gone " + name;
            continue;
        }
        const QByteArray content = readFile(info.filePath());
        if (content == it.value())
            continue;
        if (old.contains(name) && content == old.value(name)) {
            if (succeeded)
                wrong << "still old " + name;
        } else if (content.isEmpty()) {
            wrong << "empty " + name;
        } else if (it.value().startsWith(content)) {
            wrong << QStringLiteral("truncated %1 (%2 of %3 bytes)")
                         .arg(name)
                         .arg(content.size())
                         .arg(it.value().size());
        } else {
            // Another file's content tells that data reached the wrong file.
            const QString other = server.key(content);
            wrong << "different " + name + (other.isEmpty() ? QString() : " (holds " + other + ")");
        }
    }
    if (succeeded) {
        const QMap<QString, QByteArray> found = treeOf(local);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (it.value() != "<dir>" && !server.contains(it.key()))
                wrong << "extra " + it.key();
        }
    }
    return wrong;
}

// One line about a run that went wrong: how it ended and the first few faults.
QString runReport(int run, const QString& outcome, const QStringList& wrong)
{
    QString line = QStringLiteral("run %1: ended \"%2\"").arg(run).arg(outcome.trimmed().left(1000));
    if (!wrong.isEmpty()) {
        line += QStringLiteral("; %1 wrong file(s): ").arg(wrong.size()) + wrong.mid(0, 4).join(", ");
        if (wrong.size() > 4)
            line += ", ...";
    }
    return line;
}

// Runs that went wrong, kept until all have run, so that the failure says how often.
struct Tally {
    QStringList bad;
    void add(int run, const QString& outcome, const QString& success, const QStringList& wrong)
    {
        if (outcome != success || !wrong.isEmpty())
            bad << runReport(run, outcome, wrong);
    }
    testing::AssertionResult verdict() const
    {
        if (bad.isEmpty())
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << bad.size() << " of " << kRuns << " runs went wrong:\n  "
                                           << bad.join("\n  ").toStdString();
    }
};

// Runs an operation in an event loop that sleeps until an event comes, as the
// program's main loop does (socket events are handled as they arrive), and
// gives how it ended: its error, else its success text; "no ending" when it
// gave none in time.
QString runToEnd(RecordingSession& s, const std::function<void()>& start, int timeoutMs = 30000)
{
    RecordingStatus* status = s.status();
    const int before = status->endings();
    const qsizetype errors = status->errors.size();
    start();
    if (status->endings() == before) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (status->endings() > before)
                loop.quit();
        });
        check.start(5);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (status->endings() == before)
        return QStringLiteral("no ending");
    return status->errors.size() > errors ? status->errors.last() : status->successes.last();
}

void prepare(RecordingSession& s, quint16 port)
{
    s.SetLoginInfo("127.0.0.1", "anonymous", "timing@brontel.example");
    s.CommandPort = port;
    s.PassiveMode = true;
    useClientDataPorts(s);
    s.SetTimeoutSeconds(5);
}

// Every file of `files` in place below `root`.
void writeTree(const QString& root, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(root + u'/' + it.key(), it.value());
}

// Full-session tree downloads of "/tree", each into a new folder that holds
// `old` beforehand, judged by the files they leave.
testing::AssertionResult repeatedTreeDownloads(quint16 port, const QMap<QString, QByteArray>& tree,
                                               const QMap<QString, QByteArray>& old)
{
    Tally tally;
    for (int run = 1; run <= kRuns; ++run) {
        QTemporaryDir local;
        writeTree(local.path(), old);
        RecordingSession s;
        prepare(s, port);
        s.SetServerDirectoryPathName("/tree");
        s.SetLocalDirectoryPathName(local.path());
        const QString outcome = runToEnd(s, [&] { s.StartGetDir(); }, 60000);
        // A failure tells where it stopped: the step and the last lines exchanged.
        const QString shown = outcome == kTreeDone ? outcome
                                                   : outcome.trimmed() + " at step " + s.GetCurrentFTPStep() + ", after: "
                                                         + s.status()->responses.mid(s.status()->responses.size() - 8).join(" | ");
        tally.add(run, shown, kTreeDone, wrongFiles(local.path(), tree, old, outcome == kTreeDone));
    }
    return tally.verdict();
}

// ------------------------------------------- a server that sends 226 first

class FinalReplyFirst : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FtpTestServer::Options o;
        o.finalReplyFirst = true;
        o.passivePorts = freePorts(40);
        server = new FtpTestServer(o);
        tree = new QMap<QString, QByteArray>(makeTree(9, 16));
        writeTree(server->root(), *tree);
        multi = new QMap<QString, QByteArray>{{"one.bin", randomBytes(300 * 1024)},
                                              {"two.txt", "the second file, short\n" + randomBytes(3000)},
                                              {"three.bin", randomBytes(1024 * 1024 + 17)}};
        for (auto it = multi->cbegin(); it != multi->cend(); ++it)
            server->addFile("multi/" + it.key(), it.value());
        if (!server->start())
            startError = server->errorString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete tree;
        tree = nullptr;
        delete multi;
        multi = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(pinning && pinning->isPinned()) << (pinning ? pinning->errorString().toStdString() : "");
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "server's log (end):\n" << server->log().right(3000).toStdString() << '\n';
    }

    static FtpTestServer* server;
    static QMap<QString, QByteArray>* tree;
    static QMap<QString, QByteArray>* multi;  // the files of "/multi"
    static QString startError;
    PumpingLog log;
};

FtpTestServer* FinalReplyFirst::server = nullptr;
QMap<QString, QByteArray>* FinalReplyFirst::tree = nullptr;
QMap<QString, QByteArray>* FinalReplyFirst::multi = nullptr;
QString FinalReplyFirst::startError;

// The premise of the tests below, read off the wire: once the data can be
// read, the control connection already holds the preliminary reply and the
// 226, and the data's close adds no reply.
TEST_F(FinalReplyFirst, TheServerSendsTheFinalReplyBeforeTheData)
{
    QTcpSocket control;
    control.connectToHost("127.0.0.1", server->port());
    ASSERT_TRUE(control.waitForConnected(5000));
    auto reply = [&control](const QByteArray& command) {
        if (!command.isEmpty())
            control.write(command + "\r\n");
        QByteArray line;
        while (!line.endsWith('\n') && (control.canReadLine() || control.waitForReadyRead(5000)))
            line += control.readLine();
        return line;
    };
    ASSERT_TRUE(reply({}).startsWith("220"));
    ASSERT_TRUE(reply("USER anonymous").startsWith("331"));
    ASSERT_TRUE(reply("PASS a@b.example").startsWith("230"));
    ASSERT_TRUE(reply("TYPE I").startsWith("200"));
    for (const QByteArray& command : {QByteArray("RETR multi/two.txt"), QByteArray("LIST multi")}) {
        SCOPED_TRACE(command.toStdString());
        const QByteArray pasv = reply("PASV");
        ASSERT_TRUE(pasv.startsWith("227")) << pasv.toStdString();
        QTcpSocket data;
        data.connectToHost("127.0.0.1", quint16(FTPSessionClass::CalculatePassivePort(QString::fromLatin1(pasv))));
        ASSERT_TRUE(data.waitForConnected(5000));
        control.write(command + "\r\n");
        ASSERT_TRUE(control.waitForBytesWritten(5000));
        ASSERT_TRUE(data.waitForReadyRead(5000));
        QByteArray held = control.readAll();
        while (control.waitForReadyRead(0))
            held += control.readAll();
        EXPECT_TRUE(held.startsWith("150 ") || held.startsWith("125 ")) << held.toStdString();
        EXPECT_TRUE(held.contains("\r\n226 ")) << held.toStdString();
        QByteArray bytes = data.readAll();
        while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(5000))
            bytes += data.readAll();
        bytes += data.readAll();
        if (command.startsWith("RETR"))
            EXPECT_EQ(bytes, multi->value("two.txt"));
        else
            EXPECT_TRUE(bytes.contains("three.bin"));
        EXPECT_FALSE(control.waitForReadyRead(300)) << control.readAll().toStdString();
    }
    reply("QUIT");
}

TEST_F(FinalReplyFirst, TreeDownload)
{
    // Every fifth file is there already, with other content.
    QMap<QString, QByteArray> old;
    int n = 0;
    for (auto it = tree->cbegin(); it != tree->cend(); ++it, ++n) {
        if (n % 5 == 0)
            old.insert(it.key(), "the old copy of " + it.key().toUtf8() + '\n');
    }
    EXPECT_TRUE(repeatedTreeDownloads(server->port(), *tree, old));
}

TEST_F(FinalReplyFirst, MultiFileDownload)
{
    QMap<QString, QByteArray> old;
    for (auto it = multi->cbegin(); it != multi->cend(); ++it)
        old.insert(it.key(), "the old copy of " + it.key().toUtf8() + '\n');
    Tally tally;
    for (int run = 1; run <= kRuns; ++run) {
        QTemporaryDir local;
        writeTree(local.path(), old);
        RecordingSession s;
        prepare(s, server->port());
        s.SetServerDirectoryPathName("/multi");
        s.SetLocalDirectoryPathName(local.path());
        for (const char* name : {"one.bin", "two.txt", "three.bin"})
            s.AddFileName(name);
        const QString outcome = runToEnd(s, [&] { s.StartGetFile(); });
        tally.add(run, outcome, kFileDone, wrongFiles(local.path(), *multi, old, outcome == kFileDone));
    }
    EXPECT_TRUE(tally.verdict());
}

// ------------------------------------------------------------------ vsftpd

class PinnedVsftpd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!VsftpdServer::unavailableReason().isEmpty())
            return;
        certificates = new TestCertificates;
        if (!certificates->make()) {
            startError = "certificates: " + certificates->errorString();
            return;
        }
        plain = new VsftpdServer({});
        tree = new QMap<QString, QByteArray>(makeTree(18, 17));
        writeTree(plain->root(), *tree);
        VsftpdServer::Options options;
        options.certFile = certificates->certFile();
        options.keyFile = certificates->keyFile();
        options.maxRateBytesPerSecond = kAbortRate;
        slow = new VsftpdServer(options);
        writeFile(slow->root() + "/big.bin", randomBytes(10 * 1024 * 1024));
        writeFile(slow->root() + "/small.bin", randomBytes(10000));
        options.maxRateBytesPerSecond = kUploadRate;
        uploads = new VsftpdServer(options);
        for (VsftpdServer* server : {plain, slow, uploads}) {
            if (!server->start()) {
                startError = server->errorString();
                return;
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete plain;
        plain = nullptr;
        delete slow;
        slow = nullptr;
        delete uploads;
        uploads = nullptr;
        delete tree;
        tree = nullptr;
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        const QString why = VsftpdServer::unavailableReason();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(pinning && pinning->isPinned()) << (pinning ? pinning->errorString().toStdString() : "");
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
    }
    void TearDown() override
    {
        if (HasFailure() && plain && slow && uploads) {
            for (VsftpdServer* server : {plain, slow, uploads})
                std::cout << "vsftpd's log on port " << server->port() << " (end):\n"
                          << server->log().right(1500).toStdString() << '\n';
        }
    }

    static TestCertificates* certificates;
    static VsftpdServer* plain;    // serves "/tree"
    static VsftpdServer* slow;     // "/big.bin" and "/up" at the abort's rate, TLS offered
    static VsftpdServer* uploads;  // takes uploads at the upload rate, TLS offered
    static QMap<QString, QByteArray>* tree;
    static QString startError;
    PumpingLog log;
};

TestCertificates* PinnedVsftpd::certificates = nullptr;
VsftpdServer* PinnedVsftpd::plain = nullptr;
VsftpdServer* PinnedVsftpd::slow = nullptr;
VsftpdServer* PinnedVsftpd::uploads = nullptr;
QMap<QString, QByteArray>* PinnedVsftpd::tree = nullptr;
QString PinnedVsftpd::startError;

TEST_F(PinnedVsftpd, TreeDownload)
{
    EXPECT_TRUE(repeatedTreeDownloads(plain->port(), *tree, {}));
}

// Aborts of transfers at the server's rate, passive and active, in the clear
// and over TLS, both ways; the same session then lists, gets and puts.
// vsftpd reads ABOR only once its send has ended, so an aborted download's
// channel is dropped after the client's grace; an aborted upload's channel
// closes at once, and vsftpd first reads what the kernels already hold.
TEST_F(PinnedVsftpd, AbortsOfRateLimitedTransfers)
{
    TestCaTrust ca(*certificates);
    ca.trust();
    const QByteArray upload = randomBytes(10 * 1024 * 1024);
    int row = 0;
    for (const bool tls : {false, true}) {
        for (const bool passive : {true, false}) {
            for (const bool download : {true, false}) {
                SCOPED_TRACE(::testing::Message() << (tls ? "TLS " : "plain ") << (passive ? "passive " : "active ")
                                                  << (download ? "download" : "upload"));
                // Anonymous uploads never replace a file: each row has names of its own.
                const QString big = QStringLiteral("up-%1.bin").arg(row), small = QStringLiteral("small-%1.txt").arg(row);
                ++row;
                QTemporaryDir local;
                writeFile(local.filePath(big), upload);
                writeFile(local.filePath(small), "small");
                RecordingSession s;
                prepare(s, slow->port());
                // The program's own time-out: an aborted upload waits, without a word
                // from vsftpd, until it has read what the kernels hold.
                s.SetTimeoutSeconds(20);
                s.FTPS = tls;
                s.PassiveMode = passive;
                s.SetLocalDirectoryPathName(local.path());
                ASSERT_EQ(runToEnd(s, [&] { s.Logon(); }), kLoggedOn);
                const int before = s.status()->endings();
                if (download) {
                    s.AddFileName("big.bin");
                    s.GetSingleFile();
                } else {
                    s.SetServerDirectoryPathName("/up");
                    ASSERT_EQ(runToEnd(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
                    s.AddFileName(big);
                    s.PutSingleFile();
                }
                const int started = s.status()->endings();
                ASSERT_TRUE(waitUntil([&] {
                    const FTPDataSocket* d = s.GetDataSocket();
                    return d && (download ? d->GetByteCount() : d->GetBytesSent()) > 1024 * 1024;
                }, 20000));
                ASSERT_EQ(s.status()->endings(), started) << "the transfer is still under way";
                QElapsedTimer clock;
                clock.start();
                EXPECT_EQ(runToEnd(s, [&] { s.AbortTransfer(); }, 30000), "Transfer Aborted");
                const qint64 took = clock.elapsed();
                std::cout << (tls ? "TLS " : "plain ") << (passive ? "passive " : "active ")
                          << (download ? "download" : "upload") << ": the abort took " << took << " ms\n";
                if (download) {
                    EXPECT_LT(took, 3000);
                } else {
                    EXPECT_LT(took, 20000) << "vsftpd reads what the kernels hold at its rate first";
                }
                EXPECT_FALSE(QFileInfo::exists(local.filePath("big.bin")));
                EXPECT_FALSE(QFileInfo::exists(local.filePath(".big.bin.part")));
                // The session goes on.
                s.UseNameList = true;
                EXPECT_EQ(runToEnd(s, [&] { s.GetDirList(); }), kListed) << s.status()->responses.join(" | ").toStdString();
                s.SetServerDirectoryPathName("/");
                EXPECT_EQ(runToEnd(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
                s.AddFileName("small.bin");
                EXPECT_EQ(runToEnd(s, [&] { s.GetSingleFile(); }), kFileDone);
                EXPECT_EQ(readFile(local.filePath("small.bin")), readFile(slow->root() + "/small.bin"));
                s.SetServerDirectoryPathName("/up");
                EXPECT_EQ(runToEnd(s, [&] { s.ChangeDir(); }), "Directory Change Complete.");
                s.AddFileName(small);
                EXPECT_EQ(runToEnd(s, [&] { s.PutSingleFile(); }), kFileDone);
                EXPECT_EQ(readFile(slow->uploadFolder() + u'/' + small), "small");
                EXPECT_GT(s.status()->endings(), before);
            }
        }
    }
}

// An upload at the server's pace that takes about twice the session's
// time-out, in the clear and over TLS: the time-out counts from the last byte
// the socket wrote.
void uploadOutlastingTheTimeOut(quint16 port, const QString& serverDirectory, const QString& serverFolder,
                                const TestCertificates& certificates, int rate = kUploadRate,
                                int timeoutSeconds = kUploadTimeoutSeconds)
{
    const QByteArray content = randomBytes(qsizetype(rate) * timeoutSeconds * 2);
    TestCaTrust ca(certificates);
    ca.trust();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        QTemporaryDir local;
        const QString name = QStringLiteral("slow-%1.bin").arg(tls ? "tls" : "plain");
        writeFile(local.filePath(name), content);
        RecordingSession s;
        prepare(s, port);
        s.FTPS = tls;
        s.SetTimeoutSeconds(timeoutSeconds);
        s.SetServerDirectoryPathName(serverDirectory);
        s.SetLocalDirectoryPathName(local.path());
        s.AddFileName(name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runToEnd(s, [&] { s.StartPutFile(); }, 60000), kFileDone);
        EXPECT_GT(clock.elapsed(), timeoutSeconds * 1000) << "the server's rate did not hold the upload back";
        EXPECT_EQ(s.status()->responses.contains("PROT P"), tls);
        const QByteArray stored = readFile(serverFolder + u'/' + name);
        EXPECT_TRUE(stored == content) << stored.size() << " bytes stored of " << content.size();
    }
}

TEST_F(PinnedVsftpd, RateLimitedUpload)
{
    uploadOutlastingTheTimeOut(uploads->port(), "/up", uploads->uploadFolder(), *certificates);
}

// The same against pyftpdlib, which runs for any user.
TEST(PinnedPyftpdlib, RateLimitedUpload)
{
    ASSERT_TRUE(pinning && pinning->isPinned()) << (pinning ? pinning->errorString().toStdString() : "");
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.errorString().toStdString();
    FtpTestServer::Options o;
    o.writable = true;
    o.passivePorts = freePorts(20);
    o.certFile = certificates.certFile();
    o.keyFile = certificates.keyFile();
    // The time-out leaves room for what the kernels on both sides hold
    // (several MB on loopback), which drains at the server's rate once the
    // client has written its last byte.
    constexpr int kTimeoutSeconds = 4;
    o.throttleBytesPerSecond = kUploadRate;
    FtpTestServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    PumpingLog log;
    uploadOutlastingTheTimeOut(server.port(), "/", server.root(), certificates, kUploadRate, kTimeoutSeconds);
    if (::testing::Test::HasFailure())
        std::cout << "server's log (end):\n" << server.log().right(3000).toStdString() << '\n';
}

} // namespace
