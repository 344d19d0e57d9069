// What the tree operations share: the root entry of the directory model, the
// listing handed from the data connection to the model, the check of the
// server's working directory after every change, the names an operation left
// out, and the local folder a download gives back when it fails.
#include "ftp/FTPSessionClass.h"

#include "core/Globals.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPDirectoryListing.h"

namespace {

// A server path without its trailing "/" ("/" stays "/").
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

void FTPSessionClass::SeedDirList(const QString& rootName)
{
    DirList.clear();
    DirList.emplace_back(rootName, QString());
    CurrentDirectoryIndex = 0;
    TreeLocalFolders.clear();
    TreeFileName.clear();
    TreeFileTransfer = false;
    TreeTypeSent = false;
    TreeRootListed = false;
    TreeCallerLocalDirectory = LocalDirectory;
    TreeRestoreLocal = true;
}

void FTPDataSocket::ParseDirectoryList(const QString& listing)
{
    if (!Session)
        return;
    const auto outcome = FTPListing::ParseDirectoryList(listing, Session->DirList, Session->CurrentDirectoryIndex,
                                                        Session->CurrentWorkingDirectory, &Session->TreePassedOver);
    if (outcome == FTPListing::ListingOutcome::TooDeep)
        End(FTPListing::TooDeepMessage.toString());
}

void FTPSessionClass::UnexpectedDirectoryEnding(const QString& answer, const QString& replyLine)
{
    EndFTPSession(QStringLiteral("Error: Unexpected server directory: ")
                  + (answer.isEmpty() && !replyLine.isEmpty() ? replyLine : answer));
}

bool FTPSessionClass::AnswerNamesDirectory(const QString& answer, const QString& asked)
{
    const QString a = withoutTrailingSlash(answer);
    const QString d = withoutTrailingSlash(asked);
    if (!a.startsWith(u'/'))
        return false;
    if (d.isEmpty())
        return true;
    if (d.startsWith(u'/'))
        return a == d;
    return a.endsWith(u'/' + d);
}

// The root takes the server's form of its path once it is known to be the
// directory asked for (a delete's must be the one it was given, a trailing "/"
// aside, and never the server's root); any other directory must be exactly
// the one the walk entered, so a server can never lead the walk anywhere else.
bool FTPSessionClass::TreeEnteredDirectory(const QString& replyLine)
{
    const QString answer = PwdAnswer(replyLine);
    if (!TreeRootListed) {
        const bool deleting = FTPSessionType.startsWith(u"DeleteDir", Qt::CaseInsensitive);
        const QString bare = withoutTrailingSlash(answer);
        const bool asked = deleting ? bare == withoutTrailingSlash(DeleteDirectory) && bare != u"/"
                                    : AnswerNamesDirectory(answer, GetServerDirectoryPathName());
        if (!asked) {
            UnexpectedDirectoryEnding(answer, replyLine);
            return false;
        }
        TreeRootListed = true;
        DirList.Rename(0, answer);
    } else if (answer != CurrentWorkingDirectory) {
        UnexpectedDirectoryEnding(answer, replyLine);
        return false;
    }
    CurrentWorkingDirectory = answer;
    CurrentDirectoryIndex = FTPListing::GetCurrentDirectoryIndex(DirList, answer);
    if (CurrentDirectoryIndex < 0) {
        UnexpectedDirectoryEnding(answer, replyLine);
        return false;
    }
    return true;
}

QString FTPSessionClass::TreeRootFolderName() const
{
    return GetFileFromPath(withoutTrailingSlash(CurrentWorkingDirectory));
}

void FTPSessionClass::ReportPassedOver()
{
    if (TreePassedOver <= 0)
        return;
    const qint64 count = TreePassedOver;
    TreePassedOver = 0;
    Globals::SetStatusText(count == 1 ? QStringLiteral("1 name was passed over.")
                                      : QStringLiteral("%1 names were passed over.").arg(count),
                           false);
}

void FTPSessionClass::KeepTreeLocalDirectory(bool success)
{
    if (!TreeRestoreLocal)
        return;
    TreeRestoreLocal = false;
    if (!success)
        LocalDirectory = TreeCallerLocalDirectory;
}
