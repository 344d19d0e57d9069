#pragma once

#include "app/CurlDownloadHost.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

// Fetches newer firmware from the firmware server with the outside program curl:
// one listing of the server's firmware folder, then one curl run per file (the
// image first, then the release notes when listed). A file is fetched into a
// hidden ".part" name in the firmware folder and replaces its final name only
// when its run ended with exit code 0.
class CurlDownload : public QObject {
    Q_OBJECT

public:
    // Bounds that keep a silent or stalled server from holding the program.
    struct Timeouts {
        double connectSeconds = 20;  // connecting and logging on (each run)
        int stallSeconds = 30;       // a download moving under 1 byte/s this long is given up
        double listingSeconds = 60;  // the whole listing run
    };

    explicit CurlDownload(CurlDownloadHost& host, QObject* parent = nullptr);

    // "ftp://" and the configured firmware server unless set otherwise.
    void setServerAddress(const QString& address);
    QString serverAddress() const { return server_; }
    void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
    Timeouts timeouts() const { return timeouts_; }

    // The whole listing-and-download sequence; returns when it has ended.
    void DoDownload();

    // curl's arguments for the listing, and for fetching one listed file into outputPath.
    QStringList listingArguments() const;
    QStringList fileArguments(const QString& outputPath, const QString& name) const;

    // True when names holds an image whose revision is above the newest local one;
    // it then sets strFileName. Names holding "/", "\" or a control character are
    // passed over, with one trace-mode line giving their number.
    bool cURLGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension);

    // The listing is never read past this size.
    static constexpr qsizetype MaxListingBytes = 4 * 1024 * 1024;

    // Takes a chunk of curl's output and logs the lines it completes. Lines are
    // cut at line feeds in the bytes and each is decoded whole, so a broken UTF-8
    // sequence split across chunks cannot swallow a line feed.
    void MyShell_DataAvailable(const QByteArray& output);
    // A curl run has ended; nothing is left to do with its output.
    void MyShell_Completed();

    // Opens the firmware folder's release notes with xdg-open; false after a
    // message box when they are missing.
    static bool ShowReleaseNotes();

    bool bGettingDIR = false;  // the listing runs: output replaces, nothing is held back
    bool bConnected = false;   // the connection lines of this download have been written
    QString strFileName;       // server name of the image chosen for download

private:
    struct RunResult {
        bool started = false;
        bool crashed = false;
        bool overdue = false;  // curl outlived its own time-outs and was stopped
        int exitCode = -1;
        bool ok() const { return started && !crashed && !overdue && exitCode == 0; }
    };

    // What a wait needs of one run: take the output that has come in (false stops
    // the run), and whether the run still moves when the deadline comes.
    struct RunWatch {
        std::function<bool(QProcess&)> takeOutput;
        std::function<bool()> stillMoving;
        bool outputRestartsDeadline = false;
        std::function<void()> afterStart;  // runs once curl has been started, before any output is taken
    };

    RunResult runListing(QByteArray& output, bool& tooLong, const std::function<void()>& afterStart);
    bool fetchFile(const QString& folder, const QString& name);
    // Starts the process and waits for its end in a local event loop, handling its
    // output as it arrives; the window keeps being serviced meanwhile. The run is
    // stopped when deadlineMs passes (from the start, or from the last output when
    // watch says so) without watch.stillMoving() answering true.
    RunResult runAndWait(QProcess& process, const QStringList& arguments, int deadlineMs, const RunWatch& watch);
    QString fileUrl(const QString& name) const;
    void logLines(const QList<QByteArray>& lines);

    static QString errorText(const RunResult& result);
    static void logTimeoutIfAny(const RunResult& result);

    CurlDownloadHost& host_;
    QString server_;
    Timeouts timeouts_;
    QString folder_;       // firmware folder of the running download
    QByteArray pending_;   // bytes of the unfinished output line
    qsizetype shownUpTo_ = 0;  // bytes of pending_ already decoded into Globals::m_Data
};
