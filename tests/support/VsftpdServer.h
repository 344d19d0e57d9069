#pragma once

#include "support/FreePorts.h"
#include "support/FtpServerProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Debian's vsftpd on 127.0.0.1, in the foreground, with a configuration file
// of its own: anonymous logons (no password asked) into a root-owned folder
// that holds the world-writable folder "up" for uploads, explicit TLS offered
// with the given certificate, active and passive data connections. It must be
// started as root; stop() ends it and every process it forked. Ports left at 0
// are taken free at start (see FreePorts.h), and taken anew when another
// program binds the listening port first.
class VsftpdServer {
public:
    struct Options {
        quint16 port = 0;           // the listening port (0: a free one)
        PortRange passivePorts;     // the server's passive data ports (null: a free range beside the port)
        QString certFile;           // PEM certificate and key: TLS offered when set
        QString keyFile;
        bool tls12Only = false;     // the server's OpenSSL speaks TLS 1.2 at most
        int maxRateBytesPerSecond = 0;  // each transfer moves no faster, either way (0: no limit)
    };

    explicit VsftpdServer(Options options);
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    // Why this machine cannot run it (not root, no vsftpd); empty when it can.
    static QString unavailableReason();

    // Starts the server and waits until it accepts connections; false (see
    // errorString()) when it does not.
    bool start(int timeoutMs = 10000);
    void stop();

    // The listening port and the passive range of the last start.
    quint16 port() const { return process_.ports().port; }
    PortRange passivePorts() const { return process_.ports().passive; }
    // The folder served as "/" and its writable folder "/up".
    QString root() const { return root_; }
    QString uploadFolder() const { return root_ + QStringLiteral("/up"); }
    QString errorString() const { return error_; }
    qint64 processId() const { return process_.processId(); }
    // What the server has logged (its protocol log included).
    QByteArray log() const;

private:
    Options options_;
    QTemporaryDir dir_;  // configuration, log, the empty chroot folder and the served root
    QString root_;
    FtpServerProcess process_;
    QString error_;
};
