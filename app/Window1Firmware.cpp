/*
 * Implements the folder, device check, download and load half of the main window. Checklocalfiles
 * scans the firmware folder and leaves its result in hmcuRevision, RevisionedFilename::m_mstrPath
 * and the available-revision label, which the comparison and the download and load hosts read
 * later. Device commands are passed on to a BootloaderEngine that is built on first use together
 * with the loader. Button handlers mostly start timers, and the timer actions go through
 * BusyState::whenIdle, so device work does not overlap. Button states pass through
 * setControlEnabled, which remembers what was asked for while a busy guard hides it.
 */
#include "app/Window1.h"
#include "app/Window1Hosts.h"

#include "app/App.h"
#include "app/CurlDownload.h"
#include "app/CurlDownloadHost.h"
#include "app/FTP.h"
#include "core/Desktop.h"
#include "app/FirmwareNames.h"
#include "core/EasyPrefs.h"
#include "core/Globals.h"
#include "device/BootloaderEngine.h"
#include "device/FirmwareLoader.h"
#include "device/LoadHost.h"
#include "device/ZarnoHid.h"
#include "windows/MessageWindow.h"
#include "windows/MyYesWindow.h"
#include "windows/ProgressWin.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

// Firmware folder, device check, download and load of the main window.

namespace {

// Dynamic property on each locked control that holds the enabled state the program last asked for,
// apart from what is shown.
const char* const kWantedEnabled = "zarnoWantedEnabled";

// Returns an empty string when the home directory is unknown or is not a directory; callers must
// test for that before using the result.
QString defaultFolderPath()
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QFileInfo(home).isDir())
        return QString();
    // Ends in a separator like the paths from storedFolderPath, so the exact text comparison in
    // FolderPath_KeyDown works for the default folder too.
    return QDir(home).absoluteFilePath(QStringLiteral("Brontel/Zarno_Firmware")) + u'/';
}

// The preference file keeps one value a line: a folder path holding a line end cannot be stored.
bool holdsLineEnd(const QString& path) { return path.contains(u'\n') || path.contains(u'\r'); }

// The stored form of a folder: its absolute path with one trailing separator ("/" stays "/").
QString storedFolderPath(const QString& folder)
{
    return FirmwareNames::folderWithSeparator(QDir(folder).absolutePath());
}

} // namespace

// ---------------------------------------------------------------- device link

void Window1::createDeviceFrames()
{
    // loadHost_ must already exist, and the engine must come before the loader, which is built
    // from a reference to it. The members are declared in the same order, so they are destroyed
    // loader first and host last.
    engine_ = std::make_unique<BootloaderEngine>(loadHost_.get());
    loader_ = std::make_unique<FirmwareLoader>(*engine_, *loadHost_);
}

BootloaderEngine& Window1::engine()
{
    if (!engine_)
        createDeviceFrames();
    return *engine_;
}

void Window1::closeDevice() { ZarnoHid::Close(); }

ProgramPacket& Window1::ResponsePacket() { return engine().ResponsePacket; }
ProgramFrame& Window1::WriteFrame() { return engine().WriteFrame; }
void Window1::OpenHid() { engine().OpenHid(); }
bool Window1::ZarnoWriteReadResponse(char command) { return engine().ZarnoWriteReadResponse(command); }
bool Window1::ZarnoSync() { return engine().ZarnoSync(); }
bool Window1::ZarnoBootVersion() { return engine().ZarnoBootVersion(); }
bool Window1::ZarnoAppVersion() { return engine().ZarnoAppVersion(); }
bool Window1::ZarnoUnlock() { return engine().ZarnoUnlock(); }
bool Window1::ZarnoEraseFlash() { return engine().ZarnoEraseFlash(); }
QString Window1::Hex2(qint64 value) { return BootloaderEngine::Hex2(value); }

bool Window1::ZarnoLoader()
{
    // Called for its side effect: loader_ is created only along with the engine and would still be
    // null without this call.
    engine();
    return loader_->ZarnoLoader();
}

// ---------------------------------------------------------------- busy lock

QList<QWidget*> Window1::lockedControls() const
{
    return {defaultButton_, browseButton_, folderPath_, checkRevisionsNowButton_, copyNewFilesButton_, sendZarnoButton_};
}

// Records the wish first and shows it only when nothing is busy. For example, CheckZarnoRevisions
// asks for the send button while holding its own guard, so the button stays grey until
// applyBusyLock(false) reads the property. Use it only for controls listed in lockedControls(),
// since others would not be restored.
void Window1::setControlEnabled(QWidget* control, bool enabled)
{
    control->setProperty(kWantedEnabled, enabled);
    control->setEnabled(enabled && !BusyState::get().isBusy());
}

void Window1::applyBusyLock(bool busy)
{
    for (QWidget* c : lockedControls()) {
        const QVariant wanted = c->property(kWantedEnabled);
        // A control without the property has never been set by the program and counts as wanted
        // enabled. One whose last wish was false stays disabled when the lock ends.
        c->setEnabled(!busy && (wanted.isValid() ? wanted.toBool() : true));
    }
}

// ---------------------------------------------------------------- firmware folder

QString Window1::GetNewestRevision(const QString& prefix, const QStringList& names, qsizetype& index)
{
    return FirmwareNames::GetNewestRevision(prefix, names, index);
}

// Answers from the last folder scan without touching the disk: Checklocalfiles stores "-" when it
// finds no matching file.
bool Window1::HasRequiredFiles() { return RevisionedFilename::m_mstrPath != QLatin1String("-"); }

// Makes sure a firmware folder exists, falling back to the default one, then looks for the newest
// firmware file in it. It only ever disables the send button; enabling it is left to the device
// check, the revision comparison and the load host.
void Window1::Checklocalfiles()
{
    if (Globals::m_FolderPath.isEmpty() || !QFileInfo::exists(Globals::m_FolderPath)) {
        Desktop::get().beep();
        Desktop::get().messageBox(QStringLiteral("The firmware folder path is invalid.  It will be set to the default."));
        const QString fallback = defaultFolderPath();
        const QString unable = QStringLiteral("Unable to create default folder.. Something appears to wrong with your "
                                              "hard drive!! You may be out of disk space.");
        if (fallback.isEmpty()) {
            Desktop::get().beep();
            Desktop::get().messageBox(unable);
            return;
        }
        QDir().mkpath(fallback);
        Globals::m_FolderPath = fallback;
        if (!EasyPrefs::IsStorable(fallback))
            Globals::SetStatusText(QStringLiteral("The firmware folder path holds a line end and will not be "
                                                  "saved in the preferences."),
                                   false);
        // The outcome of mkpath is judged here, by whether the folder now exists.
        if (!QFileInfo::exists(Globals::m_FolderPath)) {
            Desktop::get().beep();
            Desktop::get().messageBox(unable);
            return;
        }
    }
    folderPath_->setText(Globals::m_FolderPath);

    // Hidden and system entries are listed as well. The list is kept because the newest file comes
    // back as an index into it.
    const QStringList names = QDir(Globals::m_FolderPath)
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::NoSort);
    qsizetype index = 0;
    hmcuRevision = GetNewestRevision(FirmwareNames::Prefix, names, index);
    if (!hmcuRevision.isEmpty()) {
        mcuAvailableText_->setText(FirmwareNames::displayRevision(hmcuRevision));
        // The index is used only after a non-empty revision has confirmed a match; an empty folder
        // would make names[0] invalid.
        RevisionedFilename::m_mstrPath = names[index];
        return;
    }
    mcuAvailableText_->setText(QStringLiteral("missing"));
    RevisionedFilename::m_mstrPath = QStringLiteral("-");
    // During startup a missing file is shown only in the label, without a log message.
    if (!mStartup) {
        Globals::SetStatusText(QStringLiteral("Firmware folder does not contain required Zarno firmware file\n"
                                              "Click \"\"Copy new files from Brontel\"\n"
                                              " or navigate to a folder containing Zarno firmware files"),
                               false);
    }
    setControlEnabled(sendZarnoButton_, false);
}

// Takes over the folder typed by the user, offering to create it when it does not exist.
// Globals::m_FolderPath changes only once the folder is known to exist, so the scan that follows
// does not fall back to the default.
void Window1::CheckFolderPath()
{
    const QString typed = folderPath_->text();
    // The typed text is an absolute path; without its leading separator it starts at the root.
    const QString path = QDir::cleanPath(typed.startsWith(u'/') ? typed : u'/' + typed);
    // Empty text needs its own test: it would become "/", which is a directory and would be
    // accepted. Typed "home/x//y/" becomes "/home/x/y" here.
    if (!typed.isEmpty() && QFileInfo(path).isDir()) {
        if (holdsLineEnd(path)) {
            MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
            return;
        }
        Globals::m_FolderPath = storedFolderPath(path);
        Checklocalfiles();
        return;
    }

    MyYesWindow* question = MyYesWindow::instance();
    question->LabelText()->setText(QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"));
    question->LabelText2()->setText(typed);
    // The answer arrives in m_MyYesWindowResponse through ShellAdapter::setYesResponse, so it may
    // be read only after this call returns.
    question->showModal();
    if (!m_MyYesWindowResponse) {
        folderPath_->setText(Globals::m_FolderPath);
        Checklocalfiles();
        return;
    }
    if (typed.isEmpty()) {
        folderPath_->setText(Globals::m_FolderPath);
        return;
    }

    // Created as it stands: ":" and "\\" are ordinary characters of a Linux name.
    if (holdsLineEnd(path) || !QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
        return;
    }
    Globals::m_FolderPath = storedFolderPath(path);
    Checklocalfiles();
}

// Return and Enter are consumed and move the focus to the tab panel. Tab runs the same check but
// returns false, so the normal focus change still happens.
bool Window1::FolderPath_KeyDown(QKeyEvent* event)
{
    const int key = event->key();
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!isReturn && key != Qt::Key_Tab)
        return false;
    // Compared exactly: Linux names differ by letter case.
    if (folderPath_->text() != Globals::m_FolderPath)
        CheckFolderPath();
    else
        Checklocalfiles();
    if (isReturn) {
        tabPanel1_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void Window1::DefaultButton_Action()
{
    const QString folder = defaultFolderPath();
    // Without a usable home directory the present folder stays and is only scanned again.
    if (!folder.isEmpty()) {
        Globals::m_FolderPath = folder;
        folderPath_->setText(Globals::m_FolderPath);
    }
    Checklocalfiles();
    zarnoRevisionsTimer_->start();
    newRevisionsTimer_->start();
}

void Window1::BrowseButton_Action()
{
    const QString start = QFileInfo::exists(Globals::m_FolderPath) ? Globals::m_FolderPath : QString();
    const QString chosen = Desktop::get().chooseFolder(QStringLiteral("Select Firmware Folder"), QStringLiteral("Select"), start);
    // An empty choice keeps the present folder, which is still rescanned below.
    if (!chosen.isEmpty()) {
        if (holdsLineEnd(chosen)) {
            MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
        } else {
            Globals::m_FolderPath = storedFolderPath(chosen);
            folderPath_->setText(Globals::m_FolderPath);
        }
    }
    Checklocalfiles();
    // Only the comparison is started; it uses the installed revision already on display and does
    // not query the device.
    newRevisionsTimer_->start();
}

// ---------------------------------------------------------------- device check and notice

bool Window1::CheckZarnoRevisions()
{
    // Held to the end of the function, so the enable calls below take visible effect only after
    // the check is over.
    BusyState::Guard busy;
    OpenHid();
    bool result = false;
    // The status is read after OpenHid. Only in "Main" is the application version asked for, and
    // only after a successful sync; the send button follows the status alone, not the sync result.
    if (Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0) {
        if (ZarnoSync())
            result = ZarnoAppVersion();
        setControlEnabled(sendZarnoButton_, true);
    } else {
        setControlEnabled(sendZarnoButton_, false);
    }
    setControlEnabled(checkRevisionsNowButton_, true);
    // On failure during startup the label keeps its text instead of changing to "--".
    if (result)
        mcuInstalledText_->setText(Globals::m_strMcuRevision);
    else if (!mStartup)
        mcuInstalledText_->setText(QStringLiteral("--"));
    return result;
}

void Window1::CheckNewRevisions()
{
    const QString installed = mcuInstalledText_->text();
    // An installed text of "N/A" never counts as older, whatever revision is available.
    const bool newer = installed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0
        && FirmwareNames::revisionValue(mcuAvailableText_->text()) > FirmwareNames::revisionValue(installed);
    // Any status but "Unknown" gets the log line and the send button; the message window also
    // needs "Main" and a finished startup. With "Main" while mStartup is true, only the log line
    // and the button appear.
    if (newer && Globals::m_FirmwareStatus.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) != 0) {
        if (Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0 && !mStartup) {
            Desktop::get().beep();
            MessageWindow::instance()->showModal();
        }
        Globals::SetStatusText(QStringLiteral("New firmware is available for your Zarno"), false);
        setControlEnabled(sendZarnoButton_, true);
    }
    setControlEnabled(checkRevisionsNowButton_, true);
}

void Window1::CheckRevisionsNowButton_Action()
{
    // Stays disabled until the timer's device check, which enables it again on success and failure
    // alike.
    setControlEnabled(checkRevisionsNowButton_, false);
    Checklocalfiles();
    zarnoRevisionsTimer_->start();
}

// Timer actions that arrive while a load, download or device check runs wait for it.
void Window1::ZarnoRevisionsTimer_Action()
{
    BusyState::get().whenIdle([this] { CheckZarnoRevisions(); });
}

void Window1::NewRevisionsTimer_Action()
{
    BusyState::get().whenIdle([this] { CheckNewRevisions(); });
}

// ---------------------------------------------------------------- download

CurlDownload& Window1::download()
{
    // Built on first use; downloadHost_ must exist by then because it is dereferenced here.
    if (!download_)
        download_ = std::make_unique<CurlDownload>(*downloadHost_, this);
    return *download_;
}

FTP& Window1::ftp()
{
    if (!ftp_)
        ftp_ = std::make_unique<FTP>(*downloadHost_);
    return *ftp_;
}

void Window1::CopyNewFilesButton_Action()
{
    // A click during other work is dropped, whereas the timer actions wait for their turn.
    if (BusyState::get().isBusy())
        return;
    downloadHost_->setCopyButtonEnabled(false);
    // Refreshes hmcuRevision first, because the download reads it through its host.
    Checklocalfiles();
    DoDownload();
    downloadHost_->setCopyButtonEnabled(true);
}

void Window1::DoDownload() { download().DoDownload(); }

bool Window1::cURLGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension)
{
    return download().cURLGetNewRevision(names, prefix, extension);
}

bool Window1::ShowReleaseNotes() { return CurlDownload::ShowReleaseNotes(); }

// ---------------------------------------------------------------- firmware load

void Window1::SendZarnoButton_Action()
{
    setControlEnabled(sendZarnoButton_, false);
    sendAllTimer_->start();
}

void Window1::SendAllTimer_Action()
{
    BusyState::get().whenIdle([this] {
        // Makes sure loader_ exists before it is used below.
        engine();
        // Held until the send button is enabled again (LoadHost::endBusy), or to the end of
        // a load that stops at its first device check.
        loadBusy_.emplace();
        loader_->SendAllTimer_Action();
        // Does nothing if endBusy has already released the guard.
        loadBusy_.reset();
    });
}
