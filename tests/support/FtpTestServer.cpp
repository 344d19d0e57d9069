/*
 * Runs a Python FTP server as a child process and learns its port from the first line it prints.
 * The constructor settles the served folder, so files can be added before the start. A start turns
 * the options into one JSON argument, launches the script, then polls its standard output until
 * the line is complete or the deadline passes. The port stays 0 until that line has been parsed,
 * and stopping sets it back to 0.
 */
#include "support/FtpTestServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/prctl.h>

FtpTestServer::FtpTestServer() : FtpTestServer(Options{}) {}

// A relative root is resolved against the current folder here, so a later change of folder doesn't
// move it. A temporary root lasts as long as this object.
FtpTestServer::FtpTestServer(Options options) : options_(std::move(options))
{
    if (options_.root.isEmpty()) {
        ownRoot_ = std::make_unique<QTemporaryDir>();
        root_ = ownRoot_->path();
    } else {
        root_ = QDir(options_.root).absolutePath();
    }
}

FtpTestServer::~FtpTestServer()
{
    // Runs before the members are destroyed, so the server has been told to end before its root
    // and log folders are removed.
    stop();
}

bool FtpTestServer::start(int timeoutMs)
{
    // A second start replaces the running server, whose port is forgotten.
    stop();
    error_.clear();
    QJsonObject config{
        {"root", root_},
        {"port", int(options_.port)},
        {"writable", options_.writable},
        {"brokenFiles", QJsonArray::fromStringList(options_.brokenFiles)},
        {"stallFiles", QJsonArray::fromStringList(options_.stallFiles)},
        {"listingDelay", options_.listingDelaySeconds},
        {"extraListing", QJsonArray::fromStringList(options_.extraListing)},
        {"extraListingRepeat", options_.extraListingRepeat},
    };
    if (!options_.passivePorts.isNull())
        config.insert("passivePorts", QJsonArray{int(options_.passivePorts.first), int(options_.passivePorts.last)});
    if (!options_.userName.isEmpty())
        config.insert("user", QJsonObject{{"name", options_.userName}, {"password", options_.userPassword}});
    if (options_.throttleBytesPerSecond > 0)
        config.insert("throttle", options_.throttleBytesPerSecond);
    if (options_.finalReplyFirst)
        config.insert("finalReplyFirst", true);
    if (!options_.certFile.isEmpty()) {
        config.insert("certFile", options_.certFile);
        config.insert("keyFile", options_.keyFile);
    }
    // The server ends with the test process, also when that crashes.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The log goes to a file: a full pipe would stop the server while a test waits.
    process_.setStandardErrorFile(scratch_.filePath("server.log"));
    // Keeps error output out of the pipe that is parsed for the start line.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = QStringLiteral("/usr/bin/python3");
    // With -u Python doesn't buffer its output, so the start line reaches the pipe at once.
    const QStringList arguments{QStringLiteral("-u"), QStringLiteral(ZARNO_SOURCE_DIR "/tests/support/ftpserver.py"),
                                QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))};
    QByteArray out;
    const auto failed = [&](const QString& what) {
        // The message takes in the output and log first, then the process is stopped.
        error_ = what
                 + serverStartDetails(options_.port ? QString::number(options_.port) : QStringLiteral("any free one"),
                                      options_.passivePorts.isNull() ? QStringLiteral("any free ones")
                                                                     : QStringLiteral("%1-%2")
                                                                           .arg(options_.passivePorts.first)
                                                                           .arg(options_.passivePorts.last),
                                      program, arguments, out + log());
        stop();
        return false;
    };
    process_.start(program, arguments);
    if (!process_.waitForStarted(timeoutMs))
        return failed(QStringLiteral("python3 did not start: ") + process_.errorString());

    QDeadlineTimer deadline(timeoutMs);
    // The line may arrive in pieces. It is looked for before the process state, so a complete line
    // is parsed even if the server has just ended.
    while (!out.contains('\n')) {
        if (process_.state() == QProcess::NotRunning)
            return failed(QStringLiteral("the FTP server ") + processEnding(process_) + QStringLiteral(" before it listened"));
        if (deadline.hasExpired())
            return failed(QStringLiteral("the FTP server did not listen within %1 ms").arg(timeoutMs));
        // Waits 1 to 100 ms: with 10000 ms left it waits 100, with 30 left 30, with none left 1.
        process_.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
        out += process_.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    bool ok = false;
    // The prefix is 10 characters long, so "LISTENING 40001" gives 40001. A number above 65535
    // fails the conversion and leaves ok false.
    if (line.startsWith("LISTENING "))
        port_ = line.mid(10).toUShort(&ok);
    if (!ok || port_ == 0)
        return failed(QStringLiteral("unexpected start line from the FTP server: ") + QString::fromUtf8(line));
    return true;
}

void FtpTestServer::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // SIGTERM gets five seconds, then SIGKILL follows.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    port_ = 0;
}

bool FtpTestServer::isRunning() const
{
    // The port is checked too because the process already runs before it has reported that it
    // listens.
    return process_.state() == QProcess::Running && port_ != 0;
}

QString FtpTestServer::url() const
{
    return QStringLiteral("ftp://127.0.0.1:%1").arg(port_);
}

QByteArray FtpTestServer::log() const
{
    // Still readable after a stop, as the log's folder lives as long as this object; a new start
    // empties the file.
    return readFile(scratch_.filePath("server.log"));
}

QString FtpTestServer::addFile(const QString& relativePath, const QByteArray& content) const
{
    return writeFile(root_ + u'/' + relativePath, content);
}

qint64 FtpTestServer::processId() const
{
    return process_.processId();
}
