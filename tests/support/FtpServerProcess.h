#pragma once

#include "support/FreePorts.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// What the stock FTP servers the tests run (VsftpdServer, StockFtpServer)
// share: a scratch folder for configuration and logs that holds the served
// root, root's and readable, with its world-writable folder "up" for uploads;
// and the server's process, run as root in the foreground on 127.0.0.1,
// started on ports free at run time (started again on new ones when another
// program binds its listening port first, or a signal from elsewhere ends
// it), stopped with every process it forked, and ended with the test process
// however that ends. A start that fails says how the server ended, its
// command line, its ports and its output.
class FtpServerProcess {
public:
    struct Ports {
        quint16 port = 0;   // the listening port (0: a free one)
        PortRange passive;  // the passive data ports (null: a free range beside the port)
    };

    virtual ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    void stop();

    // The listening port and the passive range of the last start.
    quint16 port() const { return ports_.port; }
    PortRange passivePorts() const { return ports_.passive; }
    // The folder served as "/" and its writable folder "/up".
    QString root() const { return root_; }
    QString uploadFolder() const { return root_ + QStringLiteral("/up"); }
    QString errorString() const { return error_; }
    qint64 processId() const { return process_.processId(); }

protected:
    // What one start runs: the program and its arguments, once the
    // configuration for these ports is written.
    struct Command {
        QString program;
        QStringList arguments;
    };
    using Configure = std::function<Command(const Ports&)>;

    FtpServerProcess();

    // Starts the server and waits until it greets on its port; false (see
    // errorString()) when it does not. Its standard output and error, and
    // what it writes to descriptor 0, go to scratchFile("output.log").
    bool startProcess(const Ports& requested, const Configure& configure, const QProcessEnvironment& environment,
                      int timeoutMs);
    // A file of the scratch folder.
    QString scratchFile(const QString& name) const { return scratch_.filePath(name); }

    QString error_;

private:
    // Transient: the server ended for a cause outside it (another program on its port, a
    // signal we did not send), which new ports may avoid.
    enum class Outcome { Listening, Transient, Failed };
    // One start on ports_; on failure, why says what the server did, with its command line,
    // its ports and its output.
    Outcome startOn(const Command& command, const QProcessEnvironment& environment, int timeoutMs, QString& why);

    QTemporaryDir scratch_;
    QString root_;
    QProcess process_;
    Ports ports_;
};
