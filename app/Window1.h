#pragma once

#include "core/Globals.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

#include "core/BusyState.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QTabWidget;
class QTimer;
class MenuBar1;
class BootloaderEngine;
class CurlDownload;
class FTP;
class FirmwareLoader;
class FramePaint;
struct ProgramFrame;
struct ProgramPacket;

// The program's main window. Reached everywhere through Window1::instance().
class Window1 : public QMainWindow, public Globals::StatusSink {
    Q_OBJECT
public:
    // The one main window: created on the first call (its open handler is queued to run
    // once the event loop has started), the same window afterwards.
    static Window1* instance();
    // The window if it exists, without creating one.
    static Window1* existing();
    ~Window1() override;

    // Properties
    QString hmcuRevision;
    bool m_Agree = false;
    bool mStartup = true;
    bool m_MyYesWindowResponse = false;

    // Controls
    QTabWidget* TabPanel1() const { return tabPanel1_; }
    QLabel* StaticText1() const { return staticText1_; }
    QGroupBox* GroupBox2() const { return groupBox2_; }
    QPushButton* DefaultButton() const { return defaultButton_; }
    QPushButton* BrowseButton() const { return browseButton_; }
    QLineEdit* FolderPath() const { return folderPath_; }
    QLabel* StaticText21() const { return staticText21_; }
    QLabel* StaticText22() const { return staticText22_; }
    QGroupBox* CheckNewFilesGroup() const { return checkNewFilesGroup_; }
    QPushButton* CheckRevisionsNowButton() const { return checkRevisionsNowButton_; }
    QPushButton* CopyNewFilesButton() const { return copyNewFilesButton_; }
    QLabel* Firmwareversionstext() const { return firmwareversionstext_; }
    QGroupBox* DownloadGroup() const { return downloadGroup_; }
    QLabel* MCUinstalledText() const { return mcuInstalledText_; }
    QLabel* StaticText6() const { return staticText6_; }
    QLabel* MCUavailableText() const { return mcuAvailableText_; }
    QPushButton* SendZarnoButton() const { return sendZarnoButton_; }
    QLabel* StaticText5() const { return staticText5_; }
    QLabel* StaticText23() const { return staticText23_; }
    QGroupBox* GroupBox1() const { return groupBox1_; }
    QPlainTextEdit* StatusField() const { return statusField_; }
    QLabel* DisplayStatus() const { return displayStatus_; }
    QTimer* FTPTimer() const { return ftpTimer_; }
    QTimer* NewRevisionsTimer() const { return newRevisionsTimer_; }
    QTimer* ZarnoRevisionsTimer() const { return zarnoRevisionsTimer_; }
    QTimer* SendAllTimer() const { return sendAllTimer_; }
    QTimer* killTimer() const { return killTimer_; }

    // Handlers and methods
    void TabPanel1_Change();
    bool StatusField_MouseDown(const QPoint& globalPos);
    bool StatusField_KeyDown(QKeyEvent* event);
    void StatusField_TextChange();
    bool Event_KeyDown(QKeyEvent* event);
    void FTPTimer_Action();
    void killTimer_Action();
    QAction* ViewTrace() const;
    void Event_Open();
    void Event_Close();
    bool HelpAboutZarnoUtil_Action();
    bool HelpReleaseNotes_Action();
    bool HelpZarnoUtilHelp_Action();
    bool ViewTrace_Action();
    bool BrowserHelp_Action();
    bool WindowMinimize_Action();
    bool WindowZoom_Action();
    bool WindowSettodefaultposition_Action();
    void UpdateTimeStamp();
    void SetStatus();
    void MyMsgBox(const QString& message);
    void DoMacDownload();
    bool ShowReleaseNotes();

    // Firmware folder and device
    void DefaultButton_Action();
    void BrowseButton_Action();
    bool FolderPath_KeyDown(QKeyEvent* event);
    void CheckRevisionsNowButton_Action();
    void CopyNewFilesButton_Action();
    void SendZarnoButton_Action();
    void NewRevisionsTimer_Action();
    void ZarnoRevisionsTimer_Action();
    void SendAllTimer_Action();
    void Checklocalfiles();
    bool CheckZarnoRevisions();
    void CheckNewRevisions();
    bool HasRequiredFiles();
    void CheckFolderPath();
    QString GetNewestRevision(const QString& prefix, const QStringList& names, qsizetype& index);
    void DoDownload();
    bool cURLGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension);

    // Device commands and the firmware load
    void OpenHid();
    bool ZarnoWriteReadResponse(char command);
    bool ZarnoSync();
    bool ZarnoLoader();
    bool ZarnoBootVersion();
    bool ZarnoAppVersion();
    bool ZarnoUnlock();
    bool ZarnoEraseFlash();
    static QString Hex2(qint64 value);
    ProgramPacket& ResponsePacket();
    ProgramFrame& WriteFrame();

    // The firmware download (tests point it at their own server).
    CurlDownload& download();
    // The FTP download path (tests point it at their own server).
    FTP& ftp();
    BootloaderEngine& engine();

    // Runs the close handler once, also for a hidden window (the orderly quit needs that).
    void runCloseHandlerOnce();
    // True once the window has closed (its close handler has run).
    bool isClosed() const { return closeHandlerRan_; }

    // Globals::StatusSink: the activity log.
    void statusText(const QString& message, bool verboseOnly) override;

    // Designed content size and the default-position rule.
    static constexpr int DesignedWidth = 600;
    static constexpr int DesignedHeight = 570;
    static QPoint defaultPosition(int availableWidth, int screenTop, int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Window1();
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void layoutControls();
    void setLeftTop(int left, int top);
    void createDeviceFrames();
    void closeDevice();
    // Enabled state of the controls that the busy state locks: the state the program
    // asked for, shown only while nothing busy runs.
    void setControlEnabled(QWidget* control, bool enabled);
    void applyBusyLock(bool busy);
    QList<QWidget*> lockedControls() const;

    class LoadHostAdapter;
    class DownloadHostAdapter;
    class ShellAdapter;
    std::unique_ptr<LoadHostAdapter> loadHost_;
    std::unique_ptr<DownloadHostAdapter> downloadHost_;
    std::unique_ptr<ShellAdapter> shell_;
    std::unique_ptr<BootloaderEngine> engine_;
    std::unique_ptr<FirmwareLoader> loader_;
    std::unique_ptr<CurlDownload> download_;
    std::unique_ptr<FTP> ftp_;
    std::optional<BusyState::Guard> downloadBusy_;
    std::optional<BusyState::Guard> loadBusy_;

    QTabWidget* tabPanel1_ = nullptr;
    QWidget* page_ = nullptr;
    QLabel* staticText1_ = nullptr;
    QGroupBox* groupBox2_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QLineEdit* folderPath_ = nullptr;
    QLabel* staticText21_ = nullptr;
    QLabel* staticText22_ = nullptr;
    QGroupBox* checkNewFilesGroup_ = nullptr;
    QPushButton* checkRevisionsNowButton_ = nullptr;
    QPushButton* copyNewFilesButton_ = nullptr;
    QLabel* firmwareversionstext_ = nullptr;
    QGroupBox* downloadGroup_ = nullptr;
    QLabel* mcuInstalledText_ = nullptr;
    QLabel* staticText6_ = nullptr;
    QLabel* mcuAvailableText_ = nullptr;
    QPushButton* sendZarnoButton_ = nullptr;
    QLabel* staticText5_ = nullptr;
    QLabel* staticText23_ = nullptr;
    QGroupBox* groupBox1_ = nullptr;
    QPlainTextEdit* statusField_ = nullptr;
    FramePaint* logPaint_ = nullptr; // paints the log at most once per frame
    QLabel* displayStatus_ = nullptr;
    QTimer* ftpTimer_ = nullptr;
    QTimer* newRevisionsTimer_ = nullptr;
    QTimer* zarnoRevisionsTimer_ = nullptr;
    QTimer* sendAllTimer_ = nullptr;
    QTimer* killTimer_ = nullptr;

    bool closeHandlerRan_ = false;
    bool helpFileMissing_ = false;
};
