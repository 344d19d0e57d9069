// File transfers: one file fetched or sent on a logged-on session (from its
// start or resumed), and the full sessions that fetch, delete, send or rename
// every name of the session's list.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPLocalPaths.h"

namespace {

// The size of a "213" reply: the first number after the code; -1 when none.
qint64 sizeOfReply(const QString& reply)
{
    // The slice drops the three-digit code, so "213 1048576" leaves "1048576". A bare "213" leaves
    // nothing and "213-..." starts with a dash; both give -1 instead of a false size of 0.
    QStringView rest = QStringView(reply).mid(3).trimmed();
    if (rest.isEmpty() || !rest.front().isDigit())
        return -1;
    return FTPSessionClass::SaturatingNumber(rest);
}

} // namespace

// ---------------------------------------------------------------- shared steps

bool FTPSessionClass::PrepareDownload(const QString& name)
{
    // A server name becomes a local path only as one plain name inside the local folder.
    if (FTPLocalPaths::LocalPathForName(LocalDirectory, name).isEmpty()) {
        EndFTPSession(QStringLiteral("Error writing local file: ") + name);
        return false;
    }
    // Checked before use because the socket may be gone by the time a reply arrives. The session
    // is then ended here, so a caller that gets false has nothing left to do.
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    // PutFileName hands back no result here; a session that ended while the local file was being
    // made shows only in m_Running. Callers therefore send RETR or REST only when this returns
    // true.
    DataSocket->PutFileName(name);
    return m_Running;
}

// Opens the local file first and queues STOR second. A server may create or empty its copy as soon
// as it accepts STOR, so a local file that can't be opened must stop the sequence before that. On
// false no STOR has been queued.
bool FTPSessionClass::StartStore(const QString& name)
{
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    if (!DataSocket->OpenUpload(name))
        return false;
    NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + name, QStringLiteral("Send file ") + name);
    return true;
}

// Shared tail of the uploads. It returns true when the current step was STOR or FILEEND, even if
// that step ended in an error, so the caller's else-if chain stops there; false lets the chain go
// on to its own steps. The stored callback decides what follows a finished file: ending the single
// transfer or starting the next pass.
bool FTPSessionClass::StoreSteps(const QString& replyLine, qint64 replyCode, const std::function<void()>& stored)
{
    // A copy, so the comparisons below all test the step as it was on entry, even if a helper
    // called along the chain changes CurrentFTPStep.
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"STOR")) {
        // After the server's 226 (or 250) the upload is done once its channel
        // has closed cleanly; the wait step "FILEEND" puts nothing on the wire.
        TransferStep(replyLine, replyCode == 250 ? 226 : replyCode, QStringLiteral("FILEEND"),
                     QStringLiteral("Send file ") + (DataSocket ? DataSocket->GetFileName() : QString()));
    } else if (StepIs(step, u"FILEEND")) {
        // The stored callback needs both the 200 and a true TransferFinished(); when the latter is
        // false, no further step is queued from here.
        if (replyCode != 200)
            ErrorEnding(replyLine);
        else if (TransferFinished())
            stored();
    } else {
        return false;
    }
    return true;
}

// Called after a name has been dealt with, to choose between another pass and the end. The test is
// for a negative count, so a count of 0 still starts a pass. The caller names the step to return
// to: LOOP for get, delete and rename, TYPE for put.
void FTPSessionClass::NextPass(const QString& loopStep)
{
    // QUIT after the last name, else the next pass (in active mode on the
    // next port of the range).
    if (GetFileCount() < 0) {
        FullSessionEnding();
        return;
    }
    // In passive mode the server names the port for each connection, so there is no local port to
    // advance.
    if (!PassiveMode)
        NextDataPort();
    NextFTPStep(loopStep, QStringLiteral("NOOP"), QString());
}

// Runs once per reply: the reply belongs to the step named in CurrentFTPStep, and the matching
// branch queues the next command. The path is START, the data connection steps, TYPE, GETFILE,
// RETR, FILEEND. The resumed download reuses all of it except GETFILE.
void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"START")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        // GETFILE is a step of its own, reached by a NOOP, which gives
        // ExecuteRestartGetSingleFileSteps a point to take over before RETR is sent.
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"GETFILE")) {
        const QString name = GetNextFileName();
        // The local file must be ready before RETR, since the server may start sending at once. If
        // it is not, no command is queued.
        if (PrepareDownload(name))
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + name, QStringLiteral("Get file "));
    } else if (StepIs(step, u"RETR")) {
        TransferStep(ReplyLine, ReplyCode, QStringLiteral("FILEEND"), QStringLiteral("Get file "));
    } else if (StepIs(step, u"FILEEND")) {
        if (ReplyCode != 200)
            ErrorEnding(ReplyLine);
        else if (TransferFinished())
            OpenSessionEnding(QStringLiteral("File Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

// Replaces one stretch of the plain download: GETFILE leads to REST and REST to RETR. From RETR
// on, and for the steps before GETFILE, the plain version handles the replies.
void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"GETFILE")) {
        // The data socket opens the partial file to append and takes its length
        // as the restart offset; a failed transfer cuts the file back to it.
        const QString name = GetNextFileName();
        // RestartByteCount is read after PrepareDownload because opening the partial file is what
        // sets it; read earlier, it could hold an old offset. A partial file of 4096 bytes gives
        // "REST 4096".
        if (PrepareDownload(name))
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST %1").arg(RestartByteCount), QStringLiteral("Get file "));
    } else if (StepIs(step, u"REST")) {
        // 350 means the server holds the offset and waits for the transfer command, so RETR has to
        // come next. The name is read back from the data socket, because another GetNextFileName()
        // would move on in the list.
        if (ReplyCode == 350 && DataSocket)
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + DataSocket->GetFileName(), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else {
        FTPSessionClass::ExecuteGetSingleFileSteps(ReplyLine, ReplyCode);
    }
}

// Serves both the plain and the resumed upload. TYPE comes before the data connection here, the
// reverse of the download. Once connected, a plain upload goes straight to STOR, while a resumed
// one goes through SIZE and REST first.
void FTPSessionClass::ExecutePutSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    const bool restart = StepIs(FTPSessionType, u"RestartPutSingleFile");
    if (StepIs(step, u"START")) {
        // A restart offset counts bytes: SIZE is asked in binary mode.
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + (restart ? QStringLiteral("I") : FTPTransferType),
                    QStringLiteral("Change transfer type."));
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            EnterDataConnection();
        else
            ErrorEnding(ReplyLine);
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this, restart] {
                   const QString name = GetNextFileName();
                   // Neither path needs an else: when the local file can't be opened, no command
                   // is queued.
                   if (!restart) {
                       StartStore(name);
                   } else if (DataSocket && DataSocket->OpenUpload(name)) {
                       // The local file is open before the server is asked anything.
                       NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + name, QStringLiteral("Send file "));
                   }
               })) {
    } else if (restart && StepIs(step, u"SIZE")) {
        // Any code other than 213 becomes -1 and ends in an error, so a server that refuses SIZE
        // does not get the whole file from the start instead. A size of 0 is valid and leads to
        // "REST 0".
        const qint64 size = ReplyCode == 213 ? sizeOfReply(ReplyLine) : -1;
        if (size < 0) {
            ErrorEnding(ReplyLine);
        } else if (DataSocket) {
            // The upload goes on from the server's size; a server copy larger
            // than the local file ends it here.
            RestartByteCount = size;
            // SetRestartPosition() takes no argument, so RestartByteCount must be stored before
            // the call. With 3000 bytes on the server and 10000 in the local file, REST 3000 is
            // sent and 7000 bytes remain to go.
            if (DataSocket->SetRestartPosition())
                NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST %1").arg(RestartByteCount),
                            QStringLiteral("Send file "));
        } else {
            EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        }
    } else if (restart && StepIs(step, u"REST")) {
        // Queues STOR directly instead of through StartStore, which would open the local file a
        // second time. StoreSteps takes over from the reply to STOR.
        if (ReplyCode == 350 && DataSocket)
            NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + DataSocket->GetFileName(),
                        QStringLiteral("Send file ") + DataSocket->GetFileName());
        else
            ErrorEnding(ReplyLine);
    } else if (StoreSteps(ReplyLine, ReplyCode, [this] { OpenSessionEnding(QStringLiteral("File Transfer Complete.")); })) {
    } else {
        // Also reached for SIZE or REST when the session is not a restart, since those branches
        // test for it.
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    // The shared method tells the two uploads apart by FTPSessionType, not by which entry point
    // was called.
    FTPSessionClass::ExecutePutSingleFileSteps(ReplyLine, ReplyCode);
}

// ---------------------------------------------------------------- full sessions over a list

void FTPSessionClass::ExecuteGetFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    // Enters the first pass with the same step and NOOP that NextPass uses for later ones, so all
    // passes start alike.
    auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, loop)) {
    } else if (StepIs(step, u"LOOP")) {
        // Every pass opens a new data connection, because in FTP's stream mode closing the
        // connection marks the end of the file. TYPE is sent again on each pass too.
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"GETFILE")) {
        // Takes one name per pass; NextPass then looks at what is left of the list.
        const QString name = GetNextFileName();
        if (PrepareDownload(name))
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + name, QStringLiteral("Get file "));
    } else if (StepIs(step, u"RETR")) {
        TransferStep(ReplyLine, ReplyCode, QStringLiteral("FILEEND"), QStringLiteral("Get file "));
    } else if (StepIs(step, u"FILEEND")) {
        if (ReplyCode != 200)
            ErrorEnding(ReplyLine);
        else if (TransferFinished())
            NextPass(QStringLiteral("LOOP"));
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteDeleteFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, loop)) {
    } else if (StepIs(step, u"LOOP")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("DELETEFILE"), QStringLiteral("NOOP"), QStringLiteral("Deleting file..."));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"DELETEFILE")) {
        const QString name = GetNextFileName();
        // A missing data socket is no error here, because DELE travels on the control connection
        // and names the file itself.
        if (DataSocket)
            DataSocket->PutFileName(name);
        NextFTPStep(QStringLiteral("DELE"), QStringLiteral("DELE ") + name, QStringLiteral("Deleting ") + name);
    } else if (StepIs(step, u"DELE")) {
        // A reply other than 250 starts no further pass, so the names after a failed one are not
        // tried.
        if (ReplyCode == 250)
            NextPass(QStringLiteral("LOOP"));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File has been deleted."));
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecutePutFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (LogonPrefix(ReplyLine, ReplyCode, true, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        // TYPE goes to the server once; later files come back here by the local NOOP.
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"LOOP")) {
        // The connection is made per file, and its ready callback takes the next name and sends
        // STOR. After FILEEND, NextPass returns to TYPE.
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { StartStore(GetNextFileName()); })) {
    } else if (StoreSteps(ReplyLine, ReplyCode, [this] { NextPass(QStringLiteral("TYPE")); })) {
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

// Each pass uses two names from the list, the source and then the target, so the list must hold
// whole pairs. A step is named for the reply it awaits: TO handles the answer to RNFR, and DONE
// the answer to RNTO.
void FTPSessionClass::ExecuteRenameFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, loop)) {
    } else if (StepIs(step, u"LOOP")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("FROM"), QStringLiteral("NOOP"), QStringLiteral("Renaming file."));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"FROM")) {
        const QString source = GetNextFileName();
        NextFTPStep(QStringLiteral("TO"), QStringLiteral("RNFR ") + source, QStringLiteral("Renaming file.") + source);
    } else if (StepIs(step, u"TO")) {
        // RNTO is valid only right after an accepted RNFR, so the target is taken from the list
        // and sent only on 350.
        if (ReplyCode == 350) {
            const QString target = GetNextFileName();
            NextFTPStep(QStringLiteral("DONE"), QStringLiteral("RNTO ") + target, QStringLiteral(" to: ") + target);
        } else {
            ErrorEnding(ReplyLine);
        }
    } else if (StepIs(step, u"DONE")) {
        // The count is tested here, after both names of the pair are used, never between RNFR and
        // RNTO.
        if (ReplyCode == 250)
            NextPass(QStringLiteral("LOOP"));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File Rename Complete."));
    } else {
        UnknownStepEnding();
    }
}
