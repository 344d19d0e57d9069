// Downloads a 200 MB file on loopback with the program's FTP client and with
// curl, in one run, and prints both throughputs and their ratio: from
// pyftpdlib, and from vsftpd (when this runs as root) in the clear and over
// explicit TLS.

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
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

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

// This benchmark's own ports on vsftpd's side.
constexpr quint16 kVsftpdPort = 25200, kVsftpdPassiveFirst = 25210, kVsftpdPassiveLast = 25249;

// Logon, download and logoff with the session's own steps, in the clear or
// over explicit TLS (the test authority trusted); seconds, or -1 on failure.
double clientRun(quint16 port, bool tls, const QString& folder)
{
    QFile::remove(folder + "/big.bin");
    QElapsedTimer clock;
    clock.start();
    BenchSession s;
    s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
    s.CommandPort = port;
    s.FTPS = tls;
    s.SetLocalDirectoryPathName(folder);
    s.Logon();
    if (!s.status()->waitForEndings(1, 30000) || !s.status()->errors.isEmpty())
        return -1;
    s.AddFileName("big.bin");
    s.GetSingleFile();
    if (!s.status()->waitForEndings(2, 300000) || !s.status()->errors.isEmpty()) {
        std::fprintf(stderr, "client: %s\n", qPrintable(s.status()->errors.join(' ')));
        return -1;
    }
    s.Logoff();
    s.status()->waitForEndings(3, 30000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool whole = QFileInfo(folder + "/big.bin").size() == kSize;
    QFile::remove(folder + "/big.bin");
    return whole ? seconds : -1;
}

double vsftpdCurlRun(const QString& caFile, const QString& folder)
{
    const QString out = folder + "/curl.bin";
    QFile::remove(out);
    QStringList arguments{"-q", "-s", "-o", out};
    if (!caFile.isEmpty())
        arguments << "--ssl-reqd" << "--cacert" << caFile;
    arguments << QString("ftp://127.0.0.1:%1/big.bin").arg(kVsftpdPort);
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
bool vsftpdRow(const char* name, bool tls, const QString& caFile, const QString& folder)
{
    std::vector<double> client, curl;
    for (int round = 0; round < 5; ++round) {
        const double c = clientRun(kVsftpdPort, tls, folder);
        const double u = vsftpdCurlRun(tls ? caFile : QString(), folder);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // One file serves both servers: vsftpd's root is made readable for its
    // anonymous user.
    TestCertificates certificates;
    const bool haveCertificates = certificates.make();
    VsftpdServer vsftpd({kVsftpdPort, kVsftpdPassiveFirst, kVsftpdPassiveLast,
                         haveCertificates ? certificates.certFile() : QString(),
                         haveCertificates ? certificates.keyFile() : QString(), false});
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
    if (!vsftpdRow("plain:", false, QString(), work.filePath("local")))
        return 1;
    std::fflush(stdout);
    if (!haveCertificates) {
        std::printf("  no TLS row: %s\n", qPrintable(certificates.errorString()));
    } else {
        TestCaTrust ca(certificates);
        ca.trust();
        if (!vsftpdRow("TLS:", true, certificates.caFile(), work.filePath("local")))
            return 1;
    }
    std::printf("  load average after: %s\n", loadAverage().constData());
    return 0;
}
