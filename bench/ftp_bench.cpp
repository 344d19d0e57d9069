// Downloads a 200 MB file on loopback with the program's FTP client and with
// curl, in one run, and prints both throughputs and their ratio: from
// pyftpdlib, and from vsftpd (when this runs as root) in the clear and over
// explicit TLS, and the same from vsftpd with the client and curl each in a
// process of its own, start to exit, with the peak memory, CPU seconds and
// page faults of each. Then uploads it to a vsftpd capped at TLS 1.2, in the
// clear and over explicit TLS, with the client and with curl, each in a process
// of its own, with the same figures. Every copy, downloaded or uploaded, is
// compared byte for byte with the file it was made from.

#include "FtpBenchSupport.h"
#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = 200LL * 1000 * 1000;

double curlRun(quint16 port, const QString& folder)
{
    const QString out = folder + "/curl.bin";
    QFile::remove(out);
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", {"-q", "-s", "-o", out, QString("ftp://127.0.0.1:%1/big.bin").arg(port)});
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return QFileInfo(out).size() == kSize ? seconds : -1;
}

// Logon, download of big.bin into folder and logoff with the session's own
// steps; false when the logon or the download failed.
bool downloadSession(BenchSession& s, const QString& folder)
{
    s.SetLocalDirectoryPathName(folder);
    s.Logon();
    if (!s.status()->waitForEndings(1, 30000) || !s.status()->errors.isEmpty())
        return false;
    s.AddFileName("big.bin");
    s.GetSingleFile();
    if (!s.status()->waitForEndings(2, 300000) || !s.status()->errors.isEmpty()) {
        std::fprintf(stderr, "client: %s\n", qPrintable(s.status()->errors.join(' ')));
        return false;
    }
    s.Logoff();
    s.status()->waitForEndings(3, 30000);
    return true;
}

// In the clear or over explicit TLS (the test authority trusted); seconds, or -1 on failure.
double clientRun(quint16 port, bool tls, const QString& folder)
{
    QFile::remove(folder + "/big.bin");
    QElapsedTimer clock;
    clock.start();
    BenchSession s;
    s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
    s.CommandPort = port;
    s.FTPS = tls;
    if (!downloadSession(s, folder))
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool whole = QFileInfo(folder + "/big.bin").size() == kSize;
    QFile::remove(folder + "/big.bin");
    return whole ? seconds : -1;
}

double vsftpdCurlRun(quint16 port, const QString& caFile, const QString& folder)
{
    const QString out = folder + "/curl.bin";
    QFile::remove(out);
    QStringList arguments{"-q", "-s", "-o", out};
    if (!caFile.isEmpty())
        arguments << "--ssl-reqd" << "--cacert" << caFile;
    arguments << QString("ftp://127.0.0.1:%1/big.bin").arg(port);
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start("curl", arguments);
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl: exit %d\n", curl.exitCode());
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool whole = QFileInfo(out).size() == kSize;
    QFile::remove(out);
    return whole ? seconds : -1;
}

// Median of 5 runs each, interleaved (client, curl, client, ...); false when one failed.
bool vsftpdRow(quint16 port, const char* name, bool tls, const QString& caFile, const QString& folder)
{
    std::vector<double> client, curl;
    for (int round = 0; round < 5; ++round) {
        const double c = clientRun(port, tls, folder);
        const double u = vsftpdCurlRun(port, tls ? caFile : QString(), folder);
        if (c < 0 || u < 0) {
            std::fprintf(stderr, "a download from vsftpd (%s) failed (client %.3f, curl %.3f)\n", name, c, u);
            return false;
        }
        client.push_back(c);
        curl.push_back(u);
    }
    const double mb = kSize / 1e6, c = median(client), u = median(curl);
    std::printf("  %-6s client: %.3f s  %.1f MB/s;  curl: %.3f s  %.1f MB/s;  ratio client/curl %.2f (goal: at "
                "least 1.0: %s)\n",
                name, c, mb / c, u, mb / u, u / c, u / c >= 1.0 ? "met" : "MISSED");
    return true;
}

// ---------------------------------------------------------------- processes of their own

// "--measure PROGRAM ARGUMENT...": runs the program in a child and prints its
// exit status, its time from start to exit, its peak resident memory (KB), its
// CPU seconds (user and system) and its page faults.
// Linux counts in a process's peak the memory of the process it was made from,
// up to its exec: this small process, started before anything else is made,
// stands between the benchmark and the client it measures.
int measure(char** command)
{
    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // this process's output carries the figures alone
        ::execvp(command[0], command);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return 1;
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%d %.6f %ld %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds,
                usage.ru_maxrss, cpu, usage.ru_minflt + usage.ru_majflt);
    return 0;
}

// One client process: whether it succeeded, its time from start to exit, its
// time from connecting to the end of the session (the line "SESSION seconds"
// it writes), its peak resident memory, CPU seconds and page faults.
struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double sessionSeconds = -1;
    qint64 peakBytes = 0;
    double cpuSeconds = 0;
    qint64 faults = 0;
};

ChildRun runChild(const QStringList& command)
{
    QProcess measurer;
    measurer.start(QCoreApplication::applicationFilePath(), QStringList{"--measure"} + command);
    ChildRun run;
    const bool finished = measurer.waitForFinished(600000);
    for (const QByteArray& line : measurer.readAllStandardError().split('\n')) {
        if (line.startsWith("SESSION "))
            run.sessionSeconds = line.mid(8).trimmed().toDouble();
        else if (!line.isEmpty())
            std::fprintf(stderr, "%s\n", line.constData());
    }
    if (!finished || measurer.exitCode() != 0)
        return run;
    const QList<QByteArray> fields = measurer.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 5)
        return run;
    run.ok = fields.at(0) == "0";
    run.seconds = fields.at(1).toDouble();
    run.peakBytes = fields.at(2).toLongLong() * 1024;
    run.cpuSeconds = fields.at(3).toDouble();
    run.faults = fields.at(4).toLongLong();
    return run;
}

// A child's session on PORT, in the clear or over explicit TLS with CAFILE's
// authority trusted ("plain" or "tls" after the port).
void setUpChild(BenchSession& s, const QStringList& arguments, const QString& caFile)
{
    const bool tls = arguments.value(3) == "tls";
    if (tls) {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(c);
    }
    s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
    s.CommandPort = arguments.value(2).toUShort();
    s.FTPS = tls;
}

// The client's side of a run, in this program started again with "--upload
// PORT TLS FOLDER CAFILE" (a full session that stores FOLDER/big.bin in the
// server's "/up") or "--download PORT TLS FOLDER CAFILE" (logon, the download
// of big.bin into FOLDER, logoff). It writes "SESSION seconds", its time from
// connecting to the end of the session. Exit status 0 on success.
int clientChild(const QStringList& arguments)
{
    PumpingLog log;  // every log line pumps the event loop, as the main window's does
    BenchSession s;
    setUpChild(s, arguments, arguments.value(5));
    QElapsedTimer clock;
    clock.start();
    if (arguments.value(1) == "--upload") {
        s.SetServerDirectoryPathName("/up");
        s.SetLocalDirectoryPathName(arguments.value(4));
        s.AddFileName("big.bin");
        s.StartPutFile();
        if (!s.status()->waitForEndings(1, 600000) || !s.status()->errors.isEmpty()) {
            std::fprintf(stderr, "client: %s\n", qPrintable(s.status()->errors.join(' ')));
            return 1;
        }
    } else if (!downloadSession(s, arguments.value(4))) {
        return 1;
    }
    std::fprintf(stderr, "SESSION %.6f\n", double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

// Equal contents, read in blocks (a 200 MB file is not read whole).
bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

// One direction of a whole-process row: big.bin between the local folder and
// the server (its root for a download, its "/up" for an upload).
struct Transfer {
    bool upload = false;
    bool tls = false;
    QString folder;  // the local big.bin's folder: the download's target, the upload's source
};

// The client or curl moving big.bin in a process of its own; the run fails
// when the transfer failed or its copy differs from the file it was made from.
ChildRun processRun(const VsftpdServer& server, bool curl, const Transfer& t, const QString& caFile)
{
    const QString local = t.folder + "/big.bin";
    const QString copy = t.upload ? server.uploadFolder() + "/big.bin" : local;
    const QString original = t.upload ? local : server.root() + "/big.bin";
    QFile::remove(copy);
    QStringList command;
    if (curl) {
        command << "curl" << "-q" << "-sS" << "-w" << "SESSION %{time_total}\n";
        if (t.tls)
            command << "--ssl-reqd" << "--cacert" << caFile;
        command << (t.upload ? "-T" : "-o") << local
                << QString("ftp://127.0.0.1:%1/%2big.bin").arg(server.port()).arg(t.upload ? "up/" : "");
    } else {
        command << QCoreApplication::applicationFilePath() << (t.upload ? "--upload" : "--download")
                << QString::number(server.port()) << (t.tls ? "tls" : "plain") << t.folder << caFile;
    }
    ChildRun run = runChild(command);
    run.ok = run.ok && run.sessionSeconds > 0 && sameFile(copy, original);
    QFile::remove(copy);
    return run;
}

// The client and curl, each start to exit of its own process, median of 5
// interleaved runs, with the goals beside; false when a run failed.
bool processRow(const char* name, const VsftpdServer& server, const Transfer& t, const QString& caFile)
{
    struct Figures {
        std::vector<double> seconds, session, peak, cpu, faults;
        void add(const ChildRun& r)
        {
            seconds.push_back(r.seconds);
            session.push_back(r.sessionSeconds);
            peak.push_back(r.peakBytes / 1e6);
            cpu.push_back(r.cpuSeconds);
            faults.push_back(double(r.faults));
        }
        double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    } client, curl;
    for (int round = 0; round < 5; ++round) {
        const ChildRun c = processRun(server, false, t, caFile);
        const ChildRun u = processRun(server, true, t, caFile);
        if (!c.ok || !u.ok) {
            std::fprintf(stderr, "an %s vsftpd (%s, a process of its own) failed (client %s, curl %s)\n",
                         t.upload ? "upload to" : "download from", name, c.ok ? "ok" : "FAILED",
                         u.ok ? "ok" : "FAILED");
            return false;
        }
        client.add(c);
        curl.add(u);
    }
    const double peak = median(client.peak), cpu = median(client.cpu), curlCpu = median(curl.cpu);
    const double ratio = curl.best() / client.best();
    std::printf("  %-6s client: %.3f s (best %.3f), peak %.1f MB, CPU %.2f s, %.0f page faults;  curl: %.3f s (best "
                "%.3f), peak %.1f MB, CPU %.2f s, %.0f page faults\n",
                name, median(client.seconds), client.best(), peak, cpu, median(client.faults), median(curl.seconds),
                curl.best(), median(curl.peak), curlCpu, median(curl.faults));
    std::printf("         peak at most 32 MB: %s;  CPU client/curl %.2f (goal: at most 1.5: %s);  throughput ratio, "
                "curl's best / the client's: %.2f (goal: at least 1.0: %s)\n",
                peak <= 32 ? "met" : "MISSED", cpu / curlCpu, cpu <= 1.5 * curlCpu ? "met" : "MISSED", ratio,
                ratio >= 1.0 ? "met" : "MISSED");
    std::printf("         connection to end of session (the client's own clock, curl's time_total): client %.3f s, "
                "curl %.3f s\n",
                median(client.session), median(curl.session));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return measure(argv + 2);
    QCoreApplication app(argc, argv);
    if (argc > 1 && (std::strcmp(argv[1], "--upload") == 0 || std::strcmp(argv[1], "--download") == 0))
        return clientChild(app.arguments());
    QTemporaryDir work;
    // One file serves both servers: vsftpd's root is made readable for its
    // anonymous user.
    TestCertificates certificates;
    const bool haveCertificates = certificates.make();
    VsftpdServer::Options vsftpdOptions;
    if (haveCertificates) {
        vsftpdOptions.certFile = certificates.certFile();
        vsftpdOptions.keyFile = certificates.keyFile();
    }
    VsftpdServer vsftpd(vsftpdOptions);
    const QString root = vsftpd.root();
    QDir().mkpath(work.filePath("local"));
    {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(QRandomGenerator::global()->bounded(256));
        QFile f(root + "/big.bin");
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 done = 0; done < kSize; done += block.size())
            f.write(block.constData(), std::min<qint64>(block.size(), kSize - done));
        f.setPermissions(f.permissions() | QFileDevice::ReadOther);
    }
    FtpTestServer::Options options;
    options.root = root;
    FtpTestServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PumpingLog log;  // every log line pumps the event loop, as the main window's does

    double bestClient = 1e9, bestCurl = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double c = clientRun(server.port(), false, work.filePath("local"));
        const double u = curlRun(server.port(), work.filePath("local"));
        if (c < 0 || u < 0) {
            std::fprintf(stderr, "a download failed (client %.3f, curl %.3f)\n", c, u);
            return 1;
        }
        bestClient = std::min(bestClient, c);
        bestCurl = std::min(bestCurl, u);
    }
    const double mb = kSize / 1e6;
    std::printf("ftp_bench: %.0f MB from pyftpdlib on loopback, best of 3, logon to logoff\n", mb);
    std::printf("  client: %.3f s  %.1f MB/s\n", bestClient, mb / bestClient);
    std::printf("  curl:   %.3f s  %.1f MB/s\n", bestCurl, mb / bestCurl);
    std::printf("  throughput ratio client/curl: %.2f\n", bestCurl / bestClient);
    std::fflush(stdout);
    server.stop();

    const QString why = VsftpdServer::unavailableReason();
    if (!why.isEmpty()) {
        std::printf("ftp_bench: no vsftpd rows: %s\n", qPrintable(why));
        return 0;
    }
    if (!vsftpd.start()) {
        std::fprintf(stderr, "vsftpd: %s\n", qPrintable(vsftpd.errorString()));
        return 1;
    }
    std::printf("ftp_bench: %.0f MB from vsftpd on loopback, median of 5 interleaved runs, logon to logoff; "
                "%d cores, load average %s\n",
                mb, coreCount(), loadAverage().constData());
    std::fflush(stdout);
    if (!vsftpdRow(vsftpd.port(), "plain:", false, QString(), work.filePath("local")))
        return 1;
    std::fflush(stdout);
    if (!haveCertificates) {
        std::printf("  no TLS row: %s\n", qPrintable(certificates.errorString()));
    } else {
        TestCaTrust ca(certificates);
        ca.trust();
        if (!vsftpdRow(vsftpd.port(), "TLS:", true, certificates.caFile(), work.filePath("local")))
            return 1;
    }
    std::printf("  load average after: %s\n", loadAverage().constData());
    std::printf("ftp_bench: %.0f MB from vsftpd on loopback, each client in a process of its own, start to exit, "
                "median of 5 interleaved runs; %d cores, load average %s\n",
                mb, coreCount(), loadAverage().constData());
    std::fflush(stdout);
    const Transfer download{false, false, work.filePath("local")};
    if (!processRow("plain:", vsftpd, download, QString()))
        return 1;
    std::fflush(stdout);
    if (haveCertificates && !processRow("TLS:", vsftpd, {false, true, download.folder}, certificates.caFile()))
        return 1;
    std::printf("  load average after: %s\n", loadAverage().constData());
    std::fflush(stdout);

    // The same file goes up to a server that speaks TLS 1.2 at most.
    vsftpd.stop();
    vsftpdOptions.tls12Only = haveCertificates;
    VsftpdServer capped(vsftpdOptions);
    if (!capped.start()) {
        std::fprintf(stderr, "vsftpd: %s\n", qPrintable(capped.errorString()));
        return 1;
    }
    std::printf("ftp_bench: %.0f MB upload to vsftpd capped at TLS 1.2 on loopback, each client in a process of its "
                "own, start to exit, median of 5 interleaved runs; %d cores, load average %s\n",
                mb, coreCount(), loadAverage().constData());
    std::fflush(stdout);
    const Transfer upload{true, false, root};
    if (!processRow("plain:", capped, upload, QString()))
        return 1;
    std::fflush(stdout);
    if (haveCertificates && !processRow("TLS:", capped, {true, true, root}, certificates.caFile()))
        return 1;
    std::printf("  load average after: %s\n", loadAverage().constData());
    return 0;
}
