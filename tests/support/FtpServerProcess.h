#pragma once

#include "support/FreePorts.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// A stock FTP server run by the tests in the foreground on 127.0.0.1 (vsftpd,
// proftpd, pure-ftpd): started on ports free at run time, started again on new
// ones when another program binds its listening port first, and stopped with
// every process it forked. It ends with the test process, however that ends.
class FtpServerProcess {
public:
    struct Ports {
        quint16 port = 0;      // the listening port (0: a free one)
        PortRange passive;     // the passive data ports (null: a free range beside the port)
    };
    // What one start runs: the program and its arguments, once the
    // configuration for these ports is written.
    struct Command {
        QString program;
        QStringList arguments;
    };
    using Configure = std::function<Command(const Ports&)>;

    FtpServerProcess() = default;
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    // Starts the server and waits until it greets on its port; false (see
    // errorString()) when it does not. Its standard output and error go to
    // outputFile.
    bool start(const Ports& requested, const Configure& configure, const QString& outputFile,
               const QProcessEnvironment& environment, int timeoutMs);
    void stop();

    // The ports of the last start.
    const Ports& ports() const { return ports_; }
    qint64 processId() const { return process_.processId(); }
    QString errorString() const { return error_; }

private:
    enum class Outcome { Listening, PortTaken, Failed };
    Outcome startOn(const Command& command, const QString& outputFile, const QProcessEnvironment& environment,
                    int timeoutMs);

    QProcess process_;
    Ports ports_;
    QString error_;
};
