#pragma once

#include "support/FtpServerProcess.h"

#include <QString>

// Debian's vsftpd on 127.0.0.1, in the foreground, with a configuration file
// of its own: anonymous logons (no password asked) into a root-owned folder
// that holds the world-writable folder "up" for uploads, explicit TLS offered
// with the given certificate, active and passive data connections. It must be
// started as root.
class VsftpdServer : public FtpServerProcess {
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

    // Why this machine cannot run it (not root, no vsftpd); empty when it can.
    static QString unavailableReason();

    // Starts the server and waits until it accepts connections; false (see
    // errorString()) when it does not.
    bool start(int timeoutMs = 10000);

    // What the server has logged (its protocol log included).
    QByteArray log() const;

protected:
    // One start's command, once its configuration for these ports is written.
    virtual Command command(const Ports& ports);

private:
    Options options_;
};
