#pragma once

#include "support/FtpServerProcess.h"

#include <QString>

// Debian's proftpd or pure-ftpd, for benchmarks and manual runs beside
// VsftpdServer: their packages conflict with vsftpd's, so
// tools/stock_ftp_servers.sh unpacks them into a folder, and the server runs
// from there, as root, in the foreground on 127.0.0.1, with a configuration
// written at start. The logon (userName(), password()) leads into a
// root-owned folder that holds the world-writable folder "up" for uploads;
// active and passive data connections are allowed, and explicit TLS is
// offered with the given certificate.
class StockFtpServer : public FtpServerProcess {
public:
    enum class Kind { ProFtpd, PureFtpd };
    struct Options {
        quint16 port = 0;           // the listening port (0: a free one)
        PortRange passivePorts;     // the server's passive data ports (null: a free range beside the port)
        QString certFile;           // PEM certificate and key: explicit TLS offered when set
        QString keyFile;
        int maxRateBytesPerSecond = 0;  // each transfer moves no faster, either way (0: no limit)
    };

    // `unpacked`: the folder tools/stock_ftp_servers.sh filled.
    StockFtpServer(Kind kind, const QString& unpacked, Options options);

    // "proftpd" or "pure-ftpd".
    static QString name(Kind kind);
    // Why this machine cannot run it (not root, the folder not filled); empty when it can.
    static QString unavailableReason(Kind kind, const QString& unpacked);

    // Starts the server and waits until it greets; false (see errorString())
    // when it does not.
    bool start(int timeoutMs = 10000);

    Kind kind() const { return kind_; }
    // The logon: proftpd takes "anonymous" with any password, pure-ftpd (whose
    // anonymous user is the system's "ftp" with its own home) a user of its own.
    QString userName() const;
    QString password() const;
    // What the server has logged: proftpd its system, command, transfer and
    // TLS logs; pure-ftpd (which logs to syslog) its output and transfers.
    QByteArray log() const;

private:
    Command proftpd(const Ports& ports) const;
    Command pureFtpd(const Ports& ports) const;
    QString logFile(const char* name) const { return scratchFile(QString::fromLatin1(name)); }

    Kind kind_;
    QString unpacked_;
    Options options_;
};
