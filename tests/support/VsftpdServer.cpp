/*
 * Runs a real vsftpd for the tests, with its files in a scratch folder. start() checks that the
 * machine can run it, prepares the environment and passes startProcess() a callback to command(),
 * which writes the configuration for the ports it is given and returns the command line. The
 * options kept from construction shape both the environment and the configuration. log() reads
 * back what a run has left in the scratch folder.
 */
#include "support/VsftpdServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("/usr/sbin/vsftpd");

} // namespace

VsftpdServer::VsftpdServer(Options options) : options_(std::move(options))
{
    // command() names this folder as secure_chroot_dir, so it has to exist before the first start.
    // The chmod sets its mode exactly, whatever the umask made of it.
    QDir().mkpath(scratchFile(QStringLiteral("empty")));
    ::chmod(QFile::encodeName(scratchFile(QStringLiteral("empty"))).constData(), 0755);
}

QString VsftpdServer::unavailableReason()
{
    // Root is checked first: a run without it reports this reason even where vsftpd is missing
    // too.
    if (::geteuid() != 0)
        return QStringLiteral("vsftpd runs only as root and this suite does not");
    if (!QFileInfo(kProgram).isExecutable())
        return QStringLiteral("vsftpd is not installed (") + kProgram + u')';
    return {};
}

bool VsftpdServer::start(int timeoutMs)
{
    // Stopping comes before the check, so an earlier run is ended even when this start then fails.
    stop();
    error_ = unavailableReason();
    if (!error_.isEmpty())
        return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // OpenSSL follows a chain of names here: openssl_conf leads to zarno_conf, its ssl_conf to
    // zarno_ssl, and its system_default to zarno_default, which holds the cap. A section renamed
    // in one place only breaks the chain.
    if (options_.tls12Only) {
        // The cap holds for this process alone, through OpenSSL's own configuration.
        const QString ssl = writeFile(scratchFile(QStringLiteral("openssl.cnf")),
                                      "openssl_conf = zarno_conf\n"
                                      "[zarno_conf]\nssl_conf = zarno_ssl\n"
                                      "[zarno_ssl]\nsystem_default = zarno_default\n"
                                      "[zarno_default]\nMaxProtocol = TLSv1.2\n");
        environment.insert(QStringLiteral("OPENSSL_CONF"), ssl);
    }
    // The configuration names the ports, so it is written in the callback, once they are known.
    // command() is virtual: a derived class can change the command without touching start().
    return startProcess({options_.port, options_.passivePorts}, [this](const Ports& ports) { return command(ports); },
                        environment, timeoutMs);
}

FtpServerProcess::Command VsftpdServer::command(const Ports& ports)
{
    // With background=NO the started process stays the server itself instead of handing over to a
    // child.
    QStringList lines{
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("background=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(ports.port),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("anon_root=") + root(),
        QStringLiteral("no_anon_password=YES"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_umask=022"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_min_port=%1").arg(ports.passive.first),
        QStringLiteral("pasv_max_port=%1").arg(ports.passive.last),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("max_per_ip=0"),
        QStringLiteral("secure_chroot_dir=") + scratchFile(QStringLiteral("empty")),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("vsftpd_log_file=") + scratchFile(QStringLiteral("vsftpd.log")),
        QStringLiteral("seccomp_sandbox=NO"),
    };
    // The anonymous limit covers every session, since local logons are off.
    if (options_.maxRateBytesPerSecond > 0)
        lines << QStringLiteral("anon_max_rate=%1").arg(options_.maxRateBytesPerSecond);
    if (!options_.certFile.isEmpty()) {
        // TLS is offered but not forced, so plain sessions work too. With require_ssl_reuse a data
        // connection must resume the control connection's TLS session, or vsftpd refuses it.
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
    const QString config = writeFile(scratchFile(QStringLiteral("vsftpd.conf")), lines.join(u'\n').toUtf8() + '\n');
    return Command{kProgram, {config}};
}

QByteArray VsftpdServer::log() const
{
    // The files are joined end to end, so lines are in order of time only within each file.
    return readFile(scratchFile(QStringLiteral("output.log"))) + readFile(scratchFile(QStringLiteral("vsftpd.log")));
}
