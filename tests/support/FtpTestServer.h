#pragma once

#include "support/FreePorts.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// An anonymous FTP server on 127.0.0.1 (tests/support/ftpserver.py, Debian's
// pyftpdlib) serving a folder. Its preliminary reply to a download reads
// "150 Opening BINARY mode data connection for NAME (N bytes).". Failed logons
// are answered at once. stop() ends it with SIGTERM.
class FtpTestServer {
public:
    struct Options {
        QString root;               // folder served as "/"; empty: a temporary folder of the server's own
        quint16 port = 0;           // 0: a free port
        bool writable = false;      // anonymous users may also store, rename and delete
        QStringList brokenFiles;    // downloads of these names stop half-way with "426"
        QStringList stallFiles;     // downloads of these names stop half-way and hang
        double listingDelaySeconds = 0;  // NLST answers after this long
        QStringList extraListing;   // names added to every NLST answer after the real ones
        int extraListingRepeat = 1; // times extraListing is repeated (a listing too long for a command line)
        PortRange passivePorts;     // the server's passive data ports (null: any free port)
        QString userName;           // a read-write user whose home is the root (none when empty)
        QString userPassword;
        QString certFile;           // PEM certificate (and key): explicit TLS is offered
        QString keyFile;
        int throttleBytesPerSecond = 0;  // data connections (plain or TLS) move no faster (0: no limit)
        // Downloads and listings send "226" right after their 150 (or 125) reply,
        // before the data, as some servers do; the data's close then adds no reply.
        bool finalReplyFirst = false;
    };

    FtpTestServer();
    explicit FtpTestServer(Options options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and waits until it listens; false (see errorString()) when it does not.
    bool start(int timeoutMs = 10000);
    void stop();

    bool isRunning() const;
    QString root() const { return root_; }
    quint16 port() const { return port_; }
    // "ftp://127.0.0.1:PORT"
    QString url() const;
    QString errorString() const { return error_; }
    // The server process's id (0 when it is not running), for benchmarks that
    // read its CPU time.
    qint64 processId() const;
    // What the server has logged so far (commands and transfers).
    QByteArray log() const;

    // Writes a file below the root (parent folders created); returns its path.
    QString addFile(const QString& relativePath, const QByteArray& content) const;

private:
    Options options_;
    std::unique_ptr<QTemporaryDir> ownRoot_;
    QTemporaryDir scratch_;  // the server's log file
    QString root_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};
