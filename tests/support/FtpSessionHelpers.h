#pragma once

// Helpers of the FTP session tests: a status object that records what the
// session reports, a log sink that pumps the event loop like the main
// window's log, and a session whose download, listing and upload sequences
// are built from the engine's step conventions.

#include "core/Globals.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"
#include "support/FreePorts.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>

class RecordingStatus : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString& m) override
    {
        errors << m;
        FTPStatusClass::Error_FTP(m);
    }
    void Successful_FTP(const QString& m) override
    {
        successes << m;
        FTPStatusClass::Successful_FTP(m);
    }
    void Response_FTP(const QString& t) override
    {
        responses << t;
        FTPStatusClass::Response_FTP(t);
    }
    void Status_FTP(const QString& t) override
    {
        statuses << t;
        FTPStatusClass::Status_FTP(t);
    }
    void Progress_FTP(qint64 byteCount) override
    {
        bytes = byteCount;
        FTPStatusClass::Progress_FTP(byteCount);
    }
    int endings() const { return int(errors.size() + successes.size()); }
    // The last report of its kind; a text no report has when there is none.
    QString lastError() const { return errors.isEmpty() ? QString("<no error>") : errors.last(); }
    QString lastSuccess() const { return successes.isEmpty() ? QString("<no success>") : successes.last(); }
    QStringList errors, successes, responses, statuses;
    qint64 bytes = 0; // the last progress report: bytes of the running transfer so far
};

// Every log line pumps the event loop once, as the main window's log does, so
// socket and timer events run nested inside the session's calls.
class PumpingLog final : public Globals::StatusSink {
public:
    PumpingLog() : previous_(Globals::statusSink()) { Globals::setStatusSink(this); }
    ~PumpingLog() override { Globals::setStatusSink(previous_); }
    void statusText(const QString& message, bool verboseOnly) override
    {
        if (!verboseOnly || Globals::m_Verbose)
            lines << message;
        QCoreApplication::processEvents();
    }
    QStringList lines;

private:
    Globals::StatusSink* previous_;
};

// A session with the production steps whose reports are recorded.
class RecordingSession : public FTPSessionClass {
public:
    RecordingSession() { status(); }
    RecordingStatus* status()
    {
        if (!recorder_) {
            auto r = std::make_unique<RecordingStatus>(this);
            recorder_ = r.get();
            FTPStatusInstance = std::move(r);
        }
        return recorder_;
    }

private:
    RecordingStatus* recorder_ = nullptr;
};

// Download (GetSingleFile, and RestartGetSingleFile without its REST), listing
// (GetDirList) and upload (PutSingleFile) sequences made of the engine's
// conventions.
class ConventionSession : public RecordingSession {
protected:
    static bool is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

    void transfer(const QString& line, qint64 code, const char* verb, const char* endStep, const char* success,
                  bool named)
    {
        const QString step = GetCurrentFTPStep();
        if (is(step, "START")) {
            NextFTPStep("TYPE", "TYPE " + FTPTransferType, "Set Transfer Type");
        } else if (is(step, "TYPE")) {
            if (code != 200)
                ErrorEnding(line);
            else
                EnterDataConnection();
        } else if (DataConnectionPrefix(line, code, [this, verb, named] {
                       QString command = QString::fromLatin1(verb);
                       if (named) {
                           const QString name = GetNextFileName();
                           // An upload's local file is open before STOR goes out.
                           if (qstrcmp(verb, "STOR") == 0)
                               GetDataSocket()->OpenUpload(name);
                           else
                               GetDataSocket()->PutFileName(name);
                           if (!IsOperationRunning())
                               return;
                           command += u' ' + name;
                       }
                       NextFTPStep("XFER", command, "Transfer");
                   })) {
        } else if (is(step, "XFER")) {
            TransferStep(line, code, endStep, "Transfer end");
        } else if (is(step, endStep)) {
            if (code != 200)
                ErrorEnding(line);
            else if (TransferFinished())
                OpenSessionEnding(success);
        } else {
            UnknownStepEnding();
        }
    }
    void ExecuteGetSingleFileSteps(const QString& l, qint64 c) override
    {
        transfer(l, c, "RETR", "FILEEND", "File Transfer Complete.", true);
    }
    void ExecuteGetDirListImmediateSteps(const QString& l, qint64 c) override
    {
        transfer(l, c, UseNameList ? "NLST" : "LIST", "LISTEND", "The file list has been transferred.", false);
    }
    void ExecuteRestartGetSingleFileSteps(const QString& l, qint64 c) override
    {
        transfer(l, c, "RETR", "FILEEND", "File Transfer Complete.", true);
    }
    void ExecutePutSingleFileSteps(const QString& l, qint64 c) override
    {
        transfer(l, c, "STOR", "FILEEND", "File Transfer Complete.", true);
    }
};

// Gives the session the test process's range of active data ports.
inline void useClientDataPorts(FTPSessionClass& s)
{
    const PortRange ports = clientDataPorts();
    s.SetDataPortRange(ports.first, ports.last);
}

// Waits until the running operation has reported its end.
inline bool waitForEnding(RecordingStatus* status, int before, int timeoutMs = 10000)
{
    return waitUntil([&] { return status->endings() > before; }, timeoutMs);
}

// Runs an operation and gives how it ended: its error, else its success text;
// "no ending" when it gave none in time.
inline QString outcomeOf(RecordingSession& s, const std::function<void()>& start, int timeoutMs = 30000)
{
    const int before = s.status()->endings();
    const qsizetype errors = s.status()->errors.size();
    start();
    if (!waitForEnding(s.status(), before, timeoutMs))
        return "no ending";
    return s.status()->errors.size() > errors ? s.status()->errors.last() : s.status()->successes.last();
}
