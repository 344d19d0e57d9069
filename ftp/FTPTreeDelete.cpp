// Whole-tree delete, on a new session (DeleteDir) and on a logged-on one
// (DeleteDirImmediate). Each directory is entered (CWD, checked by PWD),
// listed, emptied of its files and links (DELE; a link itself is removed, never
// followed), walked into its subdirectories, left with CDUP and removed with
// RMD by its full path; the root goes last. On an open session the root is the
// directory the session stands in: no CWD goes before its PWD, whose answer
// must be the directory named (a trailing "/" of either aside). The server's
// root is never a root of this walk.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPDirectoryListing.h"
#include "ftp/FTPLocalPaths.h"

void FTPSessionClass::ExecuteDeleteDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeDeleteSteps(ReplyLine, ReplyCode, true);
}

void FTPSessionClass::ExecuteDeleteDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeDeleteSteps(ReplyLine, ReplyCode, false);
}

void FTPSessionClass::TreeDeleteSteps(const QString& replyLine, qint64 replyCode, bool fullSession)
{
    const QString step = CurrentFTPStep;

    if (fullSession && LogonPrefix(replyLine, replyCode, false, [this] { SendAsciiType(); })) {
        return;
    }
    if (DataConnectionPrefix(replyLine, replyCode, [this, fullSession] {
            if (!fullSession && !TreeRootListed) {
                NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
                return;
            }
            const QString dir = TreeRootListed ? CurrentWorkingDirectory : DeleteDirectory;
            NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir, QStringLiteral("Change directory to: ") + dir);
        })) {
        return;
    }

    if ((fullSession && StepIs(step, u"TYPE")) || (!fullSession && StepIs(step, u"START"))) {
        if (!ExpectReply(replyLine, replyCode, 200))
            return;
        // The server's root, or no directory at all, is never deleted whole.
        if (DeleteDirectory.isEmpty() || DeleteDirectory == u"/") {
            EndFTPSession(QStringLiteral("Error: Refusing to delete the directory \"") + DeleteDirectory
                          + QStringLiteral("\"."));
            return;
        }
        EnterDataConnection();
    } else if (StepIs(step, u"CWD")) {
        if (ExpectReply(replyLine, replyCode, 250))
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
    } else if (StepIs(step, u"PWD")) {
        if (!ExpectReply(replyLine, replyCode, 257))
            return;
        if (!DataSocket) {
            EndFTPSession(QStringLiteral("Data Socket is no longer active."));
            return;
        }
        if (TreeEnteredDirectory(replyLine)) {
            DataSocket->SetFileList();
            NextFTPStep(QStringLiteral("LIST"), QStringLiteral("LIST -a"),
                        QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
        }
    } else if (StepIs(step, u"LIST")) {
        TransferStep(replyLine, replyCode, QStringLiteral("LISTEND"), QStringLiteral("NOOP"));
    } else if (StepIs(step, u"LISTEND")) {
        if (ExpectReply(replyLine, replyCode, 200) && TransferFinished()) {
            if (!PassiveMode)
                NextDataPort();
            TreeDeleteNext();
        }
    } else if (StepIs(step, u"DELETE")) {
        if (ExpectReply(replyLine, replyCode, 250))
            TreeDeleteNext();
    } else if (StepIs(step, u"PARENT")) {
        if (!ExpectReply(replyLine, replyCode, 250))
            return;
        const qint64 index = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
        if (index < 0) {
            UnexpectedDirectoryEnding(CurrentWorkingDirectory);
            return;
        }
        const QString name = DirList[size_t(index)].GetName();
        const QString parent = DirList[size_t(index)].GetParentDirectoryName();
        DirList.erase(size_t(index));
        if (DirList.empty()) {
            NextFTPStep(QStringLiteral("REMOVETOPDIR"), QStringLiteral("RMD ") + name, QStringLiteral("Deleting ") + name);
        } else {
            CurrentWorkingDirectory = parent;
            NextFTPStep(QStringLiteral("REMOVESUBDIR"), QStringLiteral("RMD ") + name, QStringLiteral("Deleting ") + name);
        }
    } else if (StepIs(step, u"REMOVESUBDIR")) {
        if (ExpectReply(replyLine, replyCode, 250))
            NextFTPStep(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
    } else if (StepIs(step, u"PARENTPWD")) {
        if (!ExpectReply(replyLine, replyCode, 257))
            return;
        const QString answer = PwdAnswer(replyLine);
        if (answer != CurrentWorkingDirectory) {
            UnexpectedDirectoryEnding(answer, replyLine);
            return;
        }
        TreeDeleteNext();
    } else if (StepIs(step, u"REMOVETOPDIR")) {
        if (!ExpectReply(replyLine, replyCode, 250))
            return;
        if (fullSession)
            FullSessionEnding();
        else
            OpenSessionEnding(QStringLiteral("The directory has been deleted."));
    } else if (fullSession && StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("The directory has been deleted."));
    } else {
        UnknownStepEnding();
    }
}

// The next file or link of the current directory, else its next
// subdirectory, else leave it.
void FTPSessionClass::TreeDeleteNext()
{
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
    if (CurrentDirectoryIndex < 0) {
        UnexpectedDirectoryEnding(CurrentWorkingDirectory);
        return;
    }
    FTPDirectoryClass& entry = DirList[size_t(CurrentDirectoryIndex)];
    QString name = entry.TakeNextFileName();
    if (name.isEmpty())
        name = entry.TakeNextLinkName();
    if (!name.isEmpty()) {
        const QString path = FTPLocalPaths::JoinPath(CurrentWorkingDirectory, name);
        NextFTPStep(QStringLiteral("DELETE"), QStringLiteral("DELE ") + path, QStringLiteral("Delete: ") + path);
        return;
    }
    const QString sub = entry.GetNextSubDirectoryName();
    if (sub.isEmpty()) {
        NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"), QStringLiteral("Handle parent directory "));
        return;
    }
    CurrentWorkingDirectory = sub;
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, sub);
    EnterDataConnection();
}
