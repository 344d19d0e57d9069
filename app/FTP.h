#pragma once

#include "app/CurlDownloadHost.h"

#include <QString>
#include <QStringList>
#include <memory>

class FTPSessionClass;

// The application's blocking view of the FTP client, and the firmware download
// path built on it: log on to the firmware server, change to its firmware
// folder, take a name listing, pick the newest image above the newest local
// one and check the local file of that name, fetch the release notes, log off.
// Each network call starts its operation and pumps the event loop until the
// session reports the end; the wait is bounded by the session's time-out plus 5 s.
class FTP {
public:
    explicit FTP(CurlDownloadHost& host);
    ~FTP();
    FTP(const FTP&) = delete;
    FTP& operator=(const FTP&) = delete;

    // The firmware server unless set otherwise (tests give a loopback server).
    void setServerAddress(const QString& host, qint64 port = 21);
    // The session's inactivity time-out on this path: 60 s unless set otherwise.
    void setTimeoutSeconds(qint64 seconds) { timeoutSeconds_ = seconds; }

    bool FTPLogon();
    bool FTPChangeDir(const QString& directory);
    // The name listing with LF line ends, or "ERROR".
    QString FTPGetDirectory();
    bool FTPGetFile(const QString& name);
    // Sends the logoff and returns at once.
    void FTPLogoff();

    // True when names holds an image above the newest local revision; it then
    // sets strFileName and adds 1 to counter. Names that could not stand for
    // one file in a folder are passed over.
    bool FTPGetNewRevision(const QStringList& names, const QString& prefix, const QString& extension, qint64& counter);
    // Checks the local file named like the chosen image as Intel HEX. Deletes nothing.
    bool FTPHexVerify();
    // Picks and checks once; true when a newer image is listed.
    bool FTPGetNewHexRevision(const QStringList& names, const QString& prefix, qint64& counter);

    // The whole download path.
    void DoMacDownload();

    FTPSessionClass* session() const { return Session.get(); }
    QString strFileName;

    static constexpr const char* FirmwareDirectory = "/Zarno/firmware";

private:
    bool waitForOperation();
    void dropSession();

    CurlDownloadHost& host_;
    std::unique_ptr<FTPSessionClass> Session;
    QString serverHost_;
    qint64 serverPort_ = 21;
    qint64 timeoutSeconds_ = 60;
};
