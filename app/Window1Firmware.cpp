#include "app/Window1.h"

#include "app/Globals.h"

#include <QLabel>
#include <QPushButton>

// Firmware folder, device check, download and load of the main window.

void Window1::createDeviceFrames() {}

void Window1::closeDevice() {}

void Window1::Checklocalfiles()
{
    hmcuRevision.clear();
    RevisionedFilename::m_mstrPath = QStringLiteral("-");
    MCUavailableText()->setText(QStringLiteral("missing"));
    SendZarnoButton()->setEnabled(false);
}

bool Window1::CheckZarnoRevisions()
{
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    SendZarnoButton()->setEnabled(false);
    CheckRevisionsNowButton()->setEnabled(true);
    if (!mStartup)
        MCUinstalledText()->setText(QStringLiteral("--"));
    return false;
}

void Window1::CheckNewRevisions() {}
bool Window1::HasRequiredFiles() { return RevisionedFilename::m_mstrPath != QLatin1String("-"); }
void Window1::CheckFolderPath() {}
void Window1::DefaultButton_Action() {}
void Window1::BrowseButton_Action() {}
bool Window1::FolderPath_KeyDown(QKeyEvent*) { return false; }
void Window1::CheckRevisionsNowButton_Action() {}
void Window1::CopyNewFilesButton_Action() {}
void Window1::SendZarnoButton_Action() {}
void Window1::NewRevisionsTimer_Action() {}
void Window1::ZarnoRevisionsTimer_Action() {}
void Window1::SendAllTimer_Action() {}
bool Window1::ShowReleaseNotes() { return false; }
