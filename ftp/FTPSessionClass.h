#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "ftp/FTPDirList.h"
#include "ftp/FTPLocalPaths.h"

#include <optional>
#include "ftp/FTPStatusClass.h"

class FTPCommandSocket;
class FTPConnectionTimer;
class FTPDataSocket;

// One FTP client session: login data, directories, the file-name list, the
// data-port settings, the control and data connections, the inactivity timer
// and the status callbacks. Every operation is a reply-driven step sequence:
// a starter sets FTPSessionType and enters the first step through NextFTPStep;
// ParseCommandBuffer hands each final reply line to the step handler of the
// running type (Execute<Type>Steps), which enters the next step or ends the
// operation. Outcomes leave the session only through FTPStatusInstance.
//
// The step handlers of the command sequences and directory trees live in their
// own source files beside this one; the helpers under "Step-sequence
// conventions" are the building blocks they share.
//
// Events and the log's pump. Every log line pumps the event loop, so without
// care one handler of the session would run inside another (a data channel's
// close inside the reply that ends the transfer, the next file's PASV reply
// inside the close of the last file's channel). So the session has a gate,
// Gated (Route connects a signal through it): it runs a handler at once when
// no session code is on the stack and otherwise holds it, in order, until
// the event loop has come back (RunEvent, DeferEvent). Starters and
// EndFTPSession count as session code too (EventScope). A handler runs only
// while the object it belongs to is still current: a held event of a
// channel that has since gone does nothing. Through the gate go the control
// connection's signals, a data channel's signals but readyRead, the timer's
// Due and an abort's grace timer.
//
// The other connections are plain, and their slots run no step of the
// operation: a data channel's readyRead only queues one read, handed to the
// session after the signal has returned (DeferEvent), as a channel's end
// is; the timer's timeout (FTPConnectionTimer) sleeps on to the deadline or
// emits Due; FTPChannelWatch holds a descriptor of the channel besides Qt's
// (a passive channel's own, of which Qt takes a duplicate; a copy of an
// accepted one's) and reads the TCP state at its close (by the time a held
// event runs, Qt may have closed its descriptor on a reset). Two more run at
// once because they give the channel its socket, whose signals held would
// reach no one: the end of a passive channel's connect (its write
// notification: SO_ERROR read, the descriptor handed to Qt) and the accept
// of an active-mode connection. They call into the session, though: the
// socket's signals are connected with Session->Route (Adopt), and what the
// channel makes of the outcome (FTPDataSocket::Connected, ConnectFailed)
// enters the gate, running at once or held as any event is.
//
// Sockets. A closed socket or listener is deleted only from the event loop,
// never while one of its own signals may be on the stack; a closed plain
// socket is reused for the next passive channel, but only once it has been
// through that deletion pass (FTPDataSocket::Reap), outside all of its
// signals. Outer waits (the application's download path, the tests) are not
// handlers: events run in them at once.
//
// Replies. Every command sent is owed a completion reply (RepliesOwed): any
// reply but a preliminary 1yz one. A 1yz line completes a command in one
// case alone: the command an abort broke off, once ABOR has gone, at its
// second 1yz (a server that reports the broken transfer in a 1yz line).
// Only a command's first 1yz reaches its step; later ones are logged and
// passed over. An operation that fails while a reply is owed (on the data
// side, mostly) waits for it, bounded by the time-out, before it ends, and
// names an error reply beside its own message; so no reply is ever taken
// for the next operation's. The abort reads the owed replies itself, and
// keeps what has come of one (Buffer and the reply in part).
//
// The caller's end. EndFTPSession called with no session code on the stack
// (the application's watchdog) ends the running operation at once, in any
// step, with the caller's text: the data channel and anything not committed
// go, and while a reply is owed (the greeting too) or a handshake runs, the
// control connection goes as well, even on a session kept open, so that no
// late reply reaches a later command. Called from the session's own
// handlers, it ends as any ending does.
class FTPSessionClass : public QObject {
    Q_OBJECT
    friend class FTPCommandSocket;
    friend class FTPConnectionTimer;
    friend class FTPDataSocket;

public:
    FTPSessionClass();
    explicit FTPSessionClass(const QString& ID);
    ~FTPSessionClass() override;

    // ---- Public properties
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    QByteArray Buffer;                // control-connection bytes not yet taken apart
    qint64 SendBufferSize = 2048;     // upload chunk size
    qint64 BytesReceived = 0;
    qint64 CurrentDirectoryIndex = 0;
    qint64 CurrentFileIndex = 0;
    QString DirectoryFileList;        // text of the last listing
    bool NT = false;
    QStringList Paths;
    qint64 DataPort = 30003;
    qint64 Timeout = 20000;           // inactivity time-out, milliseconds
    bool UseNameList = false;
    QString ChmodMask;
    QStringConverter::Encoding ServerTextEncoding = QStringConverter::Utf8;  // RFC 2640
    bool ShowInvisible = false;
    qint64 CommandPort = 21;
    QString FTPKelvaneCRLF = QStringLiteral("\r\n");
    std::unique_ptr<FTPStatusClass> FTPStatusInstance;
    QString CurrentWorkingDirectory;
    FTPDirList DirList;               // the remote tree of a recursive download or delete
    QString ID;
    bool PassiveMode = true;
    QString FTPTransferType = QStringLiteral("I");
    qint64 RestartByteCount = 0;
    bool FTPS = false;                // explicit TLS ("AUTH TLS") on the control connection

    // ---- Settings and getters
    virtual void SetLoginInfo(const QString& address, const QString& user, const QString& password);
    virtual void AddFileName(const QString& name);
    virtual void SetLocalDirectoryPathName(const QString& path);
    virtual void SetServerDirectoryPathName(const QString& path);
    virtual QString GetLocalDirectoryPathName() const;
    virtual QString GetServerDirectoryPathName() const;
    virtual QString GetNextFileName();
    virtual void NextDataPort();
    virtual void SetTimeoutSeconds(qint64 seconds);
    virtual void SetStatusReporting(bool on);
    virtual void SetServerEncoding(QStringConverter::Encoding encoding);
    virtual void SetLocalFolderItem(const QFileInfo& item);
    virtual void SetDataPortRange(qint64 first, qint64 last);
    virtual QString GetDirFromPath(const QString& path) const;
    // Appends the upload list of the local tree at path to Files, Paths and UploadKinds
    // (the prefix changes nothing); false when it ended the session ("Cannot find this
    // path: ").
    virtual bool GetFiles(const QString& prefix, const QString& path);
    virtual QString GetCurrentFTPStep() const;
    virtual QString GetFTPSessionType() const;

    // ---- Step driver
    virtual void NextFTPStep(const QString& step, const QString& command, const QString& statusText);
    virtual void ParseCommandBuffer();
    virtual void ParseCommandBuffer(qint64 code);
    virtual void ResetConnectionTimer();
    virtual void EndFTPSession(const QString& message);

    // ---- Starters: a new connection that logs on (Logon stays logged on; the
    // others are full sessions that log off and close when done)
    virtual void Logon();
    virtual void StartDeleteDir();
    virtual void StartDeleteFile();
    virtual void StartGetDir();
    virtual void StartGetDirList();
    virtual void StartGetFile();
    virtual void StartPutDir();
    virtual void StartPutFile();
    virtual void StartRenameFile();

    // ---- Starters on a logged-on session
    virtual void Logoff();
    virtual void ChangeDir();
    virtual void ChmodSingleFile();
    virtual void DeleteDir();
    virtual void DeleteSingleFile();
    virtual void GetDir();
    virtual void GetDirList();
    virtual void GetSingleFile();
    virtual void GetStatus();
    virtual void GetSystemInfo();
    virtual void GetWorkingDir();
    virtual void MakeDir();
    virtual void ParentDir();
    virtual void PutDir();
    virtual void PutSingleFile();
    virtual void RemoveDir();
    virtual void RenameSingleFile();
    virtual void RestartGetSingleFile();
    virtual void RestartPutSingleFile();
    virtual void AbortTransfer();
    virtual void SITECommand(const QString& text);
    virtual void DirectCommand(const QString& text);

    virtual void ExecuteDirectCommandSteps(const QString& ReplyLine, qint64 ReplyCode);

    // ---- Events (see the class comment). source is the object the event
    // comes from: a held event whose source has gone is dropped.
    template <class Event>
    void RunEvent(QObject* source, Event&& event)
    {
        if (m_EventDepth > 0 || !m_HeldEvents.empty()) {
            // Another event runs, or held ones wait: this one takes its turn after them.
            DeferEvent(source, std::function<void()>(std::forward<Event>(event)));
            return;
        }
        EventScope scope(this);
        event();
    }
    // Runs event from the event loop once the current event has returned.
    void DeferEvent(QObject* source, std::function<void()> event);
    // handler as an event of the session from source: called (with a
    // signal's arguments), it runs handler through RunEvent, provided live()
    // holds both when the call comes and when the handler's turn comes.
    template <class Live, class Handler>
    auto Gated(QObject* source, Live live, Handler handler)
    {
        return [this, source, live, handler](const auto&... args) {
            if (!live())
                return;
            RunEvent(source, [live, handler, args...] {
                if (live())
                    handler(args...);
            });
        };
    }
    // Connects sender's signal through the gate (see Gated); context ends the connection.
    template <class Sender, class Signal, class Live, class Handler>
    QMetaObject::Connection Route(Sender* sender, Signal signal, QObject* context, Live live, Handler handler)
    {
        return QObject::connect(sender, signal, context, Gated(sender, std::move(live), std::move(handler)));
    }

    // ---- State seen from outside
    bool IsOperationRunning() const { return m_Running; }
    bool IsIgnoreCancel() const { return IgnoreCancel; }
    bool HasCommandSocket() const;
    bool HasDataSocket() const;
    bool IsDataProtected() const { return m_ProtectData; }
    // Commands on the control connection still waiting for their completion
    // reply (see the class comment).
    qint64 RepliesOwed() const { return m_RepliesOwed; }
    FTPDataSocket* GetDataSocket() const;
    qint64 GetDataPortStart() const { return DataPortStart; }
    qint64 GetDataPortEnd() const { return DataPortEnd; }
    qint64 GetFileCount() const;
    QString GetDirectCommandText() const { return DirectCommandText; }
    // Every line of the reply being dispatched (or last dispatched), joined by LF.
    QString GetReplyText() const { return m_ReplyText; }

    // Reading a command argument: true when it can be sent as it stands
    // (no CR, LF or NUL, and representable in the server's encoding).
    bool CommandIsSendable(const QString& command) const;
    // Reply code from the line's leading digits, saturating; 0 when none.
    static qint64 ReplyCodeOf(const QString& line);
    // The path of a 257 reply: the text between its first quote and the quote
    // that closes it, where "" stands for one quote (RFC 959); "" when the
    // line holds no closed quoted text.
    static QString PwdAnswer(const QString& replyLine);
    // Decimal reading of text's leading digits, saturating; 0 when none.
    static qint64 SaturatingNumber(QStringView text);
    // The reply's text in the server's encoding. In UTF-8, each byte that is
    // not part of valid UTF-8 (a sequence cut off at the end included)
    // becomes a lone surrogate U+DC80..U+DCFF: such a
    // name can be shown (FTPLocalPaths::EscapedName) but never sent back or
    // taken as a local name, so it is never replaced by a look-alike.
    QString DecodeServerText(const QByteArray& bytes) const;
    // A command or status text as the log may show it: a command whose verb
    // (its first word, or the word after SITE) is PASS, ACCT, PASSWD or PSWD,
    // in any case, shows up to that verb alone; any other text as MaskedText
    // shows it.
    QString LoggedText(const QString& text) const;
    // Text as the log may show it: each secret of the session (the password,
    // the arguments of those commands) as "***".
    QString MaskedText(const QString& text) const;
    // The socket error number reported in messages: 102 for the peer's close.
    static int SocketErrorCode(int qtSocketError);

    // Data-port routines.
    QString BuildPortString() const;
    // The PORT argument for an IPv4 address and a port: "h1,h2,h3,h4,p1,p2".
    static QString PortArgument(const QString& dottedAddress, qint64 port);
    // The data port of a 227 reply: six numbers of 0..255 giving a port of
    // 1..65535; 0 when the reply holds no such numbers.
    static qint64 CalculatePassivePort(const QString& reply);
    static QString CalculatePassiveAddress(const QString& reply);

    static bool SuccessfulMessage(const QString& message);

    static constexpr qint64 MaxReplyLine = 8192;
    // A whole reply, every line of a multi-line one with its line ends.
    static constexpr qint64 MaxReply = 64 * 1024;
    static constexpr qint64 MaxListing = 64LL * 1024 * 1024;
    // How long an aborted download's channel is still read (see FTPDataSocket::Discard).
    static constexpr qint64 kAbortGraceMs = 500;

protected:
    // ---- Step handlers, one per session type.
    virtual void ExecuteAbortTransferSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteChangeDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteParentDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecutePutDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecutePutDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecutePutFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecutePutSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteRestartPutSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetDirListSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetDirListImmediateSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteRestartGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteDeleteFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteDeleteSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteDeleteDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteDeleteDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteRemoveDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteMakeDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteRenameFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteRenameSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteChmodSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteGetWorkingDirSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteLogonSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteLogoffSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteSystemInfoSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteStatusSteps(const QString& ReplyLine, qint64 ReplyCode);
    virtual void ExecuteSITESteps(const QString& ReplyLine, qint64 ReplyCode);

    // ---- Step-sequence conventions shared by the handlers
    // "Error: " + line + LF (CR with crForm) + the rest of Buffer.
    void ErrorEnding(const QString& replyLine, bool crForm = false);
    // True when the reply has the wanted code; any other ends the operation with it.
    bool ExpectReply(const QString& replyLine, qint64 replyCode, qint64 wanted);
    // The size a 150 reply announces for a binary transfer that is not a
    // restart ("(N bytes)"); -1 when it announces none.
    qint64 AnnouncedSize(const QString& replyLine) const;
    // The step "TYPE": the session's transfer type goes to the server.
    void SendTransferType();
    // The step "TYPE" with ASCII, after the logon of a listing or a tree walk.
    void SendAsciiType();
    // An operation of one command on a logged-on session: "START" sends it as
    // `step`; its reply ends the operation, with successText when accepted.
    void OneCommandSteps(const QString& replyLine, const QString& step, const QString& command,
                         const QString& statusText, bool accepted, const QString& successText);
    // A listing's own steps after its data connection: NEXT, PWD, LIST and
    // LISTEND. False when the step is none of them; listed runs once the
    // whole listing is in.
    bool ListingSteps(const QString& replyLine, qint64 replyCode, const std::function<void()>& listed);
    // STAT and SYST: a data connection first, as the other requests have, then
    // `command` as `step`, whose finalCode ends the operation with
    // "System information received.".
    void InfoSteps(const QString& replyLine, qint64 replyCode, const QString& step, const QString& command,
                   const QString& statusText, qint64 finalCode);
    // Step names compare without regard to letter case (names of another
    // length never match, and are told apart without a look at their letters).
    static bool StepIs(const QString& step, QStringView name)
    {
        return step.size() == name.size() && step.compare(name, Qt::CaseInsensitive) == 0;
    }
    // "Unknown error during (" + step + ").".
    void UnknownStepEnding();
    // Success of an operation on a logged-on session: timer off, reported once,
    // connections stay open.
    void OpenSessionEnding(const QString& successText);
    // Last work of a full session: enter "QUIT"; the handler's QUIT step then
    // calls QuitStepEnding with its success text.
    void FullSessionEnding();
    void QuitStepEnding(const QString& successText);
    // The logon prefix (CONNECT, AUTH, PBSZ, PROT, USER, PASS and, with
    // directoryStep, CWD to the server directory). Returns false when the
    // current step is none of these. Once logged on (and in the directory) it
    // calls loggedOn.
    bool LogonPrefix(const QString& replyLine, qint64 replyCode, bool directoryStep,
                     const std::function<void()>& loggedOn);
    // Opens a data connection: closes what an earlier step left, then enters
    // "PASV" or (active mode) "NOTPASV". DataConnectionPrefix handles those
    // steps and "PORT", calling connected once the server has taken the port;
    // it returns false when the current step is none of them.
    void EnterDataConnection();
    bool DataConnectionPrefix(const QString& replyLine, qint64 replyCode, const std::function<void()>& ready);
    // The step that sent RETR, STOR, LIST or NLST: 150/125 let the transfer
    // run (an upload starts sending only now); 226 enters endStep by the local
    // NOOP; any other code is the error ending.
    void TransferStep(const QString& replyLine, qint64 replyCode, const QString& endStep,
                      const QString& statusText);
    // At the end step: true once the final reply has come and the data channel
    // has closed cleanly (a download is then in place under its own name).
    // While the channel is still open it answers false, and the end step is
    // entered again by the local NOOP when the channel closes; when it has not
    // closed within Timeout, the operation ends with
    // "Error: The data connection did not close.".
    bool TransferFinished();

    // Names a download's local file (a plain name inside the local folder).
    // False when the operation has ended.
    bool PrepareDownload(const QString& name);
    // Opens the upload's local file, then sends STOR: nothing goes to the
    // server for a file that cannot be read. False when the operation has ended.
    bool StartStore(const QString& name);
    // The steps STOR and FILEEND of an upload; stored runs once the server has
    // confirmed the file and its channel has closed. False when the step is
    // neither.
    bool StoreSteps(const QString& replyLine, qint64 replyCode, const std::function<void()>& stored);
    // End of one pass of a full session over its list: QUIT after the last
    // name, else loopStep again.
    void NextPass(const QString& loopStep);

    // Tree operations: seeds DirList with its root entry.
    void SeedDirList(const QString& rootName);
    // Steps shared by the tree download on a new and on an open session.
    void TreeDownloadSteps(const QString& replyLine, qint64 replyCode, bool fullSession);
    void TreeDownloadDataReady();
    void TreeDownloadNextFile();
    void TreeDownloadNextSubDirectory();
    void TreeDownloadListing(const QString& replyLine);
    void TreeDownloadParent();
    // Steps shared by the tree delete on a new and on an open session.
    void TreeDeleteSteps(const QString& replyLine, qint64 replyCode, bool fullSession);
    void TreeDeleteNext();
    // PWD after entering a directory of the tree walk: the root must be the
    // directory asked for and takes the server's form of its path; any other
    // directory must be exactly the one entered. False after an ending.
    bool TreeEnteredDirectory(const QString& replyLine);
    // Whether a download's first PWD answer names the directory asked for:
    // an absolute name exactly, a relative one as its last components (a
    // trailing "/" of either aside); with none asked, any absolute path.
    static bool AnswerNamesDirectory(const QString& answer, const QString& asked);
    // The local folder of the walk's root: the last component of its path.
    QString TreeRootFolderName() const;
    // Steps shared by the tree upload on a new and on an open session.
    void TreeUploadSteps(const QString& replyLine, qint64 replyCode, bool fullSession);
    void TreeUploadNext();
    // "Error: Unexpected server directory: " with the answer (the reply line
    // itself when the answer is empty).
    void UnexpectedDirectoryEnding(const QString& answer, const QString& replyLine = {});
    // Names the tree operation left out (a listed name it cannot use, a local
    // name that is not UTF-8 or that the server cannot take); one normal log
    // line before the ending's text, success or error.
    void ReportPassedOver();
    // A tree download moves LocalDirectory through the tree; any ending but
    // success gives the caller's back.
    void KeepTreeLocalDirectory(bool success);

    // Tree walk state kept between steps.
    QStringList TreeLocalFolders;     // local folders of the directories above the current one
    QString TreeFileName;             // the file whose data connection is being set up
    bool TreeFileTransfer = false;    // the data connection being set up is for TreeFileName
    bool TreeTypeSent = false;        // the transfer type was set in the current directory
    bool TreeRootListed = false;      // the root has been entered and named
    QList<FTPLocalPaths::UploadKind> UploadKinds;  // beside Files and Paths in a tree upload
    qint64 TreeMadeEntry = -1;        // the upload entry whose folder was just made (MKD once)
    qint64 TreePassedOver = 0;        // names left out by the running tree operation
    QString TreeCallerLocalDirectory; // LocalDirectory as the caller set it
    bool TreeRestoreLocal = false;    // a download runs that moved LocalDirectory

    // ---- Local side of the tree operations
    QString GetFileFromPath(const QString& path) const;
    // Removes a file or link of that name from the local directory (never a folder).
    bool DeleteLocalFile(const QString& name);
    bool DeleteLocalFile(const QFileInfo& item);
    // A pile of local items, last added first out.
    void AddFile(const QFileInfo& item);
    std::optional<QFileInfo> GetNextFolderItem();
    QList<QFileInfo> FileFolderItems;

    // ---- Private properties (reached by the handlers through these names)
    QString ServerDirectory;
    QString LocalDirectory;
    QStringList Files;
    qint64 DataPortStart = 30003;
    qint64 DataPortEnd = 30100;
    qint64 PassivePort = 0;
    bool IgnoreCancel = false;
    QString FTPSessionType;
    QString FileDelimiter = QStringLiteral("/");
    qint64 FileCount = 0;
    QString DeleteDirectory;
    QString CurrentFTPStep;
    QString DirectCommandText;        // the argument of SITECommand / DirectCommand
    double SessionStartTime = 0;

    void DeleteFileName(const QString& name);
    bool CalcSetPassivePort(const QString& reply);
    void SetPassivePort(qint64 port);
    bool SocketsActive();
    bool VerifyNoLogin() const;
    double CalcSessionTime() const;
    void CancelFTPSession(const QString& message);
    // The rest of Buffer as text, for error endings: at most MaxReply bytes of
    // it, cut between characters.
    QString BufferText() const;

private:
    void Construct();
    void Dispatch(const QString& line, qint64 code);
    // Counts a reply's final line against the commands owed a reply: true
    // when it completes the oldest of them. A 1yz line completes only the
    // command an abort broke off, after ABOR, at its second 1yz.
    bool NoteReply(qint64 code);
    // Starters: false (and "FTP session busy." logged) while an operation runs.
    bool RefuseWhenBusy();
    void StartOpenSession(const QString& type, const QString& step, const QString& status,
                          const std::function<void()>& prepare = {});
    void StartFullSession(const QString& type, const QString& step, const QString& status,
                          const std::function<void()>& prepare = {});
    void NewConnections();
    void DropConnections();
    // Reports a message as a success or an error; an empty one only with evenEmpty.
    void Report(const QString& message, bool evenEmpty = false);
    // Stops the running operation: timer off, channel dropped, no reply moves it on.
    void StopOperation();
    void StartTls();
    void TlsEncrypted();
    void TlsFailed(const QString& reason);
    void ControlDataAvailable();
    void ControlError(int qtError);
    void TimerFired();
    void DataChannelFinished();
    // Keeps the arguments of a command with one of LoggedText's secret verbs for MaskedText.
    void NoteSecret(const QString& command);
    QSslConfiguration DataSslConfiguration() const;
    // The timer's event: ends the operation unless something re-armed it
    // while the event was held.
    void TimerEvent();
    // A failure ending that waits for the replies still owed; false when it
    // cannot wait (nothing owed, or the control connection is gone).
    bool WaitForOwedReplies(const QString& message);
    // Ends the operation that waited for its owed replies: its message, and
    // an error reply among them beside it.
    void FinishOwedEnding();
    void FinishEnding(const QString& message);

    struct HeldEvent {
        QPointer<QObject> source;
        std::function<void()> run;
    };
    // Marks session code on the stack for its lifetime: events that arrive
    // meanwhile are held.
    class EventScope {
    public:
        explicit EventScope(FTPSessionClass* session) : session_(session) { ++session->m_EventDepth; }
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        QPointer<FTPSessionClass> session_;
    };
    void PostDrain();
    void DrainHeldEvents();

    QPointer<FTPCommandSocket> CommandSocket;
    QPointer<FTPDataSocket> DataSocket;
    QPointer<FTPConnectionTimer> ConnectionTimer;

    bool m_Running = false;           // an operation runs (starter to ending)
    bool m_TlsWait = false;           // the control connection's handshake runs
    bool m_ProtectData = false;       // "PROT P" accepted: data channels use TLS
    QString m_MultiLineCode;          // inside a multi-line reply: its code
    QString m_ReplyText;              // the lines of the current reply so far
    qint64 m_ReplyBytes = 0;          // their size as received, line ends included
    bool m_ReplyComplete = true;
    bool m_AwaitingClose = false;     // final reply seen, data channel still open
    QString m_CloseWaitStep;
    quint64 m_StepNumber = 0;         // counts NextFTPStep calls
    qint64 m_RepliesOwed = 0;         // commands sent whose completion reply has not come
    qint64 m_Preliminaries = 0;       // 1yz replies the oldest of them has had
    QString m_TypeOnServer;           // the argument of the last TYPE sent on this connection
    bool m_ControlFailed = false;     // the control connection reported its end
    bool m_EndingAfterReplies = false; // an ending waits for the replies still owed
    QString m_PendingEnding;          // its message
    QString m_OwedErrorReply;         // an error reply among the owed ones
    bool m_AbortInterrupted = false;  // the abort broke off a command whose reply was owed
    bool m_InterruptedOwed = false;   // and that command's completion has not come yet

    int m_EventDepth = 0;             // session code on the stack (events, starters)
    std::deque<HeldEvent> m_HeldEvents;
    bool m_DrainPosted = false;
    QStringList m_Secrets;            // PASS and ACCT arguments this session was given
};
