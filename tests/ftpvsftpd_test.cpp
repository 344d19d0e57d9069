// The FTP client against vsftpd, a stock server, in passive and active mode,
// plain and with explicit TLS (a server capped at TLS 1.2 and one that speaks
// TLS 1.3): listings, single and restarted transfers, and whole trees, each
// compared byte for byte with what the other side holds.

#include "support/FtpSessionHelpers.h"
#include "support/QtPrinters.h"
#include "support/ScriptedTree.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <iostream>
#include <sys/stat.h>
#include <vector>

namespace {

// How the operations report success.
const QString kLoggedOn = QStringLiteral("Connected to Brontel server."), kLoggedOff = QStringLiteral("Logoff Complete."),
              kChanged = QStringLiteral("Directory Change Complete."), kMade = QStringLiteral("Directory Created."),
              kListed = QStringLiteral("The file list has been transferred."),
              kFileDone = QStringLiteral("File Transfer Complete."), kTreeDone = QStringLiteral("Directory Transfer Complete."),
              kTreeDeleted = QStringLiteral("The directory has been deleted.");

// The numbers of these values index the string arrays in rowName(), and those of Mode and
// Protection have no check there. A value added or moved here needs the same change in that array.
enum class Mode { Passive, Active };
enum class Protection { Plain, Tls12, Tls13 };
// The order counts: rowName() uses an operation's number as the index into kOperationNames. TEST_P
// at the end has one case for each value.
enum class Operation {
    ListLIST,
    ListNLST,
    Get100KB,
    Get200KB,
    Get300KB,
    Get10MB,
    Put100KB,
    Put200KB,
    Put300KB,
    Put10MB,
    PutLoop,
    RestartGet,
    RestartPut,
    GetDir,
    StartGetDir,
    PutDir,
    StartPutDir,
    DeleteDir,
    StartDeleteDir,
};
// tableRows() takes its operations from this list, so a value missing here gets no row, even if it
// has a name and a case in TEST_P.
constexpr Operation kOperations[] = {
    Operation::ListLIST,   Operation::ListNLST,   Operation::Get100KB,    Operation::Get200KB, Operation::Get300KB,
    Operation::Get10MB,    Operation::Put100KB,   Operation::Put200KB,    Operation::Put300KB, Operation::Put10MB,
    Operation::PutLoop,    Operation::RestartGet, Operation::RestartPut,  Operation::GetDir,   Operation::StartGetDir,
    Operation::PutDir,     Operation::StartPutDir, Operation::DeleteDir,  Operation::StartDeleteDir,
};
// Looked up by the value's number in the enum, not by its place in kOperations.
// Operation::RestartGet is 11, counted from 0, and finds "RestartGet" at index 11.
const char* const kOperationNames[] = {
    "ListLIST", "ListNLST", "Get100KB", "Get200KB", "Get300KB", "Get10MB",    "Put100KB",
    "Put200KB", "Put300KB", "Put10MB",  "PutLoop",  "RestartGet", "RestartPut", "GetDir",
    "StartGetDir", "PutDir", "StartPutDir", "DeleteDir", "StartDeleteDir",
};
// Compares the counts alone. Two names swapped would still compile and give rows the wrong name.
static_assert(std::size(kOperationNames) == std::size(kOperations));

// The sizes of the single transfers, by name.
struct Size {
    // Goes into file names, such as get-100KB.bin, as well as into the trace of a failed upload.
    const char* name;
    qsizetype bytes;
};
// TEST_P picks these by index, 0 to 3, so the order must match the cases there. 300 KB is 307200
// bytes, the file that the two restart rows complete.
constexpr Size kSizes[] = {
    {"100KB", 100 * 1024}, {"200KB", 200 * 1024}, {"300KB", 300 * 1024}, {"10MB", 10 * 1024 * 1024}};

// One line of the test table. It holds plain values, and all that a test does differently from its
// neighbours is derived from them through GetParam().
struct Row {
    Mode mode;
    Protection protection;
    Operation operation;
};

// Every operation in both modes over every protection. A TLS 1.3 server sends
// its session ticket after the handshake, while an upload may already be
// running: the upload rows over TLS 1.3 show whether the channel's close lets
// the server read the upload to its end.
std::vector<Row> tableRows()
{
    // 2 modes, 3 protections and 19 operations give 114 rows. The operation changes fastest, so
    // rows that share a server and a protection follow each other.
    std::vector<Row> rows;
    for (Mode m : {Mode::Passive, Mode::Active})
        for (Protection p : {Protection::Plain, Protection::Tls12, Protection::Tls13})
            for (Operation o : kOperations)
                rows.push_back({m, p, o});
    return rows;
}

// Gives, for example, "Active_Tls12_Put10MB". GoogleTest accepts letters, digits and underscores
// in such a name and wants each to be unique. The upload and delete rows also build their file and
// folder names from it, so no two rows write to the same place in the upload folder.
std::string rowName(const Row& r)
{
    static const char* const modes[] = {"Passive", "Active"};
    static const char* const protections[] = {"Plain", "Tls12", "Tls13"};
    return std::string(modes[int(r.mode)]) + '_' + protections[int(r.protection)] + '_'
           + kOperationNames[int(r.operation)];
}

// GoogleTest finds this by the namespace of Row, so it has to stay beside the type. Without it a
// failed row would be printed as raw bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << rowName(r); }

// Random content makes a lost, repeated or shifted block show up in the comparison, which a file
// of one repeated byte would hide.
QByteArray randomBytes(qsizetype size)
{
    // The generator fills whole 32-bit words, so the count is rounded up: 5 bytes need (5 + 3) / 4
    // = 2 words, of which 5 of the 8 bytes are then copied.
    std::vector<quint32> words(size_t(size + 3) / 4);
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    // The array may start uninitialized because the copy below writes every one of its bytes.
    QByteArray bytes(size, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), size_t(size));
    return bytes;
}

// Equal bytes, or where they part (a 10 MB file is no message).
testing::AssertionResult sameBytes(const QByteArray& actual, const QByteArray& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    // If one side is merely a shorter copy of the other, the loop stops at the shorter one's end.
    // A download cut off after 123457 bytes is reported as differing from byte 123457.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; they differ from byte " << at;
}

// The names whose entries differ between two trees of treeOf(); empty when none.
QString treeDifference(const QMap<QString, QByteArray>& actual, const QMap<QString, QByteArray>& expected)
{
    // The first pass walks the expected names and finds what is missing or different, the second
    // walks the actual names and finds what should not be there. One pass alone would overlook one
    // of these cases.
    QStringList names;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Asked before the values are compared, because value() gives an empty array for an absent
        // key, and that would pass for an empty file such as empty.txt.
        if (!actual.contains(it.key()))
            names << "missing " + it.key();
        else if (actual.value(it.key()) != it.value())
            names << "different " + it.key();
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            names << "extra " + it.key();
    }
    return names.join(", ");
}

// A copy of a local tree on the server's disk, as if the anonymous user had
// uploaded it: its folders and files writable by the server's user.
void copyTreeToServer(const QString& from, const QString& to)
{
    // The modes are set with chmod afterwards, since those of a newly made file or folder are cut
    // down by the umask of the test process. The server's user needs write access to a folder to
    // remove what is in it.
    QDir().mkpath(to);
    ::chmod(QFile::encodeName(to).constData(), 0777);
    // The map is sorted by path, so a folder comes before its contents: "sub" before "sub/b.bin".
    const QMap<QString, QByteArray> tree = treeOf(from);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = to + '/' + it.key();
        // treeOf() marks a folder by this value in place of content, so a file holding exactly
        // these five characters would be taken for one.
        if (it.value() == "<dir>")
            QDir().mkpath(path);
        else
            writeFile(path, it.value());
        ::chmod(QFile::encodeName(path).constData(), it.value() == "<dir>" ? 0777 : 0666);
    }
}

// The TLS version a server agrees on with a client that offers every version.
QSsl::SslProtocol negotiatedProtocol(quint16 port)
{
    // A bare socket, not the client under test, asks the server, so the answer does not depend on
    // the code that the rows check.
    QSslSocket socket;
    // The version is all that is wanted here, and the certificate is one the tests made
    // themselves, so it is not verified.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Collects text until a line end arrives and then compares its start with the code. On a
    // time-out or a closed connection the text stays short and the comparison fails, so no
    // separate error path is needed.
    auto reply = [&socket](const char* code) {
        QByteArray text;
        while (!text.contains('\n') && socket.waitForReadyRead(5000))
            text += socket.readAll();
        return text.startsWith(code);
    };
    // The greeting has to be read before AUTH TLS is sent, or its 220 would be taken for the
    // answer to that command.
    if (!socket.waitForConnected(5000) || !reply("220"))
        return QSsl::UnknownProtocol;
    socket.write("AUTH TLS\r\n");
    if (!reply("234"))
        return QSsl::UnknownProtocol;
    // The handshake may start only after the 234, the last reply the server sends in clear text.
    socket.startClientEncryption();
    if (!socket.waitForEncrypted(5000))
        return QSsl::UnknownProtocol;
    // Read while the session is still encrypted; after the disconnect there is no session left to
    // ask.
    const QSsl::SslProtocol protocol = socket.sessionProtocol();
    socket.write("QUIT\r\n");
    // No event loop runs here, so the wait is what gets the QUIT written.
    socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
    return protocol;
}

// The certificates, the local files and the two servers are made once and shared by every row,
// while GoogleTest builds a new fixture object for each. A row therefore must leave the shared
// files and the served root as it found them, and adds files of its own under names made from
// rowName().
class Vsftpd : public ::testing::TestWithParam<Row> {
protected:
    // Runs once, before the first row. It stores a problem in failure instead of asserting, and
    // SetUp() then fails each row with that text. Without a usable vsftpd it leaves all pointers
    // null and the rows are skipped.
    static void SetUpTestSuite()
    {
        if (!VsftpdServer::unavailableReason().isEmpty())
            return;
        certificates = new TestCertificates;
        if (!certificates->make()) {
            failure = "certificates: " + certificates->errorString();
            return;
        }
        // What the rows fetch and send: a file of every size and a small tree
        // (nested folders, an empty folder, an empty file, 100 KB files).
        local = new QTemporaryDir;
        // The upload rows send this content too, copied under a name of their own.
        for (const Size& size : kSizes)
            writeFile(local->filePath(QString("files/get-") + size.name + ".bin"), randomBytes(size.bytes));
        const QString tree = local->filePath("tree");
        writeFile(tree + "/a.bin", randomBytes(100 * 1024));
        writeFile(tree + "/empty.txt", "");
        writeFile(tree + "/sub/b.bin", randomBytes(100 * 1024));
        writeFile(tree + "/sub/deeper/c.bin", randomBytes(100 * 1024));
        // Empty folders come with no file that would bring them into being, so they are made
        // explicitly. They show whether a tree transfer carries folders that hold nothing.
        QDir().mkpath(tree + "/hollow");
        QDir().mkpath(tree + "/sub/none");

        // The TLS 1.3 server also serves the plain rows.
        VsftpdServer::Options options;
        options.certFile = certificates->certFile();
        options.keyFile = certificates->keyFile();
        servers[0] = new VsftpdServer(options);
        // Set after the first server has been constructed, so the second is the one built with the
        // cap. The index is used by capped() and server().
        options.tls12Only = true;
        servers[1] = new VsftpdServer(options);
        // Both servers hold the same files, so a row's expectations do not depend on which one it
        // talks to. The root is filled before the server starts.
        for (int i = 0; i < 2; ++i) {
            VsftpdServer& server = *servers[i];
            for (const Size& size : kSizes) {
                const QString name = QString("get-") + size.name + ".bin";
                writeFile(server.root() + '/' + name, readFile(local->filePath("files/" + name)));
            }
            copyTreeToServer(tree, server.root() + "/tree");
            if (!server.start()) {
                failure = server.errorString();
                return;
            }
            // Asked once for each server here and compared in SetUp(), which spares every row an
            // extra connection.
            protocols[i] = negotiatedProtocol(server.port());
        }
    }
    static void TearDownTestSuite()
    {
        // Taken by reference, so that the array element itself is reset to null. The servers go
        // before the certificates they were set up with. After an early return some pointers are
        // still null, which delete accepts.
        for (VsftpdServer*& server : servers) {
            delete server;
            server = nullptr;
        }
        delete local;
        local = nullptr;
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override
    {
        // Checked before failure: a machine without a usable vsftpd skips the rows, while a set-up
        // that went wrong fails them.
        const QString why = VsftpdServer::unavailableReason();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // These flags live outside the session, so what the row before left in them has to be
        // cleared.
        Globals::FTPDone = Globals::FTPError = false;
        // Made anew for each row, and told to trust the test authority on the TLS rows alone.
        ca = std::make_unique<TestCaTrust>(*certificates);
        ca->trust(secure());
        if (secure()) {
            // The row speaks the TLS version it is named after.
            ASSERT_EQ(protocols[capped() ? 1 : 0], capped() ? QSsl::TlsV1_2 : QSsl::TlsV1_3);
        }
    }
    void TearDown() override
    {
        // The pointer is null if the row was skipped or the set-up stopped early. The last 4000
        // characters are printed, which is the part nearest to the failure.
        if (HasFailure() && server())
            std::cout << "vsftpd's log:\n" << server()->log().right(4000).toStdString() << '\n';
    }

    bool secure() const { return GetParam().protection != Protection::Plain; }
    bool capped() const { return GetParam().protection == Protection::Tls12; }
    // The capped server is for the Tls12 rows; Plain and Tls13 rows share index 0.
    VsftpdServer* server() const { return servers[capped() ? 1 : 0]; }
    QString rowFile() const { return QString::fromStdString(rowName(GetParam())); }

    // Sets everything the session needs before it connects, but does not log on. The tree rows
    // call it directly, because the Start operations have to do the logon themselves.
    void prepare(RecordingSession& s) const
    {
        s.SetLoginInfo("127.0.0.1", "anonymous", "");
        s.CommandPort = server()->port();
        s.PassiveMode = GetParam().mode == Mode::Passive;
        useClientDataPorts(s);
        s.FTPS = secure();
        // Bounds a hanging row. The limit of 5 s in listing() rests on this value: it must stay
        // well below it to tell a prompt listing from one that ended by time-out.
        s.SetTimeoutSeconds(10);
    }
    // Every channel is protected on a secure row, none on a plain one.
    void expectProtection(RecordingSession& s) const
    {
        // Compared with secure() rather than just expected, so a plain row that asks for TLS fails
        // as well. The tree rows check this after the logoff, so the record must outlast the
        // connection.
        EXPECT_EQ(s.status()->responses.contains("AUTH TLS"), secure());
        EXPECT_EQ(s.status()->responses.contains("PROT P"), secure());
    }
    // Starts one operation and returns the message it ended with, which the rows compare with the
    // constants at the top. A failure thus shows the client's own error text.
    static QString run(RecordingSession& s, const std::function<void()>& start)
    {
        return outcomeOf(s, start);
    }
    // For the rows that need an open session first. The caller has to assert the result, since the
    // steps after it make no sense without a logon.
    QString logOn(RecordingSession& s) const
    {
        prepare(s);
        return run(s, [&] { s.Logon(); });
    }
    // vsftpd has written every byte of an upload before its 226.
    QByteArray serverFile(const QString& path) const { return readFile(server()->root() + path); }

    void listing(bool nameList);
    void get(const Size& size);
    void put(const QList<Size>& sizes);
    void restartGet();
    void restartPut();
    // With open set, the row logs on first and the operation must leave the session connected.
    // Without it, the Start operation does the whole session, from logon to logoff.
    void getTree(bool open);
    void putTree(bool open);
    void deleteTree(bool open);

    static TestCertificates* certificates;
    static QTemporaryDir* local;           // the files the rows send and the tree
    static VsftpdServer* servers[2];       // TLS 1.3 (and plain), TLS 1.2
    static QSsl::SslProtocol protocols[2];
    // Empty as long as the set-up went well.
    static QString failure;
    std::unique_ptr<TestCaTrust> ca;
    PumpingLog log;
};

TestCertificates* Vsftpd::certificates = nullptr;
QTemporaryDir* Vsftpd::local = nullptr;
// Null until the set-up gets that far; TearDown() and TearDownTestSuite() rely on it.
VsftpdServer* Vsftpd::servers[2] = {};
QSsl::SslProtocol Vsftpd::protocols[2] = {QSsl::UnknownProtocol, QSsl::UnknownProtocol};
QString Vsftpd::failure;

void Vsftpd::listing(bool nameList)
{
    RecordingSession s;
    ASSERT_EQ(logOn(s), kLoggedOn);
    s.UseNameList = nameList;
    QElapsedTimer clock;
    // Started after the logon, so that the handshake of the command channel is not counted.
    clock.start();
    EXPECT_EQ(run(s, [&] { s.GetDirList(); }), kListed);
    // Loose: a listing that waited for its channel to close would take the
    // 10 s time-out; pinned under sanitizers a good one took 1.2 s.
    EXPECT_LT(clock.elapsed(), 5000) << "the listing waits for its channel to close";
    // The result text is the same for both kinds of listing, so the command itself is checked to
    // see that UseNameList took effect.
    EXPECT_TRUE(s.status()->responses.contains(nameList ? "NLST" : "LIST"));

    // The served root: the files of every size, the tree and the upload folder.
    QMap<QString, qsizetype> expected{{"tree", -1}, {"up", -1}};
    // The value is the file's size, and -1 marks a folder. Uploads go below "up", so this root
    // listing stays the same whatever rows ran before.
    for (const Size& size : kSizes)
        expected.insert(QString("get-") + size.name + ".bin", size.bytes);
    QStringList lines = s.DirectoryFileList.split("\r\n", Qt::SkipEmptyParts);
    if (nameList) {
        // The map's keys are sorted, and sorting the lines the same way makes the server's order
        // irrelevant.
        lines.sort();
        EXPECT_EQ(lines, expected.keys()) << s.DirectoryFileList.toStdString();
    } else {
        ASSERT_EQ(lines.size(), expected.size()) << s.DirectoryFileList.toStdString();
        for (const QString& line : lines) {
            // The name is what follows the last blank, which works because no name in the served
            // root contains one.
            const QString name = line.section(' ', -1);
            ASSERT_TRUE(expected.contains(name)) << line.toStdString();
            const qsizetype size = expected.value(name);
            EXPECT_TRUE(line.startsWith(size < 0 ? 'd' : '-')) << line.toStdString();
            if (size >= 0) {
                // The blanks on both sides keep the size from matching inside a longer number:
                // 102400 must not be found in 1102400.
                EXPECT_TRUE(line.contains(' ' + QString::number(size) + ' ')) << line.toStdString();
            }
        }
    }
    expectProtection(s);
    EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
}

void Vsftpd::get(const Size& size)
{
    const QString name = QString("get-") + size.name + ".bin";
    QTemporaryDir folder;
    RecordingSession s;
    ASSERT_EQ(logOn(s), kLoggedOn);
    s.SetLocalDirectoryPathName(folder.path());
    s.AddFileName(name);
    EXPECT_EQ(run(s, [&] { s.GetSingleFile(); }), kFileDone);
    // Compared with the file on the server's disk, the source of this very transfer.
    EXPECT_TRUE(sameBytes(readFile(folder.filePath(name)), readFile(server()->root() + '/' + name)));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << "no temporary file is left";
    expectProtection(s);
    EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
}

// One logged-on session sends every size given, in a row, into /up.
void Vsftpd::put(const QList<Size>& sizes)
{
    RecordingSession s;
    ASSERT_EQ(logOn(s), kLoggedOn);
    s.SetServerDirectoryPathName("/up");
    // Enters the directory named in the line before; the sends below then go to /up.
    ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), kChanged);
    s.SetLocalDirectoryPathName(local->filePath("files"));
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        // A name of the row's own: the send goes to a file the server does not have yet.
        const QString name = rowFile() + '-' + size.name + ".bin";
        // The content comes from the shared get- file and is written again under the row's name,
        // since the client sends a local file under its own name. PutLoop thus uses names such as
        // Passive_Tls13_PutLoop-10MB.bin.
        const QByteArray content = readFile(local->filePath(QString("files/get-") + size.name + ".bin"));
        writeFile(local->filePath("files/" + name), content);
        s.AddFileName(name);
        EXPECT_EQ(run(s, [&] { s.PutSingleFile(); }), kFileDone);
        // Checked after each send, not once at the end, so a failure in the loop points at the
        // size that caused it.
        EXPECT_TRUE(sameBytes(serverFile("/up/" + name), content));
    }
    expectProtection(s);
    EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
}

// A partial local copy is completed from where it ends.
void Vsftpd::restartGet()
{
    const QString name = "get-300KB.bin";
    const QByteArray content = readFile(server()->root() + '/' + name);
    // Not a multiple of 1024 (120 * 1024 is 122880, which leaves 577), so the restart falls inside
    // a block. Of the 307200 bytes, 183743 remain to be fetched.
    const qsizetype partial = 123457;
    QTemporaryDir folder;
    writeFile(folder.filePath(name), content.left(partial));
    RecordingSession s;
    ASSERT_EQ(logOn(s), kLoggedOn);
    s.SetLocalDirectoryPathName(folder.path());
    s.AddFileName(name);
    EXPECT_EQ(run(s, [&] { s.RestartGetSingleFile(); }), kFileDone);
    // A client that fetched the whole file again would end with the same bytes, so the offset in
    // REST 123457 is what proves the restart.
    EXPECT_TRUE(s.status()->responses.contains(QString("REST %1").arg(partial)));
    EXPECT_TRUE(sameBytes(readFile(folder.filePath(name)), content));
    expectProtection(s);
    EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
}

// A partial server copy is completed from where it ends.
void Vsftpd::restartPut()
{
    const QString name = rowFile() + ".bin";
    const QByteArray content = readFile(local->filePath("files/get-300KB.bin"));
    const qsizetype partial = 123457;
    // The complete file stays on the local side, and the server gets its first 123457 bytes under
    // the same name.
    writeFile(local->filePath("files/" + name), content);
    const QString copy = server()->uploadFolder() + '/' + name;
    // Written straight to the server's disk by the test's own user, so it needs the open mode set
    // below for the server's user to continue it.
    writeFile(copy, content.left(partial));
    ::chmod(QFile::encodeName(copy).constData(), 0666);
    RecordingSession s;
    ASSERT_EQ(logOn(s), kLoggedOn);
    s.SetServerDirectoryPathName("/up");
    ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), kChanged);
    s.SetLocalDirectoryPathName(local->filePath("files"));
    s.AddFileName(name);
    EXPECT_EQ(run(s, [&] { s.RestartPutSingleFile(); }), kFileDone);
    // As with the download, equal bytes alone would also be the result of sending the whole file
    // anew.
    EXPECT_TRUE(s.status()->responses.contains(QString("REST %1").arg(partial)));
    EXPECT_TRUE(sameBytes(serverFile("/up/" + name), content));
    expectProtection(s);
    EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
}

void Vsftpd::getTree(bool open)
{
    QTemporaryDir folder;
    RecordingSession s;
    // Both paths are set before any connection, because StartGetDir has no later moment at which
    // the test could set them.
    prepare(s);
    s.SetServerDirectoryPathName("/tree");
    s.SetLocalDirectoryPathName(folder.path());
    if (open) {
        ASSERT_EQ(run(s, [&] { s.Logon(); }), kLoggedOn);
        EXPECT_EQ(run(s, [&] { s.GetDir(); }), kTreeDone);
        // The tree transfer must leave the command connection open, so that the logoff after it
        // still has something to close.
        EXPECT_TRUE(s.HasCommandSocket());
        EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
    } else {
        EXPECT_EQ(run(s, [&] { s.StartGetDir(); }), kTreeDone);
        EXPECT_FALSE(s.HasCommandSocket()) << "a full session logs off";
    }
    // The download makes a folder named after the server directory inside the local one, so every
    // expected path gets that prefix: "sub/b.bin" becomes "tree/sub/b.bin".
    QMap<QString, QByteArray> expected{{"tree", "<dir>"}};
    const QMap<QString, QByteArray> tree = treeOf(local->filePath("tree"));
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        expected.insert("tree/" + it.key(), it.value());
    // The trees are compared as a whole, so a lost empty folder and a leftover temporary file both
    // show up by name.
    EXPECT_EQ(treeDifference(treeOf(folder.path()), expected), QString());
    expectProtection(s);
}

void Vsftpd::putTree(bool open)
{
    // A directory of the row's own, which does not exist yet: the open session has to make it, and
    // StartPutDir makes it by itself.
    const QString target = "/up/" + rowFile();
    RecordingSession s;
    prepare(s);
    s.SetServerDirectoryPathName(target);
    s.SetLocalDirectoryPathName(local->filePath("tree"));
    if (open) {
        // An open session sends the tree's contents into the directory it stands in.
        ASSERT_EQ(run(s, [&] { s.Logon(); }), kLoggedOn);
        // MakeDir and ChangeDir both work on the directory set above, and in this order, as it
        // cannot be entered before it exists.
        ASSERT_EQ(run(s, [&] { s.MakeDir(); }), kMade);
        ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), kChanged);
        EXPECT_EQ(run(s, [&] { s.PutDir(); }), kTreeDone);
        EXPECT_TRUE(s.HasCommandSocket());
        EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
    } else {
        // The server directory is made.
        EXPECT_EQ(run(s, [&] { s.StartPutDir(); }), kTreeDone);
        EXPECT_FALSE(s.HasCommandSocket()) << "a full session logs off";
    }
    // No prefix here, unlike in getTree(): the contents of the local tree land directly in the
    // target directory.
    const QMap<QString, QByteArray> expected = treeOf(local->filePath("tree"));
    EXPECT_EQ(treeDifference(treeOf(server()->root() + target), expected), QString());
    expectProtection(s);
}

void Vsftpd::deleteTree(bool open)
{
    const QString target = "/up/" + rowFile();
    // The neighbour's name begins with the target's whole name, so a delete that matched by prefix
    // would remove it too.
    const QString keep = server()->root() + target + "-kept";
    // Placed on the disk directly, so that the row depends on the delete alone and not on a
    // working upload.
    copyTreeToServer(local->filePath("tree"), server()->root() + target);
    copyTreeToServer(local->filePath("tree"), keep);
    RecordingSession s;
    prepare(s);
    s.SetServerDirectoryPathName(target);
    if (open) {
        // An open session deletes the directory it stands in.
        ASSERT_EQ(run(s, [&] { s.Logon(); }), kLoggedOn);
        ASSERT_EQ(run(s, [&] { s.ChangeDir(); }), kChanged);
        EXPECT_EQ(run(s, [&] { s.DeleteDir(); }), kTreeDeleted);
        EXPECT_TRUE(s.HasCommandSocket());
        EXPECT_EQ(run(s, [&] { s.Logoff(); }), kLoggedOff);
    } else {
        EXPECT_EQ(run(s, [&] { s.StartDeleteDir(); }), kTreeDeleted);
        EXPECT_FALSE(s.HasCommandSocket()) << "a full session logs off";
    }
    // Looked up on the server's disk; the client's message alone would not prove that the
    // directory is gone.
    EXPECT_FALSE(QFileInfo::exists(server()->root() + target));
    EXPECT_EQ(treeDifference(treeOf(keep), treeOf(local->filePath("tree"))), QString()) << "its neighbour stays";
    expectProtection(s);
}

// A failed ASSERT leaves just the helper it stands in, so each case returns straight from its
// helper with nothing to run after it.
TEST_P(Vsftpd, Operation)
{
    switch (GetParam().operation) {
    case Operation::ListLIST:
        return listing(false);
    case Operation::ListNLST:
        return listing(true);
    case Operation::Get100KB:
        return get(kSizes[0]);
    case Operation::Get200KB:
        return get(kSizes[1]);
    case Operation::Get300KB:
        return get(kSizes[2]);
    case Operation::Get10MB:
        return get(kSizes[3]);
    case Operation::Put100KB:
        return put({kSizes[0]});
    case Operation::Put200KB:
        return put({kSizes[1]});
    case Operation::Put300KB:
        return put({kSizes[2]});
    case Operation::Put10MB:
        return put({kSizes[3]});
    case Operation::PutLoop:
        return put({kSizes[0], kSizes[1], kSizes[2], kSizes[3]});
    case Operation::RestartGet:
        return restartGet();
    case Operation::RestartPut:
        return restartPut();
    case Operation::GetDir:
        return getTree(true);
    case Operation::StartGetDir:
        return getTree(false);
    case Operation::PutDir:
        return putTree(true);
    case Operation::StartPutDir:
        return putTree(false);
    case Operation::DeleteDir:
        return deleteTree(true);
    case Operation::StartDeleteDir:
        return deleteTree(false);
    }
    // Reached only by a value without a case. There is no default label, which lets the compiler
    // warn about a forgotten one.
    FAIL() << "no such operation";
}

// The row's name ends the test's name, as in Table/Vsftpd.Operation/Passive_Plain_Get100KB, so a
// filter can pick a mode, a protection or an operation.
INSTANTIATE_TEST_SUITE_P(Table, Vsftpd, ::testing::ValuesIn(tableRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return rowName(info.param); });

} // namespace
