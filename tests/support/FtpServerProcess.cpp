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

// What a connection to port reads before its server's greeting line ends, or before the
// deadline; empty when nothing accepts it. One connection waits as long as the deadline allows:
// a server slowed down by a loaded machine still greets, and a probe given up early would
// leave it one more session to start.
QByteArray greeting(quint16 port, const QDeadlineTimer& deadline)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!probe.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return {};
    QByteArray text;
    while (!text.contains('\n') && probe.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        probe.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        text += probe.readAll();
    }
    text += probe.readAll();
    probe.abort();
    return text;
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
    QStringList attempts;
    for (int attempt = 1;; ++attempt) {
        ports_ = requested;
        if (freeListen || freePassive) {
            const PortRange range = freePorts((freeListen ? 1 : 0) + (freePassive ? kPassivePorts : 0));
            if (range.isNull()) {
                attempts << QStringLiteral("no free ports on 127.0.0.1");
                break;
            }
            if (freeListen)
                ports_.port = range.first;
            if (freePassive)
                ports_.passive = {quint16(range.last - kPassivePorts + 1), range.last};
        }
        QString why;
        const Outcome outcome = startOn(configure(ports_), environment, timeoutMs, why);
        if (outcome == Outcome::Listening)
            return true;
        attempts << why;
        // A cause outside the server (another program on its port, a signal it did not get
        // from us) may be gone on new ports; ports of the caller's own choosing are the
        // caller's to change.
        if (outcome == Outcome::Failed || !freeListen || attempt == kAttempts)
            break;
    }
    error_ = attempts.size() == 1 ? attempts.first()
                                  : QStringLiteral("%1 starts failed: ").arg(attempts.size()) + attempts.join(QStringLiteral(" | "));
    return false;
}

FtpServerProcess::Outcome FtpServerProcess::startOn(const Command& command, const QProcessEnvironment& environment,
                                                    int timeoutMs, QString& why)
{
    const QString outputFile = scratchFile(QStringLiteral("output.log"));
    const qint64 outputStart = QFileInfo(outputFile).size(); // this start's output begins here
    const quint16 port = ports_.port;
    const QString name = QFileInfo(command.program).fileName();
    const auto output = [&] {
        QFile file(outputFile);
        return file.open(QIODevice::ReadOnly) && file.seek(outputStart) ? file.readAll() : QByteArray();
    };
    const auto details = [&](const QByteArray& said) {
        return serverStartDetails(QString::number(port),
                                  QStringLiteral("%1-%2").arg(ports_.passive.first).arg(ports_.passive.last),
                                  command.program, command.arguments, said);
    };

    process_.setProcessEnvironment(environment);
    process_.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // vsftpd writes why it gives up to descriptor 0, a session's control connection; before
        // the first session that is here, beside the rest of its output.
        ::dup2(STDOUT_FILENO, STDIN_FILENO);
    });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile, QIODevice::Append);
    process_.start(command.program, command.arguments);
    if (!process_.waitForStarted(timeoutMs)) {
        why = name + QStringLiteral(" did not start: ") + process_.errorString() + details(output());
        return Outcome::Failed;
    }
    const qint64 pid = process_.processId();

    // Only this process's own listener counts: another program's on the same port would
    // greet in its place.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray greeted;
    bool listened = false;
    while (!deadline.hasExpired() && !process_.waitForFinished(20)) {
        const QByteArray inode = listenerInode(port);
        if (inode.isEmpty() || !holdsSocket(pid, inode))
            continue;
        listened = true;
        greeted = greeting(port, deadline);
        if (greeted.startsWith("220"))
            return Outcome::Listening;
        // A session that greets otherwise ("421", "500 OOPS") says what is wrong.
        if (!greeted.isEmpty())
            break;
    }

    const QString ending = processEnding(process_);
    const bool ended = process_.state() == QProcess::NotRunning;
    // After the server's end, any listener on its port is another program's, and a port that
    // cannot be bound is held by one; a holder that has gone since shows in what the server
    // said ("could not bind", "Address already in use").
    const QByteArray said = output();
    const bool taken = ended
                       && (!listenerInode(port).isEmpty() || !isPortFree(port) || said.contains("bind")
                           || said.contains("Address already in use"));
    const bool killed = ended && process_.exitStatus() == QProcess::CrashExit;
    QString what;
    if (ended)
        what = name + QStringLiteral(" ") + ending + (listened ? QStringLiteral(" after it listened") : QStringLiteral(" before it listened"));
    else if (!greeted.isEmpty())
        what = name + QStringLiteral(" listened but greeted with \"") + QString::fromUtf8(greeted.trimmed()) + u'"';
    else if (listened)
        what = name + QStringLiteral(" listened but did not greet within %1 ms").arg(timeoutMs);
    else
        what = name + QStringLiteral(" did not listen within %1 ms").arg(timeoutMs);
    if (taken)
        what += QStringLiteral(" (port %1 is held by another program)").arg(port);
    why = what + details(said);
    stop();
    return taken || killed ? Outcome::Transient : Outcome::Failed;
}

void FtpServerProcess::stop()
{
    // A server that has ended is known as such only once its end has been read; its number
    // may by then be another process's.
    if (process_.state() == QProcess::NotRunning || process_.waitForFinished(0))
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
