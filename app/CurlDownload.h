#pragma once

#include "app/CurlDownloadHost.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringConverter>
#include <QStringList>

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

    // True when names holds an image whose revision is above the newest local one;
    // it then sets strFileName. Names holding "/", "\" or a control character are
    // passed over.
    bool cURLGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension);

    // Takes a chunk of curl's output and logs the lines it completes.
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
        int exitCode = -1;
        bool ok() const { return started && !crashed && exitCode == 0; }
    };

    RunResult runListing(QByteArray& output);
    bool fetchFile(const QString& folder, const QString& name);
    RunResult pollUntilFinished(QProcess& process);
    void drainOutput(QProcess& process);
    QString fileUrl(const QString& name) const;

    static QString errorText(const RunResult& result);
    static void logTimeoutIfAny(const RunResult& result);

    CurlDownloadHost& host_;
    QString server_;
    Timeouts timeouts_;
    QString folder_;  // firmware folder of the running download
    QStringDecoder decoder_{QStringDecoder::Utf8};
};
