// Downloads a 200 MB file from pyftpdlib on loopback with the program's FTP
// client and with curl, in one run, and prints both throughputs and their ratio.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"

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

// Logon, download and logoff with the session; seconds, or -1 on failure.
double clientRun(quint16 port, const QString& folder)
{
    QFile::remove(folder + "/big.bin");
    QElapsedTimer clock;
    clock.start();
    ConventionSession s;
    s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
    s.CommandPort = port;
    s.SetLocalDirectoryPathName(folder);
    s.Logon();
    if (!waitForEnding(s.status(), 0, 30000) || !s.status()->errors.isEmpty())
        return -1;
    s.AddFileName("big.bin");
    s.GetSingleFile();
    if (!waitForEnding(s.status(), 1, 300000) || !s.status()->errors.isEmpty())
        return -1;
    s.Logoff();
    waitForEnding(s.status(), 2, 30000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    return QFileInfo(folder + "/big.bin").size() == kSize ? seconds : -1;
}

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    QDir().mkpath(work.filePath("root"));
    QDir().mkpath(work.filePath("local"));
    {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(QRandomGenerator::global()->bounded(256));
        QFile f(work.filePath("root/big.bin"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 done = 0; done < kSize; done += block.size())
            f.write(block.constData(), std::min<qint64>(block.size(), kSize - done));
    }
    FtpTestServer::Options options;
    options.root = work.filePath("root");
    FtpTestServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PumpingLog log;  // every log line pumps the event loop, as the main window's does

    double bestClient = 1e9, bestCurl = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double c = clientRun(server.port(), work.filePath("local"));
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
    return 0;
}
