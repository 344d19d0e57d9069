#include "support/FtpServerProcess.h"

#include "support/FreePorts.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPassivePorts = 40;
constexpr int kAttempts = 5;

// Every process below pid, children before their parents' siblings.
QList<qint64> descendantsOf(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), child);
    }
    QList<qint64> found;
    QList<qint64> pending{pid};
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeFirst();
        for (qint64 child : children.values(parent)) {
            found << child;
            pending << child;
        }
    }
    return found;
}

// The inode of the socket listening on 127.0.0.1:port (or on every address),
// 0 when none does.
QByteArray listenerInode(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine();  // the header
    while (!table.atEnd()) {
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 10 || fields.at(3) != "0A" || !fields.at(1).endsWith(suffix))
            continue;
        const QByteArray address = fields.at(1).left(8);
        if (address == "0100007F" || address == "00000000")
            return fields.at(9);
    }
    return {};
}

bool holdsSocket(qint64 pid, const QByteArray& inode)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    const QByteArray target = "socket:[" + inode + ']';
    for (const QString& fd : QDir(QString::fromLatin1(folder)).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char link[64] = {};
        const ssize_t n = ::readlink((folder + fd.toLatin1()).constData(), link, sizeof link - 1);
        if (n > 0 && QByteArray(link, n) == target)
            return true;
    }
    return false;
}

bool greets(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool ok = probe.waitForConnected(500) && probe.waitForReadyRead(2000) && probe.readAll().startsWith("220");
    probe.abort();
    return ok;
}

} // namespace

FtpServerProcess::FtpServerProcess()
{
    // The servers refuse a root their sessions' user could write to.
    root_ = scratch_.filePath(QStringLiteral("root"));
    QDir().mkpath(uploadFolder());
    ::chmod(QFile::encodeName(scratch_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(root_).constData(), 0755);
    ::chmod(QFile::encodeName(uploadFolder()).constData(), 0777);
}

FtpServerProcess::~FtpServerProcess()
{
    stop();
}

bool FtpServerProcess::startProcess(const Ports& requested, const Configure& configure,
                                    const QProcessEnvironment& environment, int timeoutMs)
{
    stop();
    error_.clear();
    const bool freeListen = requested.port == 0, freePassive = requested.passive.isNull();
    for (int attempt = 1;; ++attempt) {
        ports_ = requested;
        if (freeListen || freePassive) {
            const PortRange range = freePorts((freeListen ? 1 : 0) + (freePassive ? kPassivePorts : 0));
            if (range.isNull()) {
                error_ = QStringLiteral("no free ports on 127.0.0.1");
                return false;
            }
            if (freeListen)
                ports_.port = range.first;
            if (freePassive)
                ports_.passive = {quint16(range.last - kPassivePorts + 1), range.last};
        }
        const Outcome outcome = startOn(configure(ports_), environment, timeoutMs);
        if (outcome == Outcome::Listening)
            return true;
        // Ports of the caller's own choosing are the caller's to change.
        if (outcome == Outcome::Failed || !freeListen || attempt == kAttempts)
            return false;
    }
}

FtpServerProcess::Outcome FtpServerProcess::startOn(const Command& command, const QProcessEnvironment& environment,
                                                    int timeoutMs)
{
    const QString outputFile = scratchFile(QStringLiteral("output.log"));
    process_.setProcessEnvironment(environment);
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile, QIODevice::Append);
    process_.start(command.program, command.arguments);
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = command.program + QStringLiteral(" did not start: ") + process_.errorString();
        return Outcome::Failed;
    }
    const quint16 port = ports_.port;
    // The port is another's when someone else listens there, or when the
    // server has ended and the port still cannot be bound.
    const auto takenByAnother = [&] {
        const QByteArray inode = listenerInode(port);
        if (process_.state() == QProcess::NotRunning)
            return !inode.isEmpty() || !isPortFree(port);
        return !inode.isEmpty() && !holdsSocket(process_.processId(), inode);
    };
    // Only this process's own listener counts: another program's on the
    // same port would greet in its place.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        const QByteArray inode = listenerInode(port);
        if (!inode.isEmpty() && holdsSocket(process_.processId(), inode) && greets(port))
            return Outcome::Listening;
        QThread::msleep(20);
    }
    const bool taken = takenByAnother();
    error_ = (taken ? QStringLiteral("port %1 is taken by another program; ").arg(port) : QString())
             + QFileInfo(command.program).fileName() + QStringLiteral(" did not start listening: ")
             + QString::fromUtf8(readFile(outputFile).right(2000));
    stop();
    return taken ? Outcome::PortTaken : Outcome::Failed;
}

void FtpServerProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A connection's processes first, then the listener.
    for (qint64 pid : descendantsOf(process_.processId()))
        ::kill(pid_t(pid), SIGKILL);
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
