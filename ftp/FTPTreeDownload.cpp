// Whole-tree download, on a new session (GetDir) and on a logged-on one
// (GetDirImmediate).
//
// The walk: the root is entered (CWD, PWD) and listed; its files are fetched
// the last listed first, then each subdirectory, the last listed first, is
// entered and walked the same way; CDUP leaves a directory and removes its
// entry. After every CWD and CDUP the PWD answer must be exactly the path the
// walk expects, so a server can never lead it anywhere else. The local folders
// follow the server's on a stack, so leaving one always returns to its parent.
#include "ftp/FTPSessionClass.h"

#include "core/Globals.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPDirectoryListing.h"
#include "ftp/FTPLocalPaths.h"

// ---------------------------------------------------------------- tree download

void FTPSessionClass::ExecuteGetDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeDownloadSteps(ReplyLine, ReplyCode, true);
}

void FTPSessionClass::ExecuteGetDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeDownloadSteps(ReplyLine, ReplyCode, false);
}

void FTPSessionClass::TreeDownloadSteps(const QString& replyLine, qint64 replyCode, bool fullSession)
{
    const QString step = CurrentFTPStep;

    if (fullSession && LogonPrefix(replyLine, replyCode, false, [this] { SendAsciiType(); })) {
        return;
    }
    if (DataConnectionPrefix(replyLine, replyCode, [this] { TreeDownloadDataReady(); }))
        return;

    if ((fullSession && StepIs(step, u"TYPE")) || (!fullSession && StepIs(step, u"START"))) {
        if (ExpectReply(replyLine, replyCode, 200)) {
            TreeFileTransfer = false;
            EnterDataConnection();
        }
    } else if (StepIs(step, u"CWD")) {
        if (ExpectReply(replyLine, replyCode, 250))
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
    } else if (StepIs(step, u"PWD")) {
        if (ExpectReply(replyLine, replyCode, 257))
            TreeDownloadListing(replyLine);
    } else if (StepIs(step, u"LIST")) {
        TransferStep(replyLine, replyCode, QStringLiteral("LISTEND"), QStringLiteral("NOOP"));
    } else if (StepIs(step, u"LISTEND")) {
        if (ExpectReply(replyLine, replyCode, 200) && TransferFinished()) {
            if (!PassiveMode)
                NextDataPort();
            TreeDownloadNextFile();
        }
    } else if (StepIs(step, u"NEXTTYPE")) {
        if (ExpectReply(replyLine, replyCode, 200)) {
            TreeTypeSent = true;
            TreeFileTransfer = true;
            EnterDataConnection();
        }
    } else if (StepIs(step, u"GETFILE")) {
        TransferStep(replyLine, replyCode, QStringLiteral("FILEEND"), QStringLiteral("Get file "));
    } else if (StepIs(step, u"FILEEND")) {
        if (ExpectReply(replyLine, replyCode, 200) && TransferFinished()) {
            if (!PassiveMode)
                NextDataPort();
            TreeDownloadNextFile();
        }
    } else if (StepIs(step, u"PARENT")) {
        if (ExpectReply(replyLine, replyCode, 250))
            TreeDownloadParent();
    } else if (StepIs(step, u"PARENTPWD")) {
        if (!ExpectReply(replyLine, replyCode, 257))
            return;
        const QString answer = PwdAnswer(replyLine);
        if (answer != CurrentWorkingDirectory) {
            UnexpectedDirectoryEnding(answer, replyLine);
            return;
        }
        CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
        TreeDownloadNextSubDirectory();
    } else if (fullSession && StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("Directory Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

// The data connection is up: it carries the next listing or the next file.
void FTPSessionClass::TreeDownloadDataReady()
{
    if (TreeFileTransfer) {
        if (!DataSocket) {
            EndFTPSession(QStringLiteral("Data Socket is no longer active."));
            return;
        }
        const QString path = FTPLocalPaths::JoinPath(CurrentWorkingDirectory, TreeFileName);
        DataSocket->PutFileName(TreeFileName);
        if (!m_Running)
            return;  // the local file could not be made
        NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("RETR ") + path, QStringLiteral("Get file ") + path);
        return;
    }
    if (!TreeRootListed) {
        // The root is entered as the caller named it; an empty name stays in
        // the server's current directory.
        const QString dir = GetServerDirectoryPathName();
        if (dir.isEmpty())
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir, QStringLiteral("Change directory to: ") + dir);
        return;
    }
    NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + CurrentWorkingDirectory,
                QStringLiteral("Handle Subdirectory Change directory to: ") + CurrentWorkingDirectory);
}

void FTPSessionClass::TreeDownloadListing(const QString& replyLine)
{
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return;
    }
    const bool root = !TreeRootListed;
    if (!TreeEnteredDirectory(replyLine))
        return;
    if (root) {
        // The root's own local folder; the server's root "/" has no name, so
        // its files go straight into the local folder.
        const QString name = TreeRootFolderName();
        if (!name.isEmpty()) {
            QString folder;
            if (!FTPLocalPaths::MakeLocalFolder(LocalDirectory, name, folder)) {
                EndFTPSession(QStringLiteral("Error creating local folder: ") + folder);
                return;
            }
            TreeLocalFolders.append(LocalDirectory);
            LocalDirectory = folder;
        }
    }
    TreeTypeSent = false;
    DataSocket->SetFileList();
    NextFTPStep(QStringLiteral("LIST"), QStringLiteral("LIST -a"),
                QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
}

void FTPSessionClass::TreeDownloadNextFile()
{
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
    if (CurrentDirectoryIndex < 0) {
        UnexpectedDirectoryEnding(CurrentWorkingDirectory);
        return;
    }
    FTPDirectoryClass& entry = DirList[size_t(CurrentDirectoryIndex)];
    TreeFileName = entry.TakeNextFileName();
    if (TreeFileName.isEmpty()) {
        // Links are never followed: a download leaves them out.
        for (QString link = entry.TakeNextLinkName(); !link.isEmpty(); link = entry.TakeNextLinkName()) {
            Globals::SetStatusText(QStringLiteral("Symbolic link not followed: ")
                                       + FTPLocalPaths::JoinPath(CurrentWorkingDirectory, link),
                                   false);
            if (!m_Running)
                return;
        }
        TreeDownloadNextSubDirectory();
        return;
    }
    if (!TreeTypeSent) {
        NextFTPStep(QStringLiteral("NEXTTYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                    QStringLiteral("Handle File Loop Change transfer type."));
        return;
    }
    TreeFileTransfer = true;
    EnterDataConnection();
}

void FTPSessionClass::TreeDownloadNextSubDirectory()
{
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
    if (CurrentDirectoryIndex < 0) {
        UnexpectedDirectoryEnding(CurrentWorkingDirectory);
        return;
    }
    const QString sub = DirList[size_t(CurrentDirectoryIndex)].GetNextSubDirectoryName();
    if (sub.isEmpty()) {
        NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"),
                    QStringLiteral("Handle Subdirectory Handle parent directory "));
        return;
    }
    QString folder;
    if (!FTPLocalPaths::MakeLocalFolder(LocalDirectory, GetFileFromPath(sub), folder)) {
        EndFTPSession(QStringLiteral("Error creating local folder: ") + folder);
        return;
    }
    TreeLocalFolders.append(LocalDirectory);
    LocalDirectory = folder;
    CurrentWorkingDirectory = sub;
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, sub);
    TreeFileTransfer = false;
    EnterDataConnection();
}

// CDUP was accepted: the directory just left is done.
void FTPSessionClass::TreeDownloadParent()
{
    const qint64 index = FTPListing::GetCurrentDirectoryIndex(DirList, CurrentWorkingDirectory);
    if (index < 0) {
        UnexpectedDirectoryEnding(CurrentWorkingDirectory);
        return;
    }
    const QString parent = DirList[size_t(index)].GetParentDirectoryName();
    DirList.erase(size_t(index));
    if (DirList.empty()) {
        // The root has been left; LocalDirectory keeps naming its local folder.
        TreeLocalFolders.clear();
        if (StepIs(FTPSessionType, u"GetDir"))
            FullSessionEnding();
        else
            OpenSessionEnding(QStringLiteral("Directory Transfer Complete."));
        return;
    }
    if (!TreeLocalFolders.isEmpty())
        LocalDirectory = TreeLocalFolders.takeLast();
    CurrentWorkingDirectory = parent;
    NextFTPStep(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"),
                QStringLiteral("Handle parent directory Get working directory for "));
}
