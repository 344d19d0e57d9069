/*
 * Checks an FTP server for newer firmware and fetches the release notes, one blocking step at a
 * time. Each step clears the shared flags Globals::FTPDone and Globals::FTPError, starts an
 * operation on the session and pumps events until the flags report its end. DoMacDownload runs the
 * whole sequence: log on, change directory, list, choose and verify an image, get the notes, log
 * off, rescan. The steps after FTPLogon need the session it creates and fail or do nothing without
 * one.
 */
#include "app/FTP.h"

#include "BuildConfig.h"
#include "app/FirmwareNames.h"
#include "core/BusyState.h"
#include "core/Desktop.h"
#include "core/EventPump.h"
#include "core/Globals.h"
#include "device/MCULoader.h"
#include "ftp/FTPLocalPaths.h"
#include "ftp/FTPSessionClass.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace {

const QString kTooLate = QStringLiteral("Error: The FTP server did not answer in time.");

// Clears the host's busy state however the path ends.
class BusyGuard {
public:
    explicit BusyGuard(CurlDownloadHost& host) : host_(host) { host_.setDownloadBusy(true); }
    ~BusyGuard() { host_.setDownloadBusy(false); }
    // A copy's destructor would clear the busy state while the original still needs it set.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    CurlDownloadHost& host_;
};

// Must run before an operation starts: a FTPDone left true from the previous step would end the
// next wait after a single pass of events, and clearing it later could wipe out a report already
// made.
void clearFlags()
{
    Globals::FTPDone = false;
    Globals::FTPError = false;
}

} // namespace

FTP::FTP(CurlDownloadHost& host) : host_(host), serverHost_(QString::fromUtf8(BuildConfig::FtpHost)) {}

// May pump events for up to a second while the session logs off, so the host and the event
// machinery must still be alive here.
FTP::~FTP()
{
    dropSession();
}

// Both values are read only in FTPLogon, so a change takes effect at the next logon.
void FTP::setServerAddress(const QString& host, qint64 port)
{
    serverHost_ = host;
    serverPort_ = port;
}

void FTP::dropSession()
{
    if (!Session)
        return;
    // The old session reports nothing more into the shared flags.
    Session->FTPStatusInstance.reset();
    // A second command is not sent while one is running, for instance the QUIT that FTPLogoff
    // started without waiting; such a session is simply released.
    if (!Session->IsOperationRunning() && Session->HasCommandSocket()) {
        Session->Logoff();
        // Gives the QUIT a moment to leave before the connection goes.
        const QDeadlineTimer deadline(1000);
        while (Session->IsOperationRunning() && !deadline.hasExpired())
            DoEvents(5);
    }
    Session.reset();
}

bool FTP::waitForOperation()
{
    // The session ends every operation itself within its time-out; this bound
    // only keeps a session that never reports from holding the program.
    const qint64 bound = (Session ? Session->Timeout : timeoutSeconds_ * 1000) + 5000;
    // A session timeout of 30000 ms gives a bound of 35000 ms, so the session's own time-out comes
    // first and can report its own error.
    const QDeadlineTimer deadline(bound);
    // Events are pumped at least once, even when the operation has already reported its end.
    do {
        DoEvents(5);
    } while (!Globals::FTPDone && !deadline.hasExpired());
    if (!Globals::FTPDone) {
        if (Session && Session->IsOperationRunning())
            Session->EndFTPSession(kTooLate);
        // Ending the session may already have set the flags; they are filled in here only if it
        // did not, so a late operation still counts as failed and is logged once.
        if (!Globals::FTPDone) {
            Globals::SetStatusText(kTooLate, true);
            Globals::FTPError = true;
            Globals::FTPDone = true;
        }
    }
    return !Globals::FTPError;
}

// Starts from a fresh session each time, so nothing of an earlier connection carries over. The
// login, port and timeout are set before Logon because it uses them.
bool FTP::FTPLogon()
{
    dropSession();
    Session = std::make_unique<FTPSessionClass>();
    Session->SetLoginInfo(serverHost_, QStringLiteral("anonymous"), QString::fromUtf8(BuildConfig::FtpAnonymousPassword));
    Session->CommandPort = serverPort_;
    Session->SetStatusReporting(true);
    Session->SetTimeoutSeconds(timeoutSeconds_);
    clearFlags();
    Session->Logon();
    return waitForOperation();
}

bool FTP::FTPChangeDir(const QString& directory)
{
    if (!Session)
        return false;
    Session->SetServerDirectoryPathName(directory);
    clearFlags();
    Session->ChangeDir();
    return waitForOperation();
}

// Returns the text "ERROR" on failure, which the caller compares with the whole listing.
QString FTP::FTPGetDirectory()
{
    if (!Session)
        return QStringLiteral("ERROR");
    clearFlags();
    Session->UseNameList = true;
    Session->GetDirList();
    if (!waitForOperation())
        return QStringLiteral("ERROR");
    QString text = Session->DirectoryFileList;
    // The pairs go first: replacing single carriage returns first would turn "a\r\nb" into
    // "a\n\nb" and add an empty name to the split list.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

bool FTP::FTPGetFile(const QString& name)
{
    if (!Session)
        return false;
    clearFlags();
    Globals::FTPFile = name;
    Session->AddFileName(name);
    Session->GetSingleFile();
    return waitForOperation();
}

// Does not wait for the reply; the session object stays until the next logon or the destructor
// drops it.
void FTP::FTPLogoff()
{
    if (!Session)
        return;
    clearFlags();
    Session->Logoff();
}

// Picks the highest revision above the local one; strFileName and counter change only on success.
// With listed values 1.2, 1.4 and 1.4 and a local 1.3, the first 1.4 wins, since a tie does not
// replace it; with a local 1.4 the result is false.
bool FTP::FTPGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension, qint64& counter)
{
    double best = 0;
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names.at(i).trimmed();
        // The chosen name becomes a local path: only a plain name can.
        if (!FTPLocalPaths::IsPlainName(name) || !FirmwareNames::isFirmwareName(name, prefix, extension))
            continue;
        const double value = FirmwareNames::revisionValue(FirmwareNames::revisionText(name, prefix, extension));
        if (value > best) {
            best = value;
            bestIndex = i;
        }
    }
    // The local revision applies to the standard prefix only; for another prefix, a listed
    // revision above 0 is enough.
    const double current = prefix.compare(FirmwareNames::Prefix, Qt::CaseInsensitive) == 0
        ? FirmwareNames::revisionValue(host_.hmcuRevision())
        : 0;
    if (bestIndex < 0 || best <= current)
        return false;
    ++counter;
    strFileName = names.at(bestIndex).trimmed();
    return true;
}

bool FTP::FTPHexVerify()
{
    const QString quoted = u'"' + strFileName + u'"';
    const QString path = FTPLocalPaths::LocalPathForName(Globals::m_FolderPath, strFileName);
    // A file that is missing or cannot be read fails the check.
    const QFileInfo info(path);
    // The checks run left to right, so the loader is handed only a readable regular file.
    const bool ok = !path.isEmpty() && info.isFile() && info.isReadable() && MCULoader::Verify(path);
    if (ok)
        Globals::SetStatusText(quoted + QStringLiteral(" verification succeeded"), true);
    else
        Globals::SetStatusText(quoted + QStringLiteral(" verification failed"), false);
    return ok;
}

bool FTP::FTPGetNewHexRevision(const QStringList& names, const QString& prefix, qint64& counter)
{
    if (!FTPGetNewRevision(names, prefix, FirmwareNames::Extension, counter))
        return false;
    if (!FTPHexVerify())
        Globals::SetStatusText(QStringLiteral("Unable to copy file \"") + strFileName + u'"', false);
    return true;
}

void FTP::DoMacDownload()
{
    // Returns before the guard is built, since its destructor would otherwise clear a busy state
    // that belongs to other work.
    if (BusyState::get().isBusy())
        return;
    {
        // The inner block ends the busy state after the rescan and device check but before the
        // copy button is enabled again.
        BusyGuard busy(host_);
        qint64 copied = 0;
        if (!FTPLogon()) {
            Desktop::get().messageBox(QStringLiteral("Logon to Brontel FTP server failed"));
        } else if (!FTPChangeDir(QString::fromLatin1(FirmwareDirectory))) {
            Desktop::get().messageBox(QStringLiteral("Could not find /Zarno/firmware directory on Brontel server"));
        } else {
            const QString listing = FTPGetDirectory();
            if (listing.compare(u"ERROR", Qt::CaseInsensitive) == 0) {
                Desktop::get().messageBox(QStringLiteral("Error getting directory listing from ftp server."));
            } else {
                const QStringList names = listing.split(u'\n');
                // The session needs the local folder before FTPGetFile is called.
                Session->SetLocalDirectoryPathName(Globals::m_FolderPath);
                qint64 picks = 0;
                if (FTPGetNewHexRevision(names, FirmwareNames::Prefix, picks)) {
                    for (const QString& name : names) {
                        if (name.compare(FirmwareNames::ReleaseNotes, Qt::CaseInsensitive) == 0) {
                            if (FTPGetFile(FirmwareNames::ReleaseNotes))
                                ++copied;
                            break;
                        }
                    }
                    Globals::SetStatusText(QStringLiteral("Copied %1 file from Brontel to \"").arg(copied)
                                               + Globals::m_FolderPath + u'"',
                                           false);
                } else {
                    Globals::SetStatusText(
                        QStringLiteral("Your folder has the most recent Zarno firmware files from Brontel."), false);
                }
            }
        }
        // Reached after failures too, so the session is logged off and the local state refreshed
        // however far the sequence got.
        FTPLogoff();
        host_.Checklocalfiles();
        host_.CheckZarnoRevisions();
    }
    host_.setCopyButtonEnabled(true);
}
