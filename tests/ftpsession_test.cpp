// The FTP session object without a server: construction, settings, the
// file-name list, the data-port routines, reply codes, the step driver's
// local reply, the status callbacks and the local path routine.

#include "support/FtpSessionHelpers.h"

#include "ftp/FTPLocalPaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

TEST(FtpSession, ANewSessionHasItsDefaults)
{
    // The first data port is not a fixed value, so 50 new sessions are checked against bounds. It
    // may be the first port of the range but not the last, 30100.
    for (int i = 0; i < 50; ++i) {
        FTPSessionClass s;
        EXPECT_GE(s.DataPort, 30003);
        EXPECT_LE(s.DataPort, 30099);
    }
    FTPSessionClass s("tag");
    EXPECT_EQ(s.ID, "tag");
    EXPECT_EQ(s.CommandPort, 21);
    // In milliseconds, so the default is 20 seconds; SetTimeoutSeconds below multiplies by 1000.
    EXPECT_EQ(s.Timeout, 20000);
    EXPECT_EQ(s.SendBufferSize, 2048);
    EXPECT_TRUE(s.PassiveMode);
    EXPECT_EQ(s.FTPTransferType, "I");
    EXPECT_EQ(s.FTPKelvaneCRLF, "\r\n");
    EXPECT_FALSE(s.FTPS);
    EXPECT_EQ(s.ServerTextEncoding, QStringConverter::Utf8);  // RFC 2640
    EXPECT_NE(s.FTPStatusInstance, nullptr);
    EXPECT_FALSE(s.HasCommandSocket());
    EXPECT_FALSE(s.HasDataSocket());
    EXPECT_FALSE(s.IsOperationRunning());
    EXPECT_EQ(s.GetDataPortStart(), 30003);
    EXPECT_EQ(s.GetDataPortEnd(), 30100);
    s.SetTimeoutSeconds(60);
    EXPECT_EQ(s.Timeout, 60000);
    // Kept to show that switching reporting off leaves the same status object in place. After
    // switching it on again the test asks just for a non-null one and leaves open whether it is
    // new.
    FTPStatusClass* before = s.FTPStatusInstance.get();
    s.SetStatusReporting(false);
    EXPECT_EQ(s.FTPStatusInstance.get(), before);
    s.SetStatusReporting(true);
    EXPECT_NE(s.FTPStatusInstance, nullptr);
}

TEST(FtpSession, TheFileNameListIsAStack)
{
    FTPSessionClass s;
    // The count is the index of the last name and not the number of names: -1 for an empty list, 0
    // for one name, 2 for three. Loops over it must allow for that.
    EXPECT_EQ(s.GetFileCount(), -1);
    s.AddFileName("a");
    EXPECT_EQ(s.GetFileCount(), 0);
    s.AddFileName("b");
    s.AddFileName("c");
    EXPECT_EQ(s.GetFileCount(), 2);
    EXPECT_EQ(s.GetNextFileName(), "c");
    EXPECT_EQ(s.GetNextFileName(), "b");
    EXPECT_EQ(s.GetNextFileName(), "a");
    // Taking from an empty list gives an empty string and leaves the count at -1, so further calls
    // do not drive it lower.
    EXPECT_EQ(s.GetNextFileName(), "");
    EXPECT_EQ(s.GetFileCount(), -1);
}

TEST(FtpSession, SetLocalFolderItemTakesTheFolderWithItsSeparator)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("fw/zarno0105.hex"), "x");
    FTPSessionClass s;
    s.SetLocalFolderItem(QFileInfo(file));
    EXPECT_EQ(s.GetLocalDirectoryPathName(), dir.filePath("fw/"));
    EXPECT_EQ(s.GetNextFileName(), "zarno0105.hex");
    // A folder is taken itself, with or without its separator.
    for (const QString& folder : {dir.filePath("fw"), dir.filePath("fw/")}) {
        // Sets another folder first, so the value left by the previous round cannot make the check
        // below pass.
        s.SetLocalDirectoryPathName("/elsewhere/");
        s.SetLocalFolderItem(QFileInfo(folder));
        EXPECT_EQ(s.GetLocalDirectoryPathName(), dir.filePath("fw/"));
    }
    EXPECT_EQ(s.GetFileCount(), -1) << "a folder adds no name";
}

TEST(FtpSession, GetDirFromPath)
{
    // The result runs up to and including the last delimiter, so a path that ends in one comes
    // back whole. Without a delimiter in the path, or with an empty one given, it is empty.
    const struct {
        const char* path;
        const char* delimiter;
        const char* dir;
    } rows[] = {
        {"/home/u/fw/a.hex", "/", "/home/u/fw/"},
        {"/home/u/fw/", "/", "/home/u/fw/"},
        {"a.hex", "/", ""},
        {"", "/", ""},
        {"/", "/", "/"},
        {"/home/u/a.hex", "", ""},
        {"C:XfwXa.bin", "x", "C:XfwX"},  // compared without regard to case
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(FTPLocalPaths::GetDirFromPath(r.path, r.delimiter), r.dir);
    }
}

TEST(FtpSession, PortArguments)
{
    // The port goes out as its high and low byte: 30003 is 117 * 256 + 51. A high byte of zero is
    // still written, as port 21 shows.
    const struct {
        const char* address;
        qint64 port;
        const char* argument;
    } rows[] = {
        {"192.168.1.20", 30003, "192,168,1,20,117,51"},
        {"192.168.1.20", 30100, "192,168,1,20,117,148"},
        {"192.168.1.20", 21, "192,168,1,20,0,21"},
        {"127.0.0.1", 65535, "127,0,0,1,255,255"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.argument);
        EXPECT_EQ(FTPSessionClass::PortArgument(r.address, r.port), r.argument);
    }
}

TEST(FtpSession, PassivePortsFrom227Replies)
{
    // The last two numbers make the port: 195 * 256 + 80 = 50000. Zero stands for every failure,
    // be it missing parentheses, too few numbers, one above 255, one too long to convert, or a
    // port that really is 0.
    const struct {
        const char* reply;
        qint64 port;  // 0: the reply names no usable port
    } rows[] = {
        {"227 Entering Passive Mode (10,0,0,5,195,80)", 50000},
        {"227 Entering Passive Mode (10,0,0,5,195,80).", 50000},
        // Without the parentheses the address is unreadable, and so is the port.
        {"227 Entering Passive Mode 10,0,0,5,195,80", 0},
        {"227 =127,0,0,1,0,1", 0},
        {"227 Entering Passive Mode ( 10, 0, 0, 5, 195, 80 )", 50000},
        {"227 Entering Passive Mode (10,0,0,5,300,5)", 0},
        {"227 Entering Passive Mode (10,0,0,5,0,0)", 0},
        {"227 Entering Passive Mode (10,0,0,5)", 0},
        {"227 Entering Passive Mode", 0},
        {"227 (99999999999999999999999,0,0,5,1,1)", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        EXPECT_EQ(FTPSessionClass::CalculatePassivePort(r.reply), r.port);
    }
    // Despite its name the result holds all six numbers joined by full stops, the two port bytes
    // included, so it cannot be used as a host address as it is.
    EXPECT_EQ(FTPSessionClass::CalculatePassiveAddress("227 Entering Passive Mode (10,0,0,5,195,80)"), "10.0.0.5.195.80");
}

TEST(FtpSession, DataPortRangeAndWrap)
{
    FTPSessionClass s;
    // The end of the range is itself a usable port: 30099 steps to 30100, and the step after that
    // wraps to 30003.
    s.DataPort = 30099;
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30100);
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30003);
    // A range of one port wraps onto itself, so the same port is used again for each transfer.
    s.SetDataPortRange(40000, 40000);
    EXPECT_EQ(s.DataPort, 40000);
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 40000);
    // The bounds are accepted in reverse order and still describe 40000 to 50000.
    s.SetDataPortRange(50000, 40000);
    EXPECT_GE(s.DataPort, 40000);
    EXPECT_LE(s.DataPort, 50000);
}

TEST(FtpSession, ReplyCodesAndNumbers)
{
    // The code is the number the line starts with. Reading stops at the first other character, so
    // "12x4" gives 12 and a leading blank gives 0, and a number too large stays at the maximum
    // instead of wrapping. "230-" and "230 " give the same code, so telling a multi-line reply
    // apart needs the character behind it.
    const struct {
        const char* line;
        qint64 code;
    } rows[] = {
        {"230 Logged in.", 230},  {"230-Welcome", 230}, {" 230 indented", 0}, {"abc", 0}, {"", 0},
        {"226", 226},            {"12x4", 12},          {"99999999999999999999999 x", std::numeric_limits<qint64>::max()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(FTPSessionClass::ReplyCodeOf(r.line), r.code);
    }
    EXPECT_EQ(FTPSessionClass::SocketErrorCode(QAbstractSocket::RemoteHostClosedError), 102);
    // Apart from the closed connection above, the errors tried here keep Qt's own enum values. A
    // refused connection is therefore 0, which must not be read as "no error".
    EXPECT_EQ(FTPSessionClass::SocketErrorCode(QAbstractSocket::ConnectionRefusedError), 0);
    EXPECT_EQ(FTPSessionClass::SocketErrorCode(QAbstractSocket::SocketTimeoutError), 5);
}

TEST(FtpSession, TheWorkingDirectoryOfA257Reply)
{
    // A doubled quote inside the path stands for one quote. In the last row the two quotes at the
    // end are such a pair, so the path is never closed and the result is empty. An empty path and
    // an unreadable reply look the same to the caller.
    const struct {
        const char* line;
        const char* path;
    } rows[] = {
        {"257 \"/pub\" is the current directory.", "/pub"},
        {"257 \"/a \"\"quoted\"\" name\" created.", "/a \"quoted\" name"},
        {"257 \"/\"", "/"},
        {"257 \"\"", ""},
        {"257 no quoted path", ""},
        {"257 \"/never closed", ""},
        {"257 \"/a\"\"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(FTPSessionClass::PwdAnswer(r.line), r.path);
    }
}

TEST(FtpSession, SuccessTexts)
{
    // The whole text has to match, full stop included, though letter case does not matter.
    // Changing the wording of such a message therefore also changes whether it counts as a
    // success.
    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("Logoff Complete."));
    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("logoff complete."));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("Logoff Complete"));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage(""));
    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("System information received."));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("Transfer Aborted"));
}

TEST(FtpSession, CommandArguments)
{
    FTPSessionClass s;
    // The answer depends on the encoding in force: the accented letters exist in Latin-1 and the
    // euro sign does not. Line ends and NUL are refused because they could end the command early
    // or start a second one.
    s.SetServerEncoding(QStringConverter::Latin1);
    EXPECT_TRUE(s.CommandIsSendable("RETR zarno0105.hex"));
    EXPECT_TRUE(s.CommandIsSendable(QString::fromUtf8("RETR \u00e9t\u00e9.txt")));
    EXPECT_FALSE(s.CommandIsSendable("RETR a\r\nDELE b"));
    EXPECT_FALSE(s.CommandIsSendable("RETR a\nb"));
    // The NUL is added as a QChar, since a C string literal would end at it and leave a harmless
    // command.
    EXPECT_FALSE(s.CommandIsSendable(QString("RETR a") + QChar(0)));
    EXPECT_FALSE(s.CommandIsSendable(QString::fromUtf8("RETR \u20ac.txt")));
    s.SetServerEncoding(QStringConverter::Utf8);
    EXPECT_TRUE(s.CommandIsSendable(QString::fromUtf8("RETR \u20ac.txt")));
}

namespace {

// Records every line its handler is given.
class ProbeSession : public FTPSessionClass {
public:
    QStringList seen;
    void begin()
    {
        // A logon type and a running operation, without a connection.
        FTPSessionType = "GetStatus";
        // Set directly and without a start routine, so NextFTPStep finds an operation under way
        // although no socket was ever opened.
        CurrentFTPStep = "START";
    }

protected:
    void ExecuteStatusSteps(const QString& line, qint64 code) override
    {
        // Does not call the base class, so the operation stays where it is and the test alone
        // decides on the next step. The step is read at the time of the call, which shows that it
        // was set before the handler ran.
        seen << QString("%1|%2|%3").arg(GetCurrentFTPStep(), line).arg(code);
    }
};

} // namespace

TEST(FtpSession, TheLocalNoopGoesStraightToTheHandlerAndKeepsTheBuffer)
{
    ProbeSession s;
    // The session's smart pointer takes ownership in the next line. The raw pointer is for reading
    // the records and is valid as long as the session keeps this object.
    RecordingStatus* status = new RecordingStatus(&s);
    s.FTPStatusInstance.reset(status);
    s.begin();
    s.Buffer = "150 partial line";
    // The reply is made up locally and handed over within this call, so its effect can be checked
    // at once without an event loop. The status text given here is not reported.
    s.NextFTPStep("STEP", "NOOP", "not shown");
    EXPECT_EQ(s.seen, QStringList{"STEP|200 NOOP command successful.|200"});
    EXPECT_EQ(s.Buffer, "150 partial line");
    EXPECT_EQ(status->responses, QStringList{"200 NOOP command successful."});
    EXPECT_TRUE(status->statuses.isEmpty());
    // Other commands are reported; one whose verb is PASS or ACCT only by that
    // verb, and a status text without what such a command carried.
    s.NextFTPStep("PASS", "PASS hunter2", "Send Password");
    s.NextFTPStep("ACCT", "ACCT billing", "");
    s.NextFTPStep("RETR", "RETR passwords.txt", "");
    // The account word sits behind SITE and in lower case, and is still recognised: the response
    // stops at "SITE acct", and "billing" becomes *** in the status text.
    s.NextFTPStep("SITE", "SITE acct billing", "Send FTP SITE command acct billing");
    s.NextFTPStep("RETR", "RETR zarno0105.hex", "Get file zarno0105.hex");
    // Ends in NOOP but is another command, so it is reported under its own name and gets no local
    // reply.
    s.NextFTPStep("F", "FORCENOOP", "");
    s.NextFTPStep("RETR", "RETR Über-Pass.hex", "Get file Über-Pass.hex");
    // The password came with the PASS command further up and is still masked in this later,
    // unrelated text. The file names around it contain "pass" or letters outside ASCII and must
    // come through unchanged.
    s.NextFTPStep("RETR", "RETR naïve.hex", "Get file naïve.hex (hunter2)");
    // mid(1) leaves out the local NOOP reply recorded at the start.
    EXPECT_EQ(status->responses.mid(1),
              (QStringList{"PASS", "ACCT", "RETR passwords.txt", "SITE acct", "RETR zarno0105.hex", "FORCENOOP",
                           "RETR Über-Pass.hex", "RETR naïve.hex"}));
    EXPECT_EQ(status->statuses,
              (QStringList{"Send Password", "", "", "Send FTP SITE command acct ***", "Get file zarno0105.hex", "",
                           "Get file Über-Pass.hex", "Get file naïve.hex (***)"}));
}

TEST(FtpStatus, LogLinesAndFlags)
{
    LogRecorder log;
    FTPStatusClass status(nullptr);
    // The expected lines below are those of the normal log. The flags are cleared as well, because
    // they are global and another test may have left them set.
    Globals::m_Verbose = false;
    Globals::FTPDone = Globals::FTPError = false;
    Globals::FTPFile = "zarnofwnotes.rtf";
    status.Successful_FTP("file transfer complete.");
    EXPECT_TRUE(Globals::FTPDone);
    EXPECT_FALSE(Globals::FTPError);
    status.Successful_FTP("Connected to Brontel server.");
    status.Successful_FTP("Logoff Complete.");
    status.Successful_FTP("Directory Change Complete.");
    status.Error_FTP("Error: 550 Nope.\n");
    EXPECT_TRUE(Globals::FTPError);
    status.Status_FTP(FTPStatusClass::ConnectingMessage());
    status.Status_FTP("Send UserID");
    status.Response_FTP("");
    // Saved and put back afterwards, since it is global. It is cleared so that the retrieval below
    // writes its line; of the two RETR responses, one of them in lower case, a single "Copying
    // files" line results.
    const bool mRETR = Globals::mRETR;
    Globals::mRETR = false;
    Globals::m_FolderPath = "/fw/";
    status.Response_FTP("retr a.hex");
    status.Response_FTP("RETR b.hex");
    Globals::mRETR = mRETR;
    // Not every call leaves a line: neither the error, "Send UserID" nor the empty response
    // appears here.
    EXPECT_EQ(log.lines, (QStringList{"Copied \"zarnofwnotes.rtf\" from Brontel", "Connected to Brontel server.", "Ready",
                                      FTPStatusClass::ConnectingMessage(), "Copying files to \"/fw/\""}));
    // Each limit still belongs to the smaller unit: 1024 is shown in bytes and 1048576 in KB, and
    // one byte more moves up. KB are rounded to whole numbers (1600 / 1024 = 1.56 gives 2), MB
    // keep one decimal.
    const struct {
        qint64 bytes;
        const char* text;
    } rows[] = {{0, "0 bytes"},     {1024, "1024 bytes"}, {1025, "1 KB"},         {1600, "2 KB"},
                {1048576, "1024 KB"}, {1048577, "1.0 MB"}, {5 * 1048576, "5.0 MB"}};
    for (const auto& r : rows)
        EXPECT_EQ(status.FormatBytes(r.bytes), r.text);
}

namespace {

// Reaches the session's local-side members.
class LocalSideSession : public FTPSessionClass {
public:
    using FTPSessionClass::AddFile;
    using FTPSessionClass::DeleteLocalFile;
    using FTPSessionClass::Files;
    using FTPSessionClass::GetFileFromPath;
    using FTPSessionClass::GetNextFolderItem;
    using FTPSessionClass::Paths;
    using FTPSessionClass::UploadKinds;
};

} // namespace

TEST(FtpSession, FolderItemPileGivesTheLastAddedFirst)
{
    LocalSideSession s;
    // An empty pile gives an empty optional, so callers can tell "nothing left" from an item; the
    // last check repeats this after the pile has been used up.
    EXPECT_FALSE(s.GetNextFolderItem().has_value());
    s.AddFile(QFileInfo("/tmp/a"));
    s.AddFile(QFileInfo("/tmp/b"));
    EXPECT_EQ(s.GetNextFolderItem()->filePath(), "/tmp/b");
    EXPECT_EQ(s.GetNextFolderItem()->filePath(), "/tmp/a");
    EXPECT_FALSE(s.GetNextFolderItem().has_value());
}

TEST(FtpSession, LocalSideWorksInTheLocalDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("tree/sub");
    for (const char* name : {"tree/a.bin", "tree/sub/b.bin", "keep.bin", "gone.bin"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    LocalSideSession s;
    // The folder goes in with its separator and becomes the local directory, against which the
    // plain names below are resolved.
    s.SetLocalFolderItem(QFileInfo(dir.path() + "/"));

    EXPECT_TRUE(s.DeleteLocalFile(QStringLiteral("gone.bin")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone.bin")));
    EXPECT_FALSE(s.DeleteLocalFile(QStringLiteral("../keep.bin"))) << "only plain names";
    EXPECT_FALSE(s.DeleteLocalFile(QStringLiteral("tree"))) << "never a folder";
    // The QFileInfo form takes a full path and is not held to plain names, unlike the string form
    // above.
    EXPECT_TRUE(s.DeleteLocalFile(QFileInfo(dir.filePath("keep.bin"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("keep.bin")));

    EXPECT_EQ(s.GetFileFromPath("/pub/fw"), "fw");
    ASSERT_TRUE(s.GetFiles(QString(), dir.filePath("tree")));
    // The list is a walk written out in order: "*" marks entering a folder and "*UP" leaving it,
    // so the two folders need two "*UP" entries at the end.
    EXPECT_EQ(s.Files, QStringList({"*tree", "a.bin", "*sub", "b.bin", "*UP", "*UP"}));
    // The three lists run in parallel, one entry per step, so code that adds to or takes from one
    // must do the same with the others.
    EXPECT_EQ(s.Paths.size(), s.Files.size());
    EXPECT_EQ(s.UploadKinds.size(), s.Files.size());
}
