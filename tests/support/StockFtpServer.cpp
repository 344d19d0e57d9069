/*
 * Runs an unpacked proftpd or pure-ftpd as the test's server process. start() checks that this
 * machine can run it, has pure-pw build the user database where pure-ftpd needs one, and passes
 * startProcess() a callback that turns a set of ports into a command line. For proftpd that
 * callback also writes a configuration file; pure-ftpd gets everything as arguments. The log and
 * database names chosen there must match those that log() and pure-ftpd's "-l" argument read
 * later.
 */
#include "support/StockFtpServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>

#include <pwd.h>
#include <unistd.h>

namespace {

// pure-ftpd's user and its password; the hash is `openssl passwd -6 -salt zarnotest zarno-test`
// (a crypt hash checks at once, where pure-pw's own would cost each logon a noticeable time).
const QString kPureUser = QStringLiteral("zarno"), kPurePassword = QStringLiteral("zarno-test");
const QByteArray kPureHash = "$6$zarnotest$5RzKveEiSth1XUsPnk724abMzR8z2qzWmNm1pDvpNaknSlZKvYXVj4F7LmR/pRjoofBscUhHRNoLpYI8RyORI1";
const QString kAnonymousPassword = QStringLiteral("zarno@brontel.example");

QString programOf(StockFtpServer::Kind kind, const QString& unpacked)
{
    return unpacked + (kind == StockFtpServer::Kind::ProFtpd ? QStringLiteral("/usr/sbin/proftpd")
                                                             : QStringLiteral("/usr/sbin/pure-ftpd"));
}

// The unpacked libraries' folder, "usr/lib/x86_64-linux-gnu" on amd64.
QString libraryFolder(const QString& unpacked)
{
    // Matches the architecture's folder by pattern, so that amd64's "x86_64-linux-gnu" and arm64's
    // "aarch64-linux-gnu" both work. Without a match it falls back to usr/lib itself.
    const QDir lib(unpacked + QStringLiteral("/usr/lib"));
    const QStringList found = lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs);
    return found.isEmpty() ? lib.path() : lib.filePath(found.first());
}

} // namespace

// The folder is made absolute here, so that a later change of the current directory cannot alter
// the program, module and library paths built from it.
StockFtpServer::StockFtpServer(Kind kind, const QString& unpacked, Options options)
    : kind_(kind), unpacked_(QDir(unpacked).absolutePath()), options_(std::move(options))
{
}

QString StockFtpServer::name(Kind kind)
{
    return kind == Kind::ProFtpd ? QStringLiteral("proftpd") : QStringLiteral("pure-ftpd");
}

QString StockFtpServer::unavailableReason(Kind kind, const QString& unpacked)
{
    if (::geteuid() != 0)
        return name(kind) + QStringLiteral(" runs only as root");
    // Tests the very path that proftpd() and pureFtpd() later run, so a missing file and one
    // without execute permission both give this reason.
    if (!QFileInfo(programOf(kind, unpacked)).isExecutable())
        return name(kind) + QStringLiteral(" is not unpacked in ") + unpacked
               + QStringLiteral(" (bash tools/stock_ftp_servers.sh FOLDER)");
    return {};
}

QString StockFtpServer::userName() const
{
    return kind_ == Kind::ProFtpd ? QStringLiteral("anonymous") : kPureUser;
}

QString StockFtpServer::password() const
{
    return kind_ == Kind::ProFtpd ? kAnonymousPassword : kPurePassword;
}

bool StockFtpServer::start(int timeoutMs)
{
    stop();
    // The reason doubles as the error text: empty means that the server can run here.
    error_ = unavailableReason(kind_, unpacked_);
    if (!error_.isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The unpacked programs find their libraries through this variable, as nothing was installed
    // on the system. It replaces any inherited value, and both pure-pw and the server get it.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryFolder(unpacked_));

    if (kind_ == Kind::PureFtpd) {
        // The user's database, made from a password file by pure-pw.
        const passwd* nobody = ::getpwnam("nobody");
        // getpwnam() gives null for an unknown user. Its result lies in storage that a later
        // look-up may overwrite, so it is used up at once in the line below.
        if (!nobody) {
            error_ = QStringLiteral("no user \"nobody\"");
            return false;
        }
        // One password file line: name, hash, uid, gid, an empty field, then the home. The ids are
        // those of "nobody", so the logged-on user can write only where that account may, such as
        // the world-writable upload folder.
        const QString users = writeFile(logFile("pureftpd.passwd"),
                                        kPureUser.toUtf8() + ':' + kPureHash + ':' + QByteArray::number(nobody->pw_uid)
                                            + ':' + QByteArray::number(nobody->pw_gid) + "::" + QFile::encodeName(root())
                                            + "/./::::::::::::\n");
        QProcess makeDb;
        makeDb.setProcessEnvironment(environment);
        makeDb.start(unpacked_ + QStringLiteral("/usr/bin/pure-pw"),
                     {QStringLiteral("mkdb"), logFile("pureftpd.pdb"), QStringLiteral("-f"), users});
        // waitForFinished() is also false when pure-pw could not be started or ran out of time; in
        // the latter case the QProcess destructor kills it on return. A normal ending still needs
        // exit code 0.
        if (!makeDb.waitForFinished(timeoutMs) || makeDb.exitStatus() != QProcess::NormalExit || makeDb.exitCode() != 0) {
            error_ = QStringLiteral("pure-pw mkdb failed: ") + QString::fromUtf8(makeDb.readAll());
            return false;
        }
    }
    // The command is made in a callback because the ports are part of it, and an option of 0 or a
    // null range leaves them open until the process is started.
    const auto configure = [this](const Ports& ports) { return kind_ == Kind::ProFtpd ? proftpd(ports) : pureFtpd(ports); };
    return startProcess({options_.port, options_.passivePorts}, configure, environment, timeoutMs);
}

// Server-wide settings come first and the <Anonymous> block last, so the rate and TLS lines added
// in between apply to the whole server and not just to that block.
FtpServerProcess::Command StockFtpServer::proftpd(const Ports& ports) const
{
    QStringList lines{
        QStringLiteral("ServerType standalone"),
        QStringLiteral("ServerName \"zarno test proftpd\""),
        QStringLiteral("Port %1").arg(ports.port),
        // Only the one address: the default server listens on every one.
        QStringLiteral("DefaultAddress 127.0.0.1"),
        QStringLiteral("SocketBindTight on"),
        QStringLiteral("UseIPv6 off"),
        QStringLiteral("User nobody"),
        QStringLiteral("Group nogroup"),
        QStringLiteral("Umask 022"),
        QStringLiteral("MaxInstances 100"),
        QStringLiteral("PidFile ") + logFile("proftpd.pid"),
        QStringLiteral("ScoreboardFile ") + logFile("proftpd.scoreboard"),
        // Failed logons and every command would otherwise be slowed down on purpose.
        QStringLiteral("DelayEngine off"),
        QStringLiteral("WtmpLog off"),
        QStringLiteral("UseReverseDNS off"),
        QStringLiteral("SystemLog ") + logFile("system.log"),
        QStringLiteral("TransferLog ") + logFile("transfer.log"),
        QStringLiteral("ExtendedLog %1 ALL").arg(logFile("commands.log")),
        QStringLiteral("PassivePorts %1 %2").arg(ports.passive.first).arg(ports.passive.last),
        QStringLiteral("AllowOverwrite on"),
        // PAM would turn the anonymous user away.
        QStringLiteral("<IfModule mod_auth_pam.c>"),
        QStringLiteral("  AuthPAM off"),
        QStringLiteral("</IfModule>"),
    };
    // The directive counts in units of 1024 bytes per second and takes decimals: 1536 bytes become
    // "1.50".
    if (options_.maxRateBytesPerSecond > 0)
        lines << QStringLiteral("TransferRate RETR,STOR,APPE,STOU %1")
                     .arg(double(options_.maxRateBytesPerSecond) / 1024.0, 0, 'f', 2);
    if (!options_.certFile.isEmpty()) {
        // The unpacked mod_tls, and a certificate directive of the key's kind.
        QFile keyFile(options_.keyFile);
        // Reading the key as EC gives a null key when it is of another kind, and RSA is then
        // assumed, as it is for a file that cannot be opened. A key from TestCertificates is EC,
        // so it leads to TLSECCertificateFile and TLSECCertificateKeyFile.
        const bool ec = keyFile.open(QIODevice::ReadOnly) && !QSslKey(&keyFile, QSsl::Ec).isNull();
        const QString kind = ec ? QStringLiteral("EC") : QStringLiteral("RSA");
        // The order counts: ModulePath tells LoadModule where to look, and the <IfModule> block is
        // skipped unless the module has been loaded before it.
        lines << QStringLiteral("ModulePath ") + unpacked_ + QStringLiteral("/usr/lib/proftpd")
              << QStringLiteral("LoadModule mod_tls.c") << QStringLiteral("<IfModule mod_tls.c>")
              << QStringLiteral("  TLSEngine on") << QStringLiteral("  TLSLog ") + logFile("tls.log")
              << QStringLiteral("  TLSProtocol TLSv1.2 TLSv1.3") << QStringLiteral("  TLSRequired off")
              << QStringLiteral("  TLSVerifyClient off")
              << QStringLiteral("  TLS%1CertificateFile ").arg(kind) + options_.certFile
              << QStringLiteral("  TLS%1CertificateKeyFile ").arg(kind) + options_.keyFile
              << QStringLiteral("</IfModule>");
    }
    // The alias lets "anonymous" log on as "nobody". Writing is denied in the whole tree and then
    // allowed again for "up", a path relative to the anonymous root; without the inner limit
    // uploads would be refused there too.
    lines << QStringLiteral("<Anonymous ") + root() + u'>' << QStringLiteral("  User nobody")
          << QStringLiteral("  Group nogroup") << QStringLiteral("  UserAlias anonymous nobody")
          << QStringLiteral("  RequireValidShell off")
          // Debian's /etc/ftpusers turns "nobody" away.
          << QStringLiteral("  UseFtpUsers off") << QStringLiteral("  <Limit WRITE>") << QStringLiteral("    DenyAll")
          << QStringLiteral("  </Limit>") << QStringLiteral("  <Directory up>") << QStringLiteral("    <Limit WRITE>")
          << QStringLiteral("      AllowAll") << QStringLiteral("    </Limit>") << QStringLiteral("  </Directory>")
          << QStringLiteral("</Anonymous>");
    const QString config = writeFile(logFile("proftpd.conf"), lines.join(u'\n').toUtf8() + '\n');
    // -n: in the foreground, its listener the process started.
    return {programOf(kind_, unpacked_), {QStringLiteral("-n"), QStringLiteral("-c"), config}};
}

// Needs the user database that start() has made just before: "-l" names the same pureftpd.pdb that
// pure-pw wrote.
FtpServerProcess::Command StockFtpServer::pureFtpd(const Ports& ports) const
{
    QStringList arguments{
        QStringLiteral("-S"), QStringLiteral("127.0.0.1,%1").arg(ports.port),
        QStringLiteral("-p"), QStringLiteral("%1:%2").arg(ports.passive.first).arg(ports.passive.last),
        // Its own users only, each shut in their home; no name look-ups.
        QStringLiteral("-E"), QStringLiteral("-A"), QStringLiteral("-H"),
        QStringLiteral("-l"), QStringLiteral("puredb:") + logFile("pureftpd.pdb"),
        QStringLiteral("-c"), QStringLiteral("100"), QStringLiteral("-C"), QStringLiteral("100"),
        // It logs to syslog only: its transfers go to a file too.
        QStringLiteral("-O"), QStringLiteral("clf:") + logFile("transfer.log"),
        QStringLiteral("-g"), logFile("pure-ftpd.pid"),
    };
    if (options_.maxRateBytesPerSecond > 0) {
        // Whole units of 1024 bytes, rounded down, with 1 as the least: 2560 bytes become 2. The
        // one arg() fills both places of "%1:%1", giving "2:2", the same limit for each direction.
        const int kb = qMax(1, options_.maxRateBytesPerSecond / 1024);
        arguments << QStringLiteral("-T") << QStringLiteral("%1:%1").arg(kb);
    }
    // TLS mode 1: the client may ask for it (AUTH TLS), or stay in the clear.
    if (!options_.certFile.isEmpty())
        arguments << QStringLiteral("-Y") << QStringLiteral("1") << QStringLiteral("-2")
                  << options_.certFile + u',' + options_.keyFile;
    return {programOf(kind_, unpacked_), arguments};
}

QByteArray StockFtpServer::log() const
{
    QByteArray all;
    // One list serves both kinds: a log that the running server does not write reads as empty and
    // is left out. The heading before each text tells the reader which file it came from.
    for (const char* name : {"output.log", "system.log", "commands.log", "transfer.log", "tls.log"}) {
        const QByteArray text = readFile(logFile(name));
        if (!text.isEmpty())
            all += "==> " + QByteArray(name) + " <==\n" + text;
    }
    return all;
}
