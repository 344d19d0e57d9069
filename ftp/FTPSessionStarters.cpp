// The starters of FTPSessionClass: each sets the session up for one operation
// and enters its first step; the step handlers do the rest.
#include "ftp/FTPSessionClass.h"

#include "core/Globals.h"
#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPConnectionTimer.h"
#include "ftp/FTPDataSocket.h"

// Each starter except AbortTransfer asks this first and returns on true, so a refused call leaves
// the running operation's type, step and lists unchanged.
bool FTPSessionClass::RefuseWhenBusy()
{
    if (!m_Running)
        return false;
    // The running operation's wait stays untouched: no report, one log line.
    Globals::SetStatusText(QStringLiteral("FTP session busy."), false);
    return true;
}

// Starts an operation on the connection that is already there. The order matters: state left by
// the previous operation is cleared, prepare fills in what this one needs, and then NextFTPStep
// enters the first step. From there the server's replies drive the handler for the type.
void FTPSessionClass::StartOpenSession(const QString& type, const QString& step, const QString& status,
                                       const std::function<void()>& prepare)
{
    EventScope scope(this);
    // This test stands before the resets, so a start without active sockets leaves the members set
    // below as they were.
    if (!SocketsActive())
        return;
    // An operation broken off by this one (an abort) has not ended its walk.
    // Nor has an ending that waited for its owed replies: the abort reads them.
    m_EndingAfterReplies = false;
    // OpenSessionEnding makes the opposite call, with true, when an operation ends well.
    KeepTreeLocalDirectory(false);
    TreePassedOver = 0;
    FTPSessionType = type;
    // Runs synchronously, after the type is set and before the first step is entered, so the step
    // handlers find their lists and texts ready.
    if (prepare)
        prepare();
    NT = false;
    // The abort keeps what has come of a reply: it belongs to the command
    // broken off, and the abort reads that command's replies.
    if (!StepIs(type, u"AbortTransfer")) {
        // These three together mean "between replies": no text gathered, no multi-line reply open,
        // the last one complete. Half a reply left from an earlier operation would otherwise be
        // read as the start of this one's first reply.
        Buffer.clear();
        m_MultiLineCode.clear();
        m_ReplyComplete = true;
    }
    // The wait for a data channel to close belongs to the transfer that set it, in TransferStep or
    // TransferFinished, and must not carry over.
    m_AwaitingClose = false;
    IgnoreCancel = true;
    m_Running = true;
    ResetConnectionTimer();
    // Most handlers begin at START and need a reply to get going, which a harmless NOOP brings.
    // ChangeDir, for example, sends NOOP, and the reply to it makes OneCommandSteps send CWD.
    // Logoff begins at its QUIT step and has nothing to do beforehand, so its real command goes
    // out at once.
    const bool quit = type.compare(u"Logoff", Qt::CaseInsensitive) == 0;
    NextFTPStep(step, quit ? QStringLiteral("QUIT") : QStringLiteral("NOOP"), status);
}

// Starts an operation that makes its own connection and logs on by itself. The first step is
// entered before the connection is opened, so that the server's greeting finds the session already
// in that step.
void FTPSessionClass::StartFullSession(const QString& type, const QString& step, const QString& status,
                                       const std::function<void()>& prepare)
{
    EventScope scope(this);
    // Whatever an earlier operation left connected goes first, so that none of
    // its late replies can reach this operation.
    DropConnections();
    KeepTreeLocalDirectory(false);
    TreePassedOver = 0;
    FTPSessionType = type;
    NT = false;
    // Set for Logon alone here, whereas StartOpenSession sets it for each operation it starts.
    IgnoreCancel = type.compare(u"Logon", Qt::CaseInsensitive) == 0;
    // Comes after DropConnections and before the first step, so nothing it fills in is touched by
    // the old connection's teardown.
    if (prepare)
        prepare();
    Buffer.clear();
    m_MultiLineCode.clear();
    m_ReplyComplete = true;
    m_AwaitingClose = false;
    // AbortTransfer reads this flag to choose between dropping the connections and running the
    // abort sequence. A value left from an earlier logon would send it the wrong way.
    m_TlsWait = false;
    m_Running = true;
    ResetConnectionTimer();
    // The command is empty because there is no connection yet to send one on.
    NextFTPStep(step, QString(), status);
    // Entering the first step can already end the operation. In that case no connection may be
    // opened for it.
    if (!m_Running)
        return;
    // Has to come before connectToHost, because DropConnections has done away with the earlier
    // connections.
    NewConnections();
    // The port is clamped before it is narrowed to 16 bits. 70000 becomes 65535 and -5 becomes 0;
    // a bare cast would turn 70000 into 4464, a valid port that nobody asked for.
    CommandSocket->connectToHost(ServerAddress, quint16(qBound(qint64(0), CommandPort, qint64(65535))));
}

void FTPSessionClass::Logon()
{
    if (RefuseWhenBusy())
        return;
    // The sequence finishes through OpenSessionEnding, which sends no QUIT, so the starters for a
    // logged-on session can follow it. Status_FTP recognises the status text passed here and logs
    // it as non-verbose.
    StartFullSession(QStringLiteral("Logon"), QStringLiteral("CONNECT"), FTPStatusClass::ConnectingMessage());
}

void FTPSessionClass::StartDeleteDir()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("DeleteDir"), QStringLiteral("CONNECT"),
                     QStringLiteral("Start Delete Directory Sequence"), [this] {
                         // The path is made absolute: "pub/old" becomes "/pub/old", while
                         // "/pub/old" stays as it is. DeleteDirectory and the seeded list have to
                         // hold the same form, so the list is seeded from the member and not from
                         // dir.
                         const QString dir = GetServerDirectoryPathName();
                         DeleteDirectory = dir.startsWith(u'/') ? dir : u'/' + dir;
                         SeedDirList(DeleteDirectory);
                         CurrentDirectoryIndex = 0;
                     });
}

void FTPSessionClass::StartDeleteFile()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("DeleteFile"), QStringLiteral("CONNECT"), QStringLiteral("Start Delete File Sequence"));
}

void FTPSessionClass::StartGetDir()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("GetDir"), QStringLiteral("CONNECT"), QStringLiteral("Start Get Directory Sequence"),
                     [this] {
                         // The path is taken as given, with no slash added in front. The index
                         // goes back to 0 so that the walk begins at the entry just seeded.
                         SeedDirList(GetServerDirectoryPathName());
                         CurrentDirectoryIndex = 0;
                     });
}

void FTPSessionClass::StartGetDirList()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("GetDirList"), QStringLiteral("CONNECT"),
                     QStringLiteral("Start Get Directory List Sequence"), [this] {
                         // Entries of an earlier listing would otherwise stand in front of the new
                         // ones.
                         DirectoryFileList.clear();
                         CurrentDirectoryIndex = 0;
                     });
}

void FTPSessionClass::StartGetFile()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("GetFile"), QStringLiteral("CONNECT"), QStringLiteral("Start Get File Sequence"));
}

void FTPSessionClass::StartPutDir()
{
    if (RefuseWhenBusy())
        return;
    // Enters at GETFILES instead of CONNECT, so the first step runs before there is a connection.
    // If that step ends the operation, StartFullSession returns without contacting the server.
    StartFullSession(QStringLiteral("PutDir"), QStringLiteral("GETFILES"), QStringLiteral("Start Put Directory Sequence"),
                     [this] { Paths.clear(); });
}

void FTPSessionClass::StartPutFile()
{
    if (RefuseWhenBusy())
        return;
    // Paths is shared by the upload and rename starters, so what an earlier operation put there is
    // cleared first.
    StartFullSession(QStringLiteral("PutFile"), QStringLiteral("CONNECT"), QStringLiteral("Start Put File Sequence"),
                     [this] { Paths.clear(); });
}

void FTPSessionClass::StartRenameFile()
{
    if (RefuseWhenBusy())
        return;
    StartFullSession(QStringLiteral("RenameFile"), QStringLiteral("CONNECT"), QStringLiteral("Start Rename File Sequence"),
                     [this] { Paths.clear(); });
}

// ---------------------------------------------------------------- on a logged-on session

void FTPSessionClass::Logoff()
{
    if (RefuseWhenBusy())
        return;
    // The step name has to be QUIT, since ExecuteLogoffSteps treats any other step as unknown.
    StartOpenSession(QStringLiteral("Logoff"), QStringLiteral("QUIT"), QStringLiteral("Send Logoff Command"));
}

void FTPSessionClass::ChangeDir()
{
    if (RefuseWhenBusy())
        return;
    // The target directory is not passed in: ExecuteChangeDirSteps asks GetServerDirectoryPathName
    // for it, so it must be set before this call. A reply of 250 counts as success.
    StartOpenSession(QStringLiteral("ChangeDir"), QStringLiteral("START"), QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::ChmodSingleFile()
{
    if (RefuseWhenBusy())
        return;
    // The file name comes from GetNextFileName and the mode from ChmodMask, so both must be in
    // place before the call. The change is sent as SITE CHMOD and needs a 200.
    StartOpenSession(QStringLiteral("ChmodSingleFile"), QStringLiteral("START"), QStringLiteral("Send Change Mode Command"));
}

void FTPSessionClass::DeleteDir()
{
    if (RefuseWhenBusy())
        return;
    // Taken as given, unlike in StartDeleteDir, which puts a slash in front of a relative path.
    DeleteDirectory = GetServerDirectoryPathName();
    StartOpenSession(QStringLiteral("DeleteDirImmediate"), QStringLiteral("START"),
                     QStringLiteral("Start Delete Directory Sequence"), [this] {
                         SeedDirList(DeleteDirectory);
                         CurrentDirectoryIndex = 0;
                     });
}

void FTPSessionClass::DeleteSingleFile()
{
    if (RefuseWhenBusy())
        return;
    // Goes through the data connection and transfer type steps before DELE is sent, although a
    // delete moves no data.
    StartOpenSession(QStringLiteral("DeleteSingleFile"), QStringLiteral("START"),
                     QStringLiteral("Send Delete Single File Command"));
}

void FTPSessionClass::GetDir()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetDirImmediate"), QStringLiteral("Start"), QStringLiteral("Start Get Directory Sequence"),
                     [this] {
                         SeedDirList(GetServerDirectoryPathName());
                         CurrentDirectoryIndex = 0;
                     });
}

void FTPSessionClass::GetDirList()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetDirListImmediate"), QStringLiteral("START"),
                     QStringLiteral("Send Get Directory List Command"), [this] { DirectoryFileList.clear(); });
}

void FTPSessionClass::GetSingleFile()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetSingleFile"), QStringLiteral("START"), QStringLiteral("Send Get Single File Command"));
}

void FTPSessionClass::GetStatus()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetStatus"), QStringLiteral("START"), QStringLiteral("Send Get Status Command"));
}

void FTPSessionClass::GetSystemInfo()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetSystemInfo"), QStringLiteral("START"), QStringLiteral("Send Get System Info Command"));
}

void FTPSessionClass::GetWorkingDir()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("GetWorkingDir"), QStringLiteral("START"),
                     QStringLiteral("Send Print Working Directory Command"));
}

void FTPSessionClass::MakeDir()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("MakeDir"), QStringLiteral("START"), QStringLiteral("Send Make Directory Command"));
}

void FTPSessionClass::ParentDir()
{
    if (RefuseWhenBusy())
        return;
    // Sends CDUP, so the server works out the parent and no path is needed here.
    StartOpenSession(QStringLiteral("ParentDir"), QStringLiteral("START"), QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::PutDir()
{
    if (RefuseWhenBusy())
        return;
    // As in StartPutDir the first step is GETFILES, but here a NOOP goes out with it because the
    // connection is already open.
    StartOpenSession(QStringLiteral("PutDirImmediate"), QStringLiteral("GETFILES"),
                     QStringLiteral("Start Put Directory Sequence"), [this] { Paths.clear(); });
}

void FTPSessionClass::PutSingleFile()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("PutSingleFile"), QStringLiteral("START"), QStringLiteral("Send Put Single File Command"));
}

void FTPSessionClass::RemoveDir()
{
    if (RefuseWhenBusy())
        return;
    // Sends a single RMD, which servers accept for an empty directory. DeleteDir is the starter
    // that seeds a directory list to work through.
    StartOpenSession(QStringLiteral("RemoveDir"), QStringLiteral("START"), QStringLiteral("Send Remove Directory Command"));
}

void FTPSessionClass::RenameSingleFile()
{
    if (RefuseWhenBusy())
        return;
    // Both names must be queued before the call. The old one goes out with RNFR, and only a 350
    // reply lets the new one follow with RNTO.
    StartOpenSession(QStringLiteral("RenameSingleFile"), QStringLiteral("START"),
                     QStringLiteral("Send Rename Single File Command"));
}

void FTPSessionClass::RestartGetSingleFile()
{
    if (RefuseWhenBusy())
        return;
    // AnnouncedSize tests for this type name as well: a restarted download gets only the rest of
    // the file, so the size in the server's reply is not used.
    StartOpenSession(QStringLiteral("RestartGetSingleFile"), QStringLiteral("START"),
                     QStringLiteral("Send Restart Get Single File Command"));
}

void FTPSessionClass::RestartPutSingleFile()
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("RestartPutSingleFile"), QStringLiteral("START"),
                     QStringLiteral("Send Restart Put Single File Command"));
}

// Has no RefuseWhenBusy test, since a running operation is what it is meant for. With none running
// it still sends ABOR, and a 225 or 226 then ends it as a success.
void FTPSessionClass::AbortTransfer()
{
    EventScope scope(this);
    if (m_TlsWait) {
        // A logon still in its TLS handshake: nothing can be said to the
        // server before it ends, and a logon cut short leaves nothing to keep.
        DropConnections();
        // Reports only while m_Running is set, so an abort without a running operation gives no
        // report on this path.
        OpenSessionEnding(QStringLiteral("Transfer Aborted"));
        return;
    }
    // The one starter that may interrupt a running operation: from here on
    // every reply goes to the abort sequence.
    StartOpenSession(QStringLiteral("AbortTransfer"), QStringLiteral("START"), QStringLiteral("Aborting File Transfer"));
}

void FTPSessionClass::SITECommand(const QString& text)
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("SITECommand"), QStringLiteral("START"), QStringLiteral("Send FTP SITE command ") + text,
                     [this, text] {
                         // DirectCommandText is shared with DirectCommand and holds the text
                         // without the SITE word, which ExecuteSITESteps puts in front when it
                         // sends the command.
                         DirectCommandText = text;
                         // Passed in the full form that will be sent, with SITE in front, and
                         // before NextFTPStep gets the status line that contains the text.
                         NoteSecret(QStringLiteral("SITE ") + text);
                     });
}

void FTPSessionClass::DirectCommand(const QString& text)
{
    if (RefuseWhenBusy())
        return;
    StartOpenSession(QStringLiteral("DirectCommand"), QStringLiteral("START"), QStringLiteral("Send FTP Direct Command ") + text,
                     [this, text] {
                         // Sent exactly as given. ExecuteDirectCommandSteps accepts 200 to 299, so
                         // a command answered with 150 or 350 ends as an error.
                         DirectCommandText = text;
                         NoteSecret(text);  // before any status text repeats it
                     });
}
