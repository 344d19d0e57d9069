#include "ftp/FTPSessionClass.h"

#include "core/Globals.h"
#include "core/Utf8.h"
#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPConnectionTimer.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPLocalPaths.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const QString kLocalNoop = QStringLiteral("200 NOOP command successful.");

bool same(const QString& a, QStringView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

double microseconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) * 1000.0;
}

bool asciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A reply's last line: "ddd" or "ddd text" (three ASCII digits).
bool isFinalReplyLine(const QString& line)
{
    return line.size() >= 3 && asciiDigit(line.at(0)) && asciiDigit(line.at(1)) && asciiDigit(line.at(2))
        && (line.size() == 3 || line.at(3) == u' ');
}

bool isPreliminary(qint64 code)
{
    return code >= 100 && code <= 199;
}

// The first line of a multi-line reply: "ddd-text".
bool isReplyOpeningLine(const QString& line)
{
    return line.size() >= 4 && line.at(3) == u'-' && asciiDigit(line.at(0)) && asciiDigit(line.at(1))
        && asciiDigit(line.at(2));
}

QChar asciiUpper(QChar c)
{
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 0x20) : c;
}

// Where the first CRLF of the buffer starts; -1 when it holds none (one
// memchr per line, where a general substring search costs more than the line).
qsizetype lineEnd(const QByteArray& buffer)
{
    const char* begin = buffer.constData();
    const char* end = begin + buffer.size();
    for (const char* p = begin; p < end;) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            return -1;
        if (lf > begin && lf[-1] == '\r')
            return lf - 1 - begin;
        p = lf + 1;
    }
    return -1;
}

// Whether word is `upper` (upper-case ASCII) in any letter case.
bool isAsciiWord(QStringView word, QStringView upper)
{
    if (word.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (asciiUpper(word[i]) != upper[i])
            return false;
    return true;
}

// The word of text that begins at or after `from` (blanks skipped); `end`
// receives where it ends.
QStringView nextWord(QStringView text, qsizetype from, qsizetype* end)
{
    qsizetype begin = from;
    while (begin < text.size() && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    qsizetype stop = begin;
    while (stop < text.size() && text[stop] != u' ' && text[stop] != u'\t')
        ++stop;
    *end = stop;
    return text.mid(begin, stop - begin);
}

// Whether text holds word: a scan for its first character, then a compare.
// The general search sets up a hash on every call, and it runs on every log
// line, nearly none of which holds a secret.
bool holds(QStringView text, QStringView word)
{
    if (word.isEmpty())
        return false;
    const QChar first = word.front();
    for (qsizetype i = text.indexOf(first); i >= 0 && i + word.size() <= text.size(); i = text.indexOf(first, i + 1)) {
        if (text.mid(i, word.size()) == word)
            return true;
    }
    return false;
}

// A password of blanks alone hides nothing and is not looked for.
bool blank(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// For a command whose verb (its first word, or the word after SITE) carries
// a secret (PASS, ACCT, PASSWD or PSWD, in any case): where that verb ends;
// -1 for any other text.
qsizetype secretVerbEnd(QStringView text)
{
    qsizetype end = 0;
    QStringView verb = nextWord(text, 0, &end);
    if (isAsciiWord(verb, u"SITE"))
        verb = nextWord(text, end, &end);
    for (QStringView secretVerb : {u"PASS", u"ACCT", u"PASSWD", u"PSWD"})
        if (isAsciiWord(verb, secretVerb))
            return end;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- construction

FTPSessionClass::FTPSessionClass()
{
    Construct();
}

FTPSessionClass::FTPSessionClass(const QString& id)
{
    Construct();
    ID = id;
}

FTPSessionClass::~FTPSessionClass()
{
    m_Running = false;
    DropConnections();
    if (ConnectionTimer)
        ConnectionTimer->Session = nullptr;
}

void FTPSessionClass::Construct()
{
    DataPortStart = 30003;
    DataPortEnd = 30100;
    DataPort = DataPortStart + qint64(QRandomGenerator::global()->generateDouble() * double(DataPortEnd - DataPortStart));
    CommandPort = 21;
    Timeout = 20000;
    SendBufferSize = 2048;
    ServerTextEncoding = QStringConverter::Utf8;
    PassiveMode = true;
    FTPTransferType = QStringLiteral("I");
    ShowInvisible = false;
    UseNameList = false;
    FTPKelvaneCRLF = QStringLiteral("\r\n");
    FileDelimiter = QStringLiteral("/");
    ConnectionTimer = new FTPConnectionTimer(this);
    FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
    SessionStartTime = microseconds();
}

// ---------------------------------------------------------------- settings

void FTPSessionClass::SetLoginInfo(const QString& address, const QString& user, const QString& password)
{
    ServerAddress = address;
    ServerUserID = user;
    ServerPassword = password;
}

void FTPSessionClass::AddFileName(const QString& name) { Files.append(name); }
void FTPSessionClass::SetLocalDirectoryPathName(const QString& path) { LocalDirectory = path; }
void FTPSessionClass::SetServerDirectoryPathName(const QString& path) { ServerDirectory = path; }
QString FTPSessionClass::GetLocalDirectoryPathName() const { return LocalDirectory; }
QString FTPSessionClass::GetServerDirectoryPathName() const { return ServerDirectory; }

QString FTPSessionClass::GetNextFileName()
{
    return Files.isEmpty() ? QString() : Files.takeLast();
}

qint64 FTPSessionClass::GetFileCount() const { return Files.size() - 1; }

void FTPSessionClass::DeleteFileName(const QString& name)
{
    for (qsizetype i = 0; i < Files.size(); ++i) {
        if (same(Files.at(i), name)) {
            Files.removeAt(i);
            return;
        }
    }
}

void FTPSessionClass::NextDataPort()
{
    ++DataPort;
    if (DataPort > DataPortEnd)
        DataPort = DataPortStart;
}

void FTPSessionClass::SetDataPortRange(qint64 first, qint64 last)
{
    DataPortStart = first;
    DataPortEnd = last;
    DataPort = first + qint64(QRandomGenerator::global()->generateDouble() * double(last - first));
}

void FTPSessionClass::SetTimeoutSeconds(qint64 seconds)
{
    Timeout = seconds > std::numeric_limits<qint64>::max() / 1000 ? std::numeric_limits<qint64>::max() : seconds * 1000;
}

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (on)
        FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
}

void FTPSessionClass::SetServerEncoding(QStringConverter::Encoding encoding) { ServerTextEncoding = encoding; }

void FTPSessionClass::SetLocalFolderItem(const QFileInfo& item)
{
    if (item.isDir()) {
        // The folder itself, in the folder form that ends with the separator.
        const QString folder = QDir::cleanPath(item.absoluteFilePath());
        LocalDirectory = folder.endsWith(FileDelimiter) ? folder : folder + FileDelimiter;
        return;
    }
    LocalDirectory = GetDirFromPath(item.absoluteFilePath());
    AddFileName(item.fileName());
}

QString FTPSessionClass::GetDirFromPath(const QString& path) const
{
    return FTPLocalPaths::GetDirFromPath(path, FileDelimiter);
}

QString FTPSessionClass::GetFileFromPath(const QString& path) const { return FTPLocalPaths::GetFileFromPath(path); }

bool FTPSessionClass::GetFiles(const QString& prefix, const QString& path)
{
    Q_UNUSED(prefix);
    FTPLocalPaths::UploadList list;
    list.Files = Files;
    list.Paths = Paths;
    list.Kinds = UploadKinds;
    // Every name but the top folder's own goes to the server in a command.
    const QString message = FTPLocalPaths::GetFiles(path, FileDelimiter, list,
                                                    [this](const QString& name) { return CommandIsSendable(name); });
    TreePassedOver += list.PassedOver;
    if (!message.isEmpty()) {
        EndFTPSession(message);
        return false;
    }
    Files = list.Files;
    Paths = list.Paths;
    UploadKinds = list.Kinds;
    return true;
}

bool FTPSessionClass::DeleteLocalFile(const QString& name)
{
    return FTPLocalPaths::DeleteLocalFile(GetLocalDirectoryPathName(), name);
}

bool FTPSessionClass::DeleteLocalFile(const QFileInfo& item)
{
    return FTPLocalPaths::DeleteLocalFile(item.absolutePath(), item.fileName());
}

void FTPSessionClass::AddFile(const QFileInfo& item) { FileFolderItems.append(item); }

std::optional<QFileInfo> FTPSessionClass::GetNextFolderItem()
{
    if (FileFolderItems.isEmpty())
        return std::nullopt;
    return FileFolderItems.takeLast();
}

QString FTPSessionClass::GetCurrentFTPStep() const { return CurrentFTPStep; }
QString FTPSessionClass::GetFTPSessionType() const { return FTPSessionType; }
bool FTPSessionClass::HasCommandSocket() const { return !CommandSocket.isNull(); }
bool FTPSessionClass::HasDataSocket() const { return !DataSocket.isNull(); }
FTPDataSocket* FTPSessionClass::GetDataSocket() const { return DataSocket; }

bool FTPSessionClass::VerifyNoLogin() const
{
    return ServerUserID.isEmpty() && ServerPassword.isEmpty() && ServerAddress.isEmpty();
}

double FTPSessionClass::CalcSessionTime() const
{
    return (microseconds() - SessionStartTime) / 1000000.0;
}

// ---------------------------------------------------------------- text and numbers

qint64 FTPSessionClass::SaturatingNumber(QStringView text)
{
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

qint64 FTPSessionClass::ReplyCodeOf(const QString& line)
{
    return SaturatingNumber(line);
}

QString FTPSessionClass::DecodeServerText(const QByteArray& bytes) const
{
    // A byte order mark is text like any other: names round-trip byte for byte.
    // Stateless: a sequence cut off at the end is an error like any other,
    // not a state kept for bytes that never come.
    QStringDecoder decoder(ServerTextEncoding,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError() && ServerTextEncoding == QStringConverter::Utf8)
        return Utf8::decodeEscaped(bytes);
    return text;
}

QString FTPSessionClass::LoggedText(const QString& text) const
{
    const qsizetype verbEnd = secretVerbEnd(text);
    if (verbEnd >= 0)
        return text.left(verbEnd).trimmed();
    return MaskedText(text);
}

QString FTPSessionClass::MaskedText(const QString& text) const
{
    // Nearly every line holds no secret: that is found without a copy (a
    // replace builds a search table whether it finds anything or not).
    const bool password = !blank(ServerPassword) && holds(text, ServerPassword);
    if (!password && std::none_of(m_Secrets.cbegin(), m_Secrets.cend(), [&](const QString& s) { return holds(text, s); }))
        return text;
    QStringList secrets = m_Secrets;
    if (!blank(ServerPassword))
        secrets.append(ServerPassword);
    // A secret inside a longer one must not leave the rest of that one shown.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString shown = text;
    for (const QString& secret : secrets)
        shown.replace(secret, QStringLiteral("***"));
    return shown;
}

void FTPSessionClass::NoteSecret(const QString& command)
{
    const qsizetype verbEnd = secretVerbEnd(command);
    if (verbEnd < 0)
        return;
    // The whole argument, and each of its words (an old and a new password),
    // split on blanks as the command's words are.
    const QString argument = command.mid(verbEnd).trimmed();
    QStringList secrets;
    for (qsizetype end = verbEnd;;) {
        const QStringView word = nextWord(command, end, &end);
        if (word.isEmpty())
            break;
        secrets.append(word.toString());
    }
    if (secrets.size() > 1)
        secrets.prepend(argument);
    for (const QString& secret : secrets)
        if (!m_Secrets.contains(secret))
            m_Secrets.append(secret);
}

bool FTPSessionClass::CommandIsSendable(const QString& command) const
{
    for (QChar c : command)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    QStringEncoder encoder(ServerTextEncoding);
    const QByteArray bytes = encoder(command);
    return !encoder.hasError();
}

int FTPSessionClass::SocketErrorCode(int qtSocketError)
{
    return qtSocketError == QAbstractSocket::RemoteHostClosedError ? 102 : qtSocketError;
}

QString FTPSessionClass::BufferText() const
{
    // Bounded as a reply is: a server may have sent far more behind the reply.
    if (Buffer.size() <= MaxReply)
        return DecodeServerText(Buffer);
    qsizetype cut = MaxReply;
    // Never inside a character: its first bytes alone would read as invalid.
    if (ServerTextEncoding == QStringConverter::Utf8)
        while (cut > MaxReply - 3 && (uchar(Buffer.at(cut)) & 0xC0) == 0x80)
            --cut;
    return DecodeServerText(Buffer.left(cut));
}

bool FTPSessionClass::SuccessfulMessage(const QString& message)
{
    static const char16_t* const texts[] = {
        u"File has been deleted.", u"The file list has been transferred.", u"File Transfer Complete.",
        u"File Rename Complete.", u"The directory has been deleted.", u"Directory Transfer Complete.",
        u"Directory Change Complete.", u"Empty Directory Removed.", u"Directory Created.",
        u"The working directory has been transferred.", u"Connected to Brontel server.", u"Logoff Complete.",
        u"Chmod Command Complete.", u"System information received.",
    };
    for (const char16_t* t : texts)
        if (same(message, QStringView(t)))
            return true;
    return false;
}

// ---------------------------------------------------------------- step driver

void FTPSessionClass::ResetConnectionTimer()
{
    if (!ConnectionTimer)
        ConnectionTimer = new FTPConnectionTimer(this);
    // Waiting for a data channel to close after the final reply is a wait
    // like any other: data still arriving re-arms it.
    ConnectionTimer->Arm(int(qBound(qint64(0), Timeout, qint64(std::numeric_limits<int>::max()))));
}

void FTPSessionClass::NextFTPStep(const QString& step, const QString& command, const QString& statusText)
{
    ResetConnectionTimer();
    CurrentFTPStep = step;
    const quint64 stepNumber = ++m_StepNumber;
    const bool running = m_Running;

    if (same(command, u"NOOP")) {
        // The local reply goes straight to the handler; Buffer keeps what it holds.
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(kLocalNoop);
        // Logging can run the event loop: when an event has meanwhile moved the
        // operation on (or ended it), this reply belongs to no step any more.
        if (stepNumber != m_StepNumber || (running && !m_Running))
            return;
        // The abort's own line leaves a reply that has come in part as it is.
        if (!StepIs(FTPSessionType, u"AbortTransfer")) {
            m_ReplyText = kLocalNoop;
            m_ReplyComplete = true;
        }
        Dispatch(kLocalNoop, 200);
        return;
    }

    const QString wire = same(command, u"FORCENOOP") ? QStringLiteral("NOOP") : command;
    if (!CommandIsSendable(wire)) {
        EndFTPSession(QStringLiteral("Error: Invalid character in command argument."));
        return;
    }
    if (!wire.isEmpty() && CommandSocket) {
        if (wire.startsWith(u"TYPE ", Qt::CaseInsensitive))
            m_TypeOnServer = wire.mid(5).trimmed().toUpper();
        QStringEncoder encoder(ServerTextEncoding);
        QByteArray bytes = encoder(wire);
        bytes += "\r\n";
        CommandSocket->write(bytes);
        if (m_RepliesOwed++ == 0)
            m_Preliminaries = 0;
        CommandSocket->flush();  // out now: the server works while the step is logged
    }

    // Secrets never reach the log, neither in the command nor in a status
    // text or a reply that repeats them.
    NoteSecret(command);
    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        FTPStatusInstance->Response_FTP(LoggedText(command));
        if (FTPStatusInstance)
            FTPStatusInstance->Status_FTP(LoggedText(statusText));
    }
}

void FTPSessionClass::ParseCommandBuffer()
{
    const qsizetype end = lineEnd(Buffer);
    if (end < 0)
        return;
    const QString line = DecodeServerText(Buffer.left(end));
    Buffer.remove(0, end + 2);

    if (!m_Running) {
        // Nothing is waiting for it: only trace mode shows it.
        if (m_MultiLineCode.isEmpty() && isFinalReplyLine(line))
            NoteReply(ReplyCodeOf(line));
        Globals::SetStatusText(MaskedText(line), true);
        return;
    }
    if (m_MultiLineCode.isEmpty() && !isFinalReplyLine(line) && !isReplyOpeningLine(line)) {
        // No reply: a line outside any reply moves nothing on.
        if (FTPStatusInstance)
            FTPStatusInstance->Response_FTP(MaskedText(line));
        return;
    }
    ResetConnectionTimer();
    const qint64 code = ReplyCodeOf(line);

    // RFC 959: after "ddd-" (three ASCII digits, as codes are read) every line
    // belongs to the reply until one that begins "ddd " or is exactly "ddd";
    // only a reply's final line is dispatched.
    bool final = true;
    if (!m_MultiLineCode.isEmpty()) {
        if (line == m_MultiLineCode || line.startsWith(m_MultiLineCode + u' '))
            m_MultiLineCode.clear();
        else
            final = false;
    } else if (isReplyOpeningLine(line)) {
        m_MultiLineCode = line.left(3);
        final = false;
    }

    if (m_ReplyComplete) {
        m_ReplyText.clear();
        m_ReplyBytes = 0;
    }
    m_ReplyBytes += end + 2;
    if (m_ReplyBytes > MaxReply) {
        // A reply without end: the rest of it can never be told from the
        // replies after it, so the connection goes.
        m_MultiLineCode.clear();
        m_ReplyText.clear();
        m_ReplyComplete = true;
        Buffer.clear();
        if (CommandSocket)
            CommandSocket->abort();
        EndFTPSession(QStringLiteral("Error: Reply too long. Ending session."));
        return;
    }
    m_ReplyText += m_ReplyText.isEmpty() ? line : u'\n' + line;
    m_ReplyComplete = final;
    const bool completion = final && NoteReply(code);

    if (FTPStatusInstance)
        FTPStatusInstance->Response_FTP(MaskedText(line));
    if (!final || !m_Running)
        return;
    if (m_EndingAfterReplies) {
        // An owed reply: it only completes the ending that waits for it.
        if (code >= 400 && m_OwedErrorReply.isEmpty())
            m_OwedErrorReply = m_ReplyText;
        if (completion && m_RepliesOwed == 0)
            FinishOwedEnding();
        return;
    }
    // A command's later 1yz lines (a repeat, another size) are only logged:
    // the step has taken the first.
    if (isPreliminary(code) && !completion && m_Preliminaries > 1)
        return;
    Dispatch(line, code);
}

bool FTPSessionClass::NoteReply(qint64 code)
{
    if (m_RepliesOwed <= 0)
        return false;
    if (isPreliminary(code)) {
        ++m_Preliminaries;
        // The one 1yz that completes: a second one of the command an abort
        // broke off, once ABOR is out (a broken transfer's report).
        if (!m_InterruptedOwed || !StepIs(CurrentFTPStep, u"ABORT") || m_Preliminaries < 2)
            return false;
    }
    --m_RepliesOwed;
    m_Preliminaries = 0;
    m_InterruptedOwed = false;  // the oldest command, so the one broken off, has had it
    return true;
}

void FTPSessionClass::ParseCommandBuffer(qint64 code)
{
    if (!m_Running)
        return;
    ResetConnectionTimer();
    Dispatch(QStringLiteral("x     "), code);
}

void FTPSessionClass::Dispatch(const QString& line, qint64 code)
{
    using Handler = void (FTPSessionClass::*)(const QString&, qint64);
    // Views, so that their lengths are known without a scan on every reply.
    static const struct {
        QStringView type;
        Handler handler;
    } table[] = {
        {u"AbortTransfer", &FTPSessionClass::ExecuteAbortTransferSteps},
        {u"ChangeDir", &FTPSessionClass::ExecuteChangeDirSteps},
        {u"ParentDir", &FTPSessionClass::ExecuteParentDirSteps},
        {u"PutDir", &FTPSessionClass::ExecutePutDirSteps},
        {u"PutDirImmediate", &FTPSessionClass::ExecutePutDirImmediateSteps},
        {u"PutFile", &FTPSessionClass::ExecutePutFileSteps},
        {u"PutSingleFile", &FTPSessionClass::ExecutePutSingleFileSteps},
        {u"RestartPutSingleFile", &FTPSessionClass::ExecuteRestartPutSingleFileSteps},
        {u"GetDirList", &FTPSessionClass::ExecuteGetDirListSteps},
        {u"GetDirListImmediate", &FTPSessionClass::ExecuteGetDirListImmediateSteps},
        {u"GetFile", &FTPSessionClass::ExecuteGetFileSteps},
        {u"GetSingleFile", &FTPSessionClass::ExecuteGetSingleFileSteps},
        {u"RestartGetSingleFile", &FTPSessionClass::ExecuteRestartGetSingleFileSteps},
        {u"GetDir", &FTPSessionClass::ExecuteGetDirSteps},
        {u"GetDirImmediate", &FTPSessionClass::ExecuteGetDirImmediateSteps},
        {u"DeleteFile", &FTPSessionClass::ExecuteDeleteFileSteps},
        {u"DeleteSingleFile", &FTPSessionClass::ExecuteDeleteSingleFileSteps},
        {u"DeleteDir", &FTPSessionClass::ExecuteDeleteDirSteps},
        {u"DeleteDirImmediate", &FTPSessionClass::ExecuteDeleteDirImmediateSteps},
        {u"RemoveDir", &FTPSessionClass::ExecuteRemoveDirSteps},
        {u"MakeDir", &FTPSessionClass::ExecuteMakeDirSteps},
        {u"RenameFile", &FTPSessionClass::ExecuteRenameFileSteps},
        {u"RenameSingleFile", &FTPSessionClass::ExecuteRenameSingleFileSteps},
        {u"ChmodSingleFile", &FTPSessionClass::ExecuteChmodSingleFileSteps},
        {u"GetWorkingDir", &FTPSessionClass::ExecuteGetWorkingDirSteps},
        {u"Logon", &FTPSessionClass::ExecuteLogonSteps},
        {u"Logoff", &FTPSessionClass::ExecuteLogoffSteps},
        {u"GetSystemInfo", &FTPSessionClass::ExecuteSystemInfoSteps},
        {u"GetStatus", &FTPSessionClass::ExecuteStatusSteps},
        {u"SITECommand", &FTPSessionClass::ExecuteSITESteps},
        {u"DirectCommand", &FTPSessionClass::ExecuteDirectCommandSteps},
    };
    for (const auto& row : table) {
        if (same(FTPSessionType, row.type)) {
            (this->*row.handler)(line, code);
            return;
        }
    }
}

void FTPSessionClass::Report(const QString& message, bool evenEmpty)
{
    if (!FTPStatusInstance || (message.isEmpty() && !evenEmpty))
        return;
    // What a tree operation left out is told however it ends.
    ReportPassedOver();
    if (!FTPStatusInstance)
        return;
    if (SuccessfulMessage(message))
        FTPStatusInstance->Successful_FTP(message);
    else
        FTPStatusInstance->Error_FTP(MaskedText(message));  // it may quote the server
}

void FTPSessionClass::EndFTPSession(const QString& message)
{
    // Every operation ends once; later calls (a socket error after the end,
    // a second failure in the same event) do nothing.
    if (!m_Running)
        return;
    if (m_EventDepth == 0) {
        // A caller outside the session's code (the application's watchdog)
        // ends the operation now, whatever step it waits in. A reply still
        // owed (the greeting too) or a handshake under way could reach the
        // next operation: the control connection then goes, as at the time-out.
        EventScope scope(this);
        m_PendingEnding.clear();
        m_OwedErrorReply.clear();
        if (m_RepliesOwed > 0 || m_TlsWait || StepIs(CurrentFTPStep, u"CONNECT"))
            DropConnections();
        FinishEnding(message);
        return;
    }
    // The session's own handlers leave a wait for the owed replies as it is.
    if (m_EndingAfterReplies)
        return;
    if (!SuccessfulMessage(message) && WaitForOwedReplies(message))
        return;
    FinishEnding(message);
}

void FTPSessionClass::FinishEnding(const QString& message)
{
    StopOperation();
    KeepTreeLocalDirectory(SuccessfulMessage(message));
    if (!IgnoreCancel)
        DropConnections();
    Report(message);
}

bool FTPSessionClass::WaitForOwedReplies(const QString& message)
{
    // The abort reads the owed replies itself.
    if (m_RepliesOwed <= 0 || m_TlsWait || m_ControlFailed || !CommandSocket
        || CommandSocket->state() != QAbstractSocket::ConnectedState || StepIs(FTPSessionType, u"AbortTransfer"))
        return false;
    m_EndingAfterReplies = true;
    m_PendingEnding = message;
    m_OwedErrorReply.clear();
    m_AwaitingClose = false;
    // The server learns of the failure, and the transfer's local file goes.
    if (DataSocket)
        DataSocket->CloseChannel();
    ResetConnectionTimer();
    return true;
}

void FTPSessionClass::FinishOwedEnding()
{
    QString message = m_PendingEnding;
    if (!m_OwedErrorReply.isEmpty())
        message += QStringLiteral(" (server reply: ") + m_OwedErrorReply + u')';
    m_EndingAfterReplies = false;
    m_PendingEnding.clear();
    m_OwedErrorReply.clear();
    FinishEnding(message);
}

void FTPSessionClass::StopOperation()
{
    m_Running = false;
    m_TlsWait = false;
    m_AwaitingClose = false;
    m_EndingAfterReplies = false;
    m_InterruptedOwed = false;
    m_MultiLineCode.clear();
    if (ConnectionTimer)
        ConnectionTimer->stop();
    if (DataSocket)
        DataSocket->CloseChannel();
}

void FTPSessionClass::CancelFTPSession(const QString& message)
{
    // Unlike EndFTPSession: reports even an empty message, and always closes.
    StopOperation();
    KeepTreeLocalDirectory(SuccessfulMessage(message));
    DropConnections();
    Report(message, true);
}

bool FTPSessionClass::SocketsActive()
{
    QString message;
    if (!DataSocket)
        message = QStringLiteral("Data Socket is no longer active.");
    else if (!CommandSocket)
        message = QStringLiteral("Command Socket is no longer active.");
    else if (CommandSocket->state() != QAbstractSocket::ConnectedState)
        message = QStringLiteral("Connection Lost.");
    if (message.isEmpty())
        return true;
    // The starter that asked has not begun: report its failure, change nothing else.
    Report(message);
    return false;
}

void FTPSessionClass::DropConnections()
{
    m_RepliesOwed = 0;
    m_Preliminaries = 0;
    m_InterruptedOwed = false;
    m_TypeOnServer.clear();
    if (CommandSocket) {
        FTPCommandSocket* socket = CommandSocket;
        CommandSocket = nullptr;
        socket->Session = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();  // may be inside one of its own signals
    }
    if (DataSocket) {
        FTPDataSocket* socket = DataSocket;
        DataSocket = nullptr;
        socket->Session = nullptr;
        socket->CloseChannel();
        socket->deleteLater();
    }
    m_ProtectData = false;
}

void FTPSessionClass::NewConnections()
{
    DropConnections();
    m_ControlFailed = false;
    DataSocket = new FTPDataSocket(this);
    CommandSocket = new FTPCommandSocket(this);
}

// ---------------------------------------------------------------- events

void FTPSessionClass::DeferEvent(QObject* source, std::function<void()> event)
{
    m_HeldEvents.push_back({source, std::move(event)});
    if (m_EventDepth == 0)
        PostDrain();
}

FTPSessionClass::EventScope::~EventScope()
{
    if (!session_)
        return;  // an event ended the session's life
    if (--session_->m_EventDepth == 0 && !session_->m_HeldEvents.empty())
        session_->PostDrain();
}

void FTPSessionClass::PostDrain()
{
    if (m_DrainPosted)
        return;
    m_DrainPosted = true;
    // Posted, so that it runs from the event loop with no socket signal on the stack.
    QMetaObject::invokeMethod(this, [this] { DrainHeldEvents(); }, Qt::QueuedConnection);
}

void FTPSessionClass::DrainHeldEvents()
{
    m_DrainPosted = false;
    // Inside an event (a pump nested in it ran this): that event posts again
    // when it returns.
    if (m_EventDepth > 0)
        return;
    QPointer<FTPSessionClass> self(this);
    while (self && m_EventDepth == 0 && !m_HeldEvents.empty()) {
        HeldEvent held = std::move(m_HeldEvents.front());
        m_HeldEvents.pop_front();
        if (!held.source)
            continue;
        EventScope scope(this);
        held.run();
    }
}

// ---------------------------------------------------------------- control connection

void FTPSessionClass::ControlDataAvailable()
{
    QPointer<FTPCommandSocket> socket = CommandSocket;
    if (!socket)
        return;
    if (m_TlsWait)
        return;  // the handshake owns the connection until it is done
    // A log line may pump the event loop, and Qt does not signal again for
    // bytes already waiting: keep reading until nothing is left.
    while (socket && socket == CommandSocket && socket->bytesAvailable() > 0 && !m_TlsWait) {
        Buffer += socket->read(socket->bytesAvailable());  // readAll() allocates a whole read chunk each time
        while (socket == CommandSocket && !m_TlsWait) {
            const qsizetype end = lineEnd(Buffer);
            if (end > MaxReplyLine || (end < 0 && Buffer.size() > MaxReplyLine)) {
                Buffer.clear();
                // The stream cannot be trusted any more: the connection goes.
                socket->abort();
                if (m_Running)
                    EndFTPSession(QStringLiteral("Error: Reply line too long. Ending session."));
                return;
            }
            if (end < 0)
                break;
            ParseCommandBuffer();
        }
    }
}

void FTPSessionClass::ControlError(int qtError)
{
    if (m_TlsWait && qtError == QAbstractSocket::SslHandshakeFailedError)
        return;  // reported by sslErrors
    // What came before the close is handled first: it may be the reply that
    // ends the step, or the one that says why the server closed.
    ControlDataAvailable();
    m_ControlFailed = true;
    if (!m_Running)
        return;
    if (m_EndingAfterReplies) {
        FinishOwedEnding();
        return;
    }
    if (same(CurrentFTPStep, u"QUIT")) {
        // After QUIT the server's close, with or without its 221, ends the
        // operation as the 221 would.
        ParseCommandBuffer(221);
        return;
    }
    EndFTPSession(QStringLiteral("Error: %1").arg(SocketErrorCode(qtError)));
}

void FTPSessionClass::TimerEvent()
{
    // Re-armed while the event was held: the time has not run out.
    if (ConnectionTimer && ConnectionTimer->isActive())
        return;
    if (m_Running || m_TlsWait)
        TimerFired();
}

void FTPSessionClass::TimerFired()
{
    if (m_EndingAfterReplies) {
        // The owed reply did not come: it must never reach another operation.
        DropConnections();
        FinishOwedEnding();
    } else if (m_TlsWait) {
        if (CommandSocket)
            CommandSocket->abort();
        EndFTPSession(QStringLiteral("Error: The secure connection timed out. Ending session."));
    } else if (m_AwaitingClose) {
        EndFTPSession(QStringLiteral("Error: The data connection did not close."));
    } else {
        // A reply the server still owes could be taken for the next
        // operation's: the control connection goes, as the text says, even
        // on a session kept open.
        if (m_Running)
            DropConnections();
        EndFTPSession(QStringLiteral("Error: The connection timed out. Ending session."));
    }
}

void FTPSessionClass::StartTls()
{
    if (!CommandSocket)
        return;
    // Bytes that came in the clear after the 234 are not part of the secure session.
    Buffer.clear();
    CommandSocket->readAll();
    m_TlsWait = true;
    QSslConfiguration config = CommandSocket->sslConfiguration();
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    CommandSocket->setSslConfiguration(config);
    CommandSocket->setPeerVerifyName(ServerAddress);
    ResetConnectionTimer();
    CommandSocket->startClientEncryption();
}

void FTPSessionClass::TlsEncrypted()
{
    if (!m_TlsWait)
        return;
    m_TlsWait = false;
    NextFTPStep(QStringLiteral("PBSZ"), QStringLiteral("PBSZ 0"), QStringLiteral("Sending PBSZ"));
    // Replies that arrived with the handshake's last bytes.
    if (CommandSocket && CommandSocket->bytesAvailable() > 0)
        ControlDataAvailable();
}

void FTPSessionClass::TlsFailed(const QString& reason)
{
    m_TlsWait = false;
    if (CommandSocket)
        CommandSocket->abort();
    EndFTPSession(QStringLiteral("Error: The server's certificate could not be verified. ") + reason);
}

QSslConfiguration FTPSessionClass::DataSslConfiguration() const
{
    // A plain channel has no use for it. One empty configuration serves them
    // all: making one loads Qt's default Diffie-Hellman parameters each time.
    static const QSslConfiguration none;
    if (!m_ProtectData)
        return none;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (CommandSocket)
        config.setSessionTicket(CommandSocket->sslConfiguration().sessionTicket());
    return config;
}

// ---------------------------------------------------------------- data ports

QString FTPSessionClass::BuildPortString() const
{
    QString address;
    if (CommandSocket) {
        QHostAddress local = CommandSocket->localAddress();
        bool ok = false;
        const quint32 v4 = local.toIPv4Address(&ok);
        address = ok ? QHostAddress(v4).toString() : local.toString();
    }
    return PortArgument(address, DataPort);
}

QString FTPSessionClass::PortArgument(const QString& dottedAddress, qint64 port)
{
    QString argument = dottedAddress;
    argument.replace(u'.', u',');
    return argument + QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
}

qint64 FTPSessionClass::CalculatePassivePort(const QString& reply)
{
    static const QRegularExpression six(
        QStringLiteral("(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
    // The numbers stand in parentheses, as CalculatePassiveAddress reads them.
    const qsizetype open = reply.indexOf(u'(');
    if (open < 0)
        return 0;
    const QRegularExpressionMatch m = six.match(reply, open + 1);
    if (!m.hasMatch())
        return 0;
    qint64 n[6];
    for (int i = 0; i < 6; ++i) {
        n[i] = SaturatingNumber(m.capturedView(i + 1));
        if (n[i] > 255)
            return 0;
    }
    return n[4] * 256 + n[5];
}

QString FTPSessionClass::CalculatePassiveAddress(const QString& reply)
{
    const qsizetype open = reply.indexOf(u'(');
    if (open < 0)
        return QString();
    const qsizetype close = reply.indexOf(u')', open + 1);
    QString inside = reply.mid(open + 1, close < 0 ? -1 : close - open - 1);
    return inside.replace(u',', u'.');
}

bool FTPSessionClass::CalcSetPassivePort(const QString& reply)
{
    const qint64 port = CalculatePassivePort(reply);
    if (port < 1 || port > 65535) {
        EndFTPSession(QStringLiteral("Error: ") + reply);
        return false;
    }
    SetPassivePort(port);
    return true;
}

void FTPSessionClass::SetPassivePort(qint64 port)
{
    PassivePort = port;
    if (!DataSocket || !CommandSocket)
        return;
    // The data connection always goes to the control connection's peer.
    DataSocket->ConnectTo(CommandSocket->peerAddress(), quint16(port), m_ProtectData, ServerAddress,
                          DataSslConfiguration());
}

void FTPSessionClass::DataChannelFinished()
{
    if (m_Running && m_AwaitingClose) {
        // The end step was waiting for the channel: run it again now.
        NextFTPStep(m_CloseWaitStep, QStringLiteral("NOOP"), QString());
    }
}
