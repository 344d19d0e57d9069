// Single commands on a logged-on session: directory changes, the working
// directory, making and removing directories, one delete, one rename, change
// mode, SITE and raw commands, and abort.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

void FTPSessionClass::OneCommandSteps(const QString& replyLine, const QString& step, const QString& command,
                                      const QString& statusText, bool accepted, const QString& successText)
{
    if (StepIs(CurrentFTPStep, u"START")) {
        NextFTPStep(step, command, statusText);
    } else if (StepIs(CurrentFTPStep, step)) {
        if (accepted)
            OpenSessionEnding(successText);
        else
            ErrorEnding(replyLine);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteChangeDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString dir = GetServerDirectoryPathName();
    OneCommandSteps(ReplyLine, QStringLiteral("CWD"), QStringLiteral("CWD ") + dir,
                    QStringLiteral("Change directory to: ") + dir, ReplyCode == 250,
                    QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::ExecuteParentDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    OneCommandSteps(ReplyLine, QStringLiteral("CDUP"), QStringLiteral("CDUP"),
                    QStringLiteral("Changing to parent directory."), ReplyCode == 250,
                    QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    OneCommandSteps(ReplyLine, QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "),
                    ReplyCode == 257, QStringLiteral("The working directory has been transferred."));
}

void FTPSessionClass::ExecuteMakeDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString dir = GetServerDirectoryPathName();
    OneCommandSteps(ReplyLine, QStringLiteral("MKD"), QStringLiteral("MKD ") + dir,
                    QStringLiteral("Create directory: ") + dir, ReplyCode == 257, QStringLiteral("Directory Created."));
}

void FTPSessionClass::ExecuteRemoveDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString dir = GetServerDirectoryPathName();
    OneCommandSteps(ReplyLine, QStringLiteral("RMD"), QStringLiteral("RMD ") + dir, QStringLiteral("Delete: ") + dir,
                    ReplyCode == 250, QStringLiteral("Empty Directory Removed."));
}

void FTPSessionClass::ExecuteSITESteps(const QString& ReplyLine, qint64 ReplyCode)
{
    OneCommandSteps(ReplyLine, QStringLiteral("DONE"), QStringLiteral("SITE ") + DirectCommandText, DirectCommandText,
                    ReplyCode == 200, QStringLiteral("FTP SITE command complete"));
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    OneCommandSteps(ReplyLine, QStringLiteral("DONE"), DirectCommandText, DirectCommandText,
                    ReplyCode >= 200 && ReplyCode <= 299, QStringLiteral("FTP Direct Command complete"));
}

void FTPSessionClass::ExecuteChmodSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    if (StepIs(CurrentFTPStep, u"START")) {
        const QString name = GetNextFileName();
        NextFTPStep(QStringLiteral("DONE"), QStringLiteral("SITE CHMOD ") + ChmodMask + u' ' + name,
                    QStringLiteral("Change Mode of: ") + name + QStringLiteral(" to: ") + ChmodMask);
    } else if (StepIs(CurrentFTPStep, u"DONE")) {
        if (ReplyCode == 200)
            OpenSessionEnding(QStringLiteral("Chmod Command Complete."));
        else
            ErrorEnding(ReplyLine);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteRenameSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    // The caller queues the new name first and the old name second.
    if (StepIs(CurrentFTPStep, u"START")) {
        const QString source = GetNextFileName();
        NextFTPStep(QStringLiteral("TO"), QStringLiteral("RNFR ") + source, QStringLiteral("Renaming file.") + source);
    } else if (StepIs(CurrentFTPStep, u"TO")) {
        if (ReplyCode == 350) {
            const QString target = GetNextFileName();
            NextFTPStep(QStringLiteral("DONE"), QStringLiteral("RNTO ") + target, QStringLiteral(" to: ") + target);
        } else {
            ErrorEnding(ReplyLine);
        }
    } else if (StepIs(CurrentFTPStep, u"DONE")) {
        if (ReplyCode == 250)
            OpenSessionEnding(QStringLiteral("File Rename Complete."));
        else
            ErrorEnding(ReplyLine);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    const QString step = CurrentFTPStep;
    if (StepIs(step, u"START")) {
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
            OpenSessionEnding(QStringLiteral("File has been deleted."));
        else
            ErrorEnding(ReplyLine);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteAbortTransferSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    if (StepIs(CurrentFTPStep, u"START")) {
        // A transfer under way is broken off here. The download's local file
        // goes at once, and its data from now on goes nowhere; an upload
        // stops sending (see FTPDataSocket::Discard for how long a
        // download's channel is still read).
        m_AbortInterrupted = m_InterruptedOwed = RepliesOwed() > 0;
        m_AwaitingClose = false;
        // ABOR goes as a plain command: Telnet's interrupt and urgent Synch
        // in front of it cost vsftpd and proftpd time and pure-ftpd its
        // answer to an aborted upload, and none of them needs it.
        if (DataSocket)
            DataSocket->Discard(int(qBound(qint64(0), Timeout, kAbortGraceMs)));
        NextFTPStep(QStringLiteral("ABORT"), QStringLiteral("ABOR"), QStringLiteral("Aborting File Transfer"));
    } else if (StepIs(CurrentFTPStep, u"ABORT")) {
        // The interrupted command's completion and the abort's reply come in
        // the order the server likes, with the codes it likes (426 and 226,
        // 226 and 426, 426 and 451, a second 150 and 226): the abort ends
        // once both are in. With nothing to interrupt, a 426 is passed over
        // and the next reply decides. Without them the time-out ends the wait.
        if (RepliesOwed() > 0 || (!m_AbortInterrupted && ReplyCode == 426))
            return;
        if (m_AbortInterrupted || ReplyCode == 225 || ReplyCode == 226)
            OpenSessionEnding(QStringLiteral("Transfer Aborted"));
        else
            ErrorEnding(ReplyLine);
    } else {
        UnknownStepEnding();
    }
}
