#include "support/VsftpdServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("/usr/sbin/vsftpd");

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

} // namespace

VsftpdServer::VsftpdServer(Options options) : options_(std::move(options))
{
    // vsftpd refuses a root the anonymous user could write to: the root is
    // root's and readable, its folder "up" takes the uploads.
    root_ = dir_.filePath(QStringLiteral("root"));
    QDir().mkpath(root_ + QStringLiteral("/up"));
    QDir().mkpath(dir_.filePath(QStringLiteral("empty")));
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    ::chmod(QFile::encodeName(root_).constData(), 0755);
    ::chmod(QFile::encodeName(uploadFolder()).constData(), 0777);
    ::chmod(QFile::encodeName(dir_.filePath(QStringLiteral("empty"))).constData(), 0755);
}

VsftpdServer::~VsftpdServer()
{
    stop();
}

QString VsftpdServer::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd runs only as root and this suite does not");
    if (!QFileInfo(kProgram).isExecutable())
        return QStringLiteral("vsftpd is not installed (") + kProgram + u')';
    return {};
}

bool VsftpdServer::start(int timeoutMs)
{
    stop();
    error_ = unavailableReason();
    if (!error_.isEmpty())
        return false;

    QStringList lines{
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("background=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(options_.port),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("anon_root=") + root_,
        QStringLiteral("no_anon_password=YES"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_umask=022"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_min_port=%1").arg(options_.passiveFirst),
        QStringLiteral("pasv_max_port=%1").arg(options_.passiveLast),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("max_per_ip=0"),
        QStringLiteral("secure_chroot_dir=") + dir_.filePath(QStringLiteral("empty")),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("vsftpd_log_file=") + dir_.filePath(QStringLiteral("vsftpd.log")),
        QStringLiteral("seccomp_sandbox=NO"),
    };
    if (options_.maxRateBytesPerSecond > 0)
        lines << QStringLiteral("anon_max_rate=%1").arg(options_.maxRateBytesPerSecond);
    if (!options_.certFile.isEmpty()) {
        lines << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
              << QStringLiteral("force_anon_logins_ssl=NO") << QStringLiteral("force_anon_data_ssl=NO")
              << QStringLiteral("strict_ssl_read_eof=YES") << QStringLiteral("require_ssl_reuse=YES")
              // Debian's default cipher list holds one suite for RSA keys only: with
              // the tests' EC key no TLS 1.2 handshake would succeed.
              << QStringLiteral("ssl_ciphers=HIGH")
              << QStringLiteral("rsa_cert_file=") + options_.certFile
              << QStringLiteral("rsa_private_key_file=") + options_.keyFile;
    } else {
        lines << QStringLiteral("ssl_enable=NO");
    }
    const QString config = writeFile(dir_.filePath(QStringLiteral("vsftpd.conf")), lines.join(u'\n').toUtf8() + '\n');

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options_.tls12Only) {
        // The cap holds for this process alone, through OpenSSL's own configuration.
        const QString ssl = writeFile(dir_.filePath(QStringLiteral("openssl.cnf")),
                                      "openssl_conf = zarno_conf\n"
                                      "[zarno_conf]\nssl_conf = zarno_ssl\n"
                                      "[zarno_ssl]\nsystem_default = zarno_default\n"
                                      "[zarno_default]\nMaxProtocol = TLSv1.2\n");
        environment.insert(QStringLiteral("OPENSSL_CONF"), ssl);
    }
    // A server still listening there (left by a run that was killed) would
    // answer in this one's place.
    {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), options_.port);
        if (probe.waitForConnected(500)) {
            error_ = QStringLiteral("port %1 is taken by another server").arg(options_.port);
            return false;
        }
    }
    process_.setProcessEnvironment(environment);
    // The listener ends with the test process, however that ends.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("stdout.log")));
    process_.start(kProgram, {config});
    if (!process_.waitForStarted(timeoutMs)) {
        error_ = QStringLiteral("vsftpd did not start: ") + process_.errorString();
        return false;
    }
    // Listening shows as a greeting on a connection.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process_.state() == QProcess::NotRunning)
            break;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), options_.port);
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000) && probe.readAll().startsWith("220")) {
            probe.abort();
            return true;
        }
        probe.abort();
        QThread::msleep(50);
    }
    error_ = QStringLiteral("vsftpd did not start listening: ") + QString::fromUtf8(log());
    stop();
    return false;
}

void VsftpdServer::stop()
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

QByteArray VsftpdServer::log() const
{
    return readFile(dir_.filePath(QStringLiteral("stdout.log"))) + readFile(dir_.filePath(QStringLiteral("vsftpd.log")));
}
