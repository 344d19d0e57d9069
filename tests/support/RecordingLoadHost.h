#pragma once

#include "core/EventPump.h"
#include "core/Globals.h"
#include "device/BootloaderEngine.h"
#include "device/LoadHost.h"

#include <QStringList>

// Stands in for the main window and the progress window of a firmware load:
// records what the load asks of them, answers the yes/no question as told, and
// runs the device check as the main window does (open, sync, firmware revision).
class RecordingLoadHost final : public LoadHost {
public:
    explicit RecordingLoadHost(BootloaderEngine& engine) : engine_(engine) { engine_.setProgressSink(this); }
    ~RecordingLoadHost() override { engine_.setProgressSink(nullptr); }

    bool checkZarnoRevisions() override
    {
        engine_.OpenHid();
        bool result = false;
        if (Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0) {
            if (engine_.ZarnoSync())
                result = engine_.ZarnoAppVersion();
            sendEnabled = true;
        } else {
            sendEnabled = false;
        }
        installed = result ? Globals::m_strMcuRevision : QStringLiteral("--");
        calls << (result ? QStringLiteral("check ok") : QStringLiteral("check failed"));
        return result;
    }
    void checklocalfiles() override { calls << QStringLiteral("scan"); }
    bool hasRequiredFiles() override { return hasFiles; }
    QString availableRevisionText() const override { return available; }
    void setInstalledRevisionText(const QString& text) override
    {
        installed = text;
        calls << QStringLiteral("installed ") + text;
    }
    void enableSendButton() override
    {
        sendEnabled = true;
        calls << QStringLiteral("send enabled");
    }
    QString shortVersion() const override { return QStringLiteral("1.19.9.6"); }

    void progressLog(const QString& text) override
    {
        progressLines << text;
        DoEvents(-1);
    }
    void paintHeld() override {} // every line is recorded at once: nothing is held
    void showProgressWindow() override
    {
        windowOpen = true;
        closeEnabled = false;
        calls << QStringLiteral("show progress");
    }
    void setProgressMaximum(int maximum) override
    {
        progressMaximum = maximum;
        calls << QStringLiteral("maximum %1").arg(maximum);
    }
    void setProgressValue(int value) override
    {
        progressValue = value;
        ++valueUpdates;
    }
    void setProgressCloseEnabled(bool enabled) override { closeEnabled = enabled; }
    void closeProgressWindow() override
    {
        windowOpen = false;
        calls << QStringLiteral("close progress");
    }
    void repaintNow() override { ++repaints; }
    bool askYesNo(const QString& label, const QString& label2, const QString& cancelCaption) override
    {
        questions << (QStringList{label, label2, cancelCaption});
        return answerYes;
    }
    void quitApplication() override { ++quits; }
    bool endBusy() override
    {
        calls << QStringLiteral("end busy");
        return keepRunning;
    }

    // Forgets what was recorded; the answers stay.
    void clearRecord()
    {
        calls.clear();
        progressLines.clear();
        questions.clear();
        installed = QStringLiteral("??.??");
        sendEnabled = windowOpen = closeEnabled = false;
        progressMaximum = 100;
        progressValue = valueUpdates = repaints = quits = 0;
    }

    // Answers.
    bool hasFiles = true;
    bool answerYes = false;
    bool keepRunning = true; // false: a close or quit waited for the load
    QString available = QStringLiteral("01.04");

    // What the load did.
    QStringList calls;          // window operations in order, without per-chunk values
    QStringList progressLines;  // the progress log
    QList<QStringList> questions;
    QString installed = QStringLiteral("??.??");
    bool sendEnabled = false;
    bool windowOpen = false;
    bool closeEnabled = false;
    int progressMaximum = 100;
    int progressValue = 0;
    int valueUpdates = 0;
    int repaints = 0;
    int quits = 0;

private:
    BootloaderEngine& engine_;
};
