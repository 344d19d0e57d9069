// Whole-tree upload, on a new session (PutDir) and on a logged-on one
// (PutDirImmediate). The local folder's upload list (folder starts, files,
// folder ends, each with its kind) is walked in order: a folder is entered
// with CWD by its plain name and made with MKD once when the server does not
// have it, a file is stored from its local path, a folder end is left with
// CDUP. The folder's own contents go into ServerDirectory on a new session
// (changed into, and made when missing), and into the directory the session
// stands in on an open one. The top folder's own start entry is never worked,
// its end entry is: the walk ends one level above where its contents went.
// Local names the server cannot take were left out of the list, counted.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

void FTPSessionClass::ExecutePutDirSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeUploadSteps(ReplyLine, ReplyCode, true);
}

void FTPSessionClass::ExecutePutDirImmediateSteps(const QString& ReplyLine, qint64 ReplyCode)
{
    TreeUploadSteps(ReplyLine, ReplyCode, false);
}

void FTPSessionClass::TreeUploadSteps(const QString& replyLine, qint64 replyCode, bool fullSession)
{
    const QString step = CurrentFTPStep;
    auto enterServerDirectory = [this] {
        const QString dir = GetServerDirectoryPathName();
        if (dir.isEmpty())
            SendTransferType();
        else
            NextFTPStep(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + dir, QStringLiteral("Change directory to: ") + dir);
    };

    if (StepIs(step, u"GETFILES")) {
        // The list is built before anything is sent: a folder that cannot be
        // read ends the operation here.
        Files.clear();
        Paths.clear();
        UploadKinds.clear();
        if (!GetFiles(QString(), GetLocalDirectoryPathName()))
            return;
        FileCount = Files.size() - 1;  // the top folder's end entry
        CurrentFileIndex = 1;          // after the top folder's start entry
        TreeMadeEntry = -1;
        if (fullSession) {
            // This line is the server's greeting.
            NextFTPStep(QStringLiteral("CONNECT"), QString(), QString());
            LogonPrefix(replyLine, replyCode, false, enterServerDirectory);
        } else {
            SendTransferType();
        }
        return;
    }
    if (fullSession && LogonPrefix(replyLine, replyCode, false, enterServerDirectory))
        return;
    if (DataConnectionPrefix(replyLine, replyCode, [this] { StartStore(Files.at(CurrentFileIndex)); })) {
        return;
    }

    if (StepIs(step, u"SERVERDIR")) {
        if (replyCode == 250) {
            SendTransferType();
        } else if (replyCode == 550 && TreeMadeEntry != 0) {
            TreeMadeEntry = 0;
            NextFTPStep(QStringLiteral("MAKETOPDIR"), QStringLiteral("MKD ") + ServerDirectory,
                        QStringLiteral("Create directory: ") + ServerDirectory);
        } else {
            ErrorEnding(replyLine);
        }
    } else if (StepIs(step, u"MAKETOPDIR")) {
        if (ExpectReply(replyLine, replyCode, 257))
            NextFTPStep(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + ServerDirectory,
                        QStringLiteral("Change directory to: ") + ServerDirectory);
    } else if (StepIs(step, u"TYPE")) {
        if (ExpectReply(replyLine, replyCode, 200))
            TreeUploadNext();
    } else if (StepIs(step, u"USERDIR")) {
        const QString name = Files.at(CurrentFileIndex).mid(1);
        if (replyCode == 250) {
            ++CurrentFileIndex;
            TreeUploadNext();
        } else if (replyCode == 550 && TreeMadeEntry != CurrentFileIndex) {
            TreeMadeEntry = CurrentFileIndex;
            NextFTPStep(QStringLiteral("MAKEDIR"), QStringLiteral("MKD ") + name, QStringLiteral("Create directory: "));
        } else {
            ErrorEnding(replyLine);
        }
    } else if (StepIs(step, u"MAKEDIR")) {
        const QString name = Files.at(CurrentFileIndex).mid(1);
        if (ExpectReply(replyLine, replyCode, 257))
            NextFTPStep(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + name, QStringLiteral("Change directory to: ") + name);
    } else if (StepIs(step, u"UPDIR")) {
        if (ExpectReply(replyLine, replyCode, 250)) {
            ++CurrentFileIndex;
            TreeUploadNext();
        }
    } else if (StepIs(step, u"STOR")) {
        TransferStep(replyLine, replyCode, QStringLiteral("STOREND"), QStringLiteral("Next file"));
    } else if (StepIs(step, u"STOREND")) {
        if (ExpectReply(replyLine, replyCode, 200) && TransferFinished()) {
            ++CurrentFileIndex;
            if (!PassiveMode)
                NextDataPort();
            TreeUploadNext();
        }
    } else if (fullSession && StepIs(step, u"QUIT")) {
        QuitStepEnding(QStringLiteral("Directory Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::TreeUploadNext()
{
    // Entries 1 to FileCount are worked, FileCount being the top folder's end.
    if (CurrentFileIndex > FileCount || CurrentFileIndex >= UploadKinds.size()) {
        if (StepIs(FTPSessionType, u"PutDir"))
            FullSessionEnding();
        else
            OpenSessionEnding(QStringLiteral("Directory Transfer Complete."));
        return;
    }
    const QString entry = Files.at(CurrentFileIndex);
    switch (UploadKinds.at(CurrentFileIndex)) {
    case FTPLocalPaths::UploadKind::FolderEnd:
        NextFTPStep(QStringLiteral("UPDIR"), QStringLiteral("CDUP"), QStringLiteral("Going up one directory level."));
        break;
    case FTPLocalPaths::UploadKind::FolderStart:
        NextFTPStep(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + entry.mid(1),
                    QStringLiteral("Change directory to: ") + entry.mid(1));
        break;
    case FTPLocalPaths::UploadKind::File:
        EnterDataConnection();
        break;
    }
}
