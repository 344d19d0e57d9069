/*
 * Three adapters turn calls from the firmware load, the download and the shell into actions on the
 * main window and its dialogs. Each holds a plain reference to the Window1 that owns it, and as
 * nested classes they may use its private members. The load and download adapters also take and
 * release the window's busy guards, and the shell adapter delivers the dialog answers that
 * askYesNo reads back.
 */
#pragma once

// The main window as the firmware load and the download see it. Private to Window1.

#include "app/App.h"
#include "app/CurlDownload.h"
#include "app/CurlDownloadHost.h"
#include "app/Window1.h"
#include "core/AppShell.h"
#include "device/BootloaderEngine.h"
#include "device/FirmwareLoader.h"
#include "device/LoadHost.h"
#include "windows/FramePaint.h"
#include "windows/MyYesWindow.h"
#include "windows/ProgressWin.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

class Window1::LoadHostAdapter final : public LoadHost {
public:
    explicit LoadHostAdapter(Window1& w) : w_(w) {}

    void progressLog(const QString& text) override { ProgressWin::instance()->SetActivityLog(text); }
    // Uses openWindow() and tests for null, so painting held lines does not bring up a progress
    // window that is not open.
    void paintHeld() override
    {
        w_.logPaint_->paintHeld();
        if (ProgressWin* p = ProgressWin::openWindow())
            p->paintHeldLines();
    }
    bool checkZarnoRevisions() override { return w_.CheckZarnoRevisions(); }
    void checklocalfiles() override { w_.Checklocalfiles(); }
    bool hasRequiredFiles() override { return w_.HasRequiredFiles(); }
    QString availableRevisionText() const override { return w_.MCUavailableText()->text(); }
    void setInstalledRevisionText(const QString& text) override { w_.MCUinstalledText()->setText(text); }
    // While a guard is held this only records the wish; the button shows as enabled after the lock
    // ends.
    void enableSendButton() override { w_.setControlEnabled(w_.SendZarnoButton(), true); }
    QString shortVersion() const override { return App::ShortVersion(); }

    void showProgressWindow() override
    {
        ProgressWin* p = ProgressWin::instance();
        const QRect main = w_.geometry();
        QRect r = p->geometry();
        // Keeps the dialog's size and offsets it from the main window: a window at (200, 100) puts
        // it at (250, 250).
        r.moveTo(main.left() + 50, main.top() + 150);
        p->setGeometry(r);
        // Closing is blocked before the window appears and stays so until
        // setProgressCloseEnabled(true).
        p->CloseIt()->setEnabled(false);
        p->showForLoad();
        QScrollBar* bar = w_.StatusField()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    void setProgressMaximum(int maximum) override { ProgressWin::instance()->ProgressBar1()->setMaximum(maximum); }
    void setProgressValue(int value) override
    {
        // QProgressBar schedules its own repaint; the screen shows it once per frame.
        ProgressWin::instance()->ProgressBar1()->setValue(value);
    }
    void setProgressCloseEnabled(bool enabled) override { ProgressWin::instance()->CloseIt()->setEnabled(enabled); }
    void closeProgressWindow() override { ProgressWin::instance()->closeByProgram(); }
    void repaintNow() override
    {
        // update() only queues a paint request, so it has to come before the event processing.
        w_.update();
        App::DoEvents(-1);
    }
    bool askYesNo(const QString& label, const QString& label2, const QString& cancelCaption) override
    {
        MyYesWindow* q = MyYesWindow::instance();
        q->LabelText()->setText(label);
        q->LabelText2()->setText(label2);
        q->CancelButton()->setText(cancelCaption);
        // Must return before the answer is read; ShellAdapter::setYesResponse stores it in the
        // window.
        q->showModal();
        return w_.m_MyYesWindowResponse;
    }
    void quitApplication() override { App::OrderlyQuit(0); }
    // Releases the load's guard first, then reports whether the window is still in use: false once
    // a quit was requested or the close handler has run.
    bool endBusy() override
    {
        w_.loadBusy_.reset();
        return !App::quitRequested() && !w_.isClosed();
    }

private:
    Window1& w_;
};

class Window1::ShellAdapter final : public AppShell {
public:
    explicit ShellAdapter(Window1& w) : w_(w) {}

    QWidget* mainWindow() override { return &w_; }
    void setAgreed(bool agreed) override { w_.m_Agree = agreed; }
    void setYesResponse(bool yes) override { w_.m_MyYesWindowResponse = yes; }
    void showReleaseNotes() override { w_.ShowReleaseNotes(); }
    void orderlyQuit(int code) override { App::OrderlyQuit(code); }

private:
    Window1& w_;
};

class Window1::DownloadHostAdapter final : public CurlDownloadHost {
public:
    explicit DownloadHostAdapter(Window1& w) : w_(w) {}

    void setCopyButtonEnabled(bool enabled) override
    {
        w_.setControlEnabled(w_.CopyNewFilesButton(), enabled);
        // Paints at once when disabling, because the download that follows in the same click
        // handler could otherwise delay the greyed look.
        if (!enabled)
            w_.CopyNewFilesButton()->repaint();
    }
    void Checklocalfiles() override { w_.Checklocalfiles(); }
    void CheckZarnoRevisions() override { w_.CheckZarnoRevisions(); }
    QString hmcuRevision() const override { return w_.hmcuRevision; }
    // One optional guard serves the whole download: a repeated true replaces it, so a single false
    // releases it, and a false without a guard does nothing.
    void setDownloadBusy(bool busy) override
    {
        if (busy)
            w_.downloadBusy_.emplace();
        else
            w_.downloadBusy_.reset();
    }

private:
    Window1& w_;
};

