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
    QStringView rest = QStringView(reply).mid(3).trimmed();
    if (rest.isEmpty() || !rest.front().isDigit())
        return -1;
    return FTPSessionClass::SaturatingNumber(rest);
}

} // namespace

// ---------------------------------------------------------------- shared steps

// Names the download's local file; a server name becomes a local path only as
// one plain name inside the local folder. False when the operation has ended.
#define ZARNO_PREPARE_DOWNLOAD(NAME)                                                            \
    (FTPLocalPaths::LocalPathForName(LocalDirectory, NAME).isEmpty()                            \
         ? (EndFTPSession(QStringLiteral("Error writing local file: ") + NAME), false)          \
         : (DataSocket ? (DataSocket->PutFileName(NAME), m_Running)                             \
                       : (EndFTPSession(QStringLiteral("Data Socket is no longer active.")), false)))

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"START")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"GETFILE")) {
        const QString name = GetNextFileName();
        if (ZARNO_PREPARE_DOWNLOAD(name))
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

void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"GETFILE")) {
        // The data socket opens the partial file to append and takes its length
        // as the restart offset; a failed transfer cuts the file back to it.
        const QString name = GetNextFileName();
        if (ZARNO_PREPARE_DOWNLOAD(name))
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST %1").arg(RestartByteCount), QStringLiteral("Get file "));
    } else if (StepIs(step, u"REST")) {
        if (ReplyCode == 350 && DataSocket)
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + DataSocket->GetFileName(), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else {
        FTPSessionClass::ExecuteGetSingleFileSteps(ReplyLine, ReplyCode);
    }
}

// After the server's 226 (or 250) to STOR the upload is done once its channel
// has closed cleanly; the wait step "FILEEND" puts nothing on the wire.
#define ZARNO_STORE_STEP(AFTER)                                                                  \
    if (StepIs(step, u"STOR")) {                                                                     \
        TransferStep(ReplyLine, ReplyCode == 250 ? 226 : ReplyCode, QStringLiteral("FILEEND"),   \
                     QStringLiteral("Send file ") + (DataSocket ? DataSocket->GetFileName() : QString())); \
    } else if (StepIs(step, u"FILEEND")) {                                                           \
        if (ReplyCode != 200)                                                                    \
            ErrorEnding(ReplyLine);                                                              \
        else if (TransferFinished())                                                             \
            AFTER;                                                                               \
    }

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
                   if (DataSocket)
                       DataSocket->PutFileName(name);
                   if (restart)
                       NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + name, QStringLiteral("Send file "));
                   else
                       NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + name, QStringLiteral("Send file ") + name);
               })) {
    } else if (restart && StepIs(step, u"SIZE")) {
        const qint64 size = ReplyCode == 213 ? sizeOfReply(ReplyLine) : -1;
        if (size < 0) {
            ErrorEnding(ReplyLine);
        } else {
            // The data socket seeks there once the server has accepted STOR.
            RestartByteCount = size;
            if (DataSocket)
                DataSocket->SetRestartPosition();
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST %1").arg(RestartByteCount), QStringLiteral("Send file "));
        }
    } else if (restart && StepIs(step, u"REST")) {
        if (ReplyCode == 350 && DataSocket)
            NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + DataSocket->GetFileName(),
                        QStringLiteral("Send file ") + DataSocket->GetFileName());
        else
            ErrorEnding(ReplyLine);
    } else ZARNO_STORE_STEP(OpenSessionEnding(QStringLiteral("File Transfer Complete.")))
    else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    FTPSessionClass::ExecutePutSingleFileSteps(ReplyLine, ReplyCode);
}

// ---------------------------------------------------------------- full sessions over a list

// End of one pass of a full session: QUIT after the last name, else the next
// pass (in active mode on the next port of the range).
#define ZARNO_NEXT_PASS(LOOP_STEP)                                                               \
    do {                                                                                         \
        if (GetFileCount() < 0) {                                                                \
            FullSessionEnding();                                                                 \
        } else {                                                                                 \
            if (!PassiveMode)                                                                    \
                NextDataPort();                                                                  \
            NextFTPStep(QStringLiteral(LOOP_STEP), QStringLiteral("NOOP"), QString());           \
        }                                                                                        \
    } while (false)

void FTPSessionClass::ExecuteGetFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (LogonPrefix(ReplyLine, ReplyCode, true, loop)) {
    } else if (StepIs(step, u"LOOP")) {
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] { SendTransferType(); })) {
    } else if (StepIs(step, u"TYPE")) {
        if (ReplyCode == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QStringLiteral("Get file "));
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"GETFILE")) {
        const QString name = GetNextFileName();
        if (ZARNO_PREPARE_DOWNLOAD(name))
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + name, QStringLiteral("Get file "));
    } else if (StepIs(step, u"RETR")) {
        TransferStep(ReplyLine, ReplyCode, QStringLiteral("FILEEND"), QStringLiteral("Get file "));
    } else if (StepIs(step, u"FILEEND")) {
        if (ReplyCode != 200)
            ErrorEnding(ReplyLine);
        else if (TransferFinished())
            ZARNO_NEXT_PASS("LOOP");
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
        if (DataSocket)
            DataSocket->PutFileName(name);
        NextFTPStep(QStringLiteral("DELE"), QStringLiteral("DELE ") + name, QStringLiteral("Deleting ") + name);
    } else if (StepIs(step, u"DELE")) {
        if (ReplyCode == 250)
            ZARNO_NEXT_PASS("LOOP");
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
        EnterDataConnection();
    } else if (DataConnectionPrefix(ReplyLine, ReplyCode, [this] {
                   const QString name = GetNextFileName();
                   if (DataSocket)
                       DataSocket->PutFileName(name);
                   NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + name, QStringLiteral("Send file ") + name);
               })) {
    } else ZARNO_STORE_STEP(ZARNO_NEXT_PASS("TYPE"))
    else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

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
        if (ReplyCode == 350) {
            const QString target = GetNextFileName();
            NextFTPStep(QStringLiteral("DONE"), QStringLiteral("RNTO ") + target, QStringLiteral(" to: ") + target);
        } else {
            ErrorEnding(ReplyLine);
        }
    } else if (StepIs(step, u"DONE")) {
        if (ReplyCode == 250)
            ZARNO_NEXT_PASS("LOOP");
        else
            ErrorEnding(ReplyLine);
    } else if (StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("File Rename Complete."));
    } else {
        UnknownStepEnding();
    }
}
