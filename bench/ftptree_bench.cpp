// Whole-tree download of 2,000 small files in 50 folders from pyftpdlib on
// loopback, with the program's FTP client (a full session: logon, walk,
// logoff) and with `wget -r -nH`, in one run: both times, files per second and
// their ratio, and where the client's time goes.

#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFolders = 50, kFilesPerFolder = 40, kFiles = kFolders * kFilesPerFolder;

int countFiles(const QString& root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().startsWith(".listing"))
            ++n;
    }
    return n;
}

// Runs the event loop until the session reports an ending. Socket events wake
// it at once (the tests' waitUntil sleeps between rounds, which would be timed
// here as well).
bool waitForEnd(RecordingStatus* status, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (status->endings() > 0)
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return status->endings() > 0;
}

// Seconds, or -1 on failure; `commands` receives the control commands sent.
double clientRun(quint16 port, const QString& folder, qsizetype& commands)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    ConventionSession s;
    s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
    s.CommandPort = port;
    s.SetDataPortRange(24400, 24499);
    s.SetServerDirectoryPathName("/tree");
    s.SetLocalDirectoryPathName(folder);
    s.StartGetDir();
    if (!waitForEnd(s.status(), 300000) || !s.status()->errors.isEmpty()) {
        std::fprintf(stderr, "client: %s\n", qPrintable(s.status()->errors.join(' ')));
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    commands = s.status()->statuses.size();
    return countFiles(folder) == kFiles ? seconds : -1;
}

double wgetRun(quint16 port, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    QProcess wget;
    wget.setWorkingDirectory(folder);
    wget.start("wget", {"-q", "-r", "-nH", "-l", "inf", QString("ftp://127.0.0.1:%1/tree/").arg(port)});
    if (!wget.waitForFinished(300000) || wget.exitCode() != 0) {
        std::fprintf(stderr, "wget: exit %d %s\n", wget.exitCode(), wget.readAllStandardError().constData());
        return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    return countFiles(folder) == kFiles ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = work.filePath(QString("root/tree/f%1").arg(d, 2, 10, QChar('0')));
        QDir().mkpath(dir);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            QFile file(QString("%1/file%2.bin").arg(dir).arg(f, 2, 10, QChar('0')));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(QByteArray(512 + 37 * f, char('a' + f % 26)));
        }
    }
    FtpTestServer::Options options;
    options.root = work.filePath("root");
    options.passiveFirst = 24300;
    options.passiveLast = 24399;
    FtpTestServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PumpingLog log;  // every log line pumps the event loop, as the main window's does

    double bestClient = 1e9, bestWget = 1e9;
    qsizetype commands = 0;
    for (int round = 0; round < 3; ++round) {
        const double c = clientRun(server.port(), work.filePath("client"), commands);
        const double w = wgetRun(server.port(), work.filePath("wget"));
        if (c < 0 || w < 0) {
            std::fprintf(stderr, "a tree download failed (client %.3f, wget %.3f)\n", c, w);
            return 1;
        }
        bestClient = std::min(bestClient, c);
        bestWget = std::min(bestWget, w);
    }
    std::printf("ftptree_bench: %d files in %d folders from pyftpdlib on loopback, best of 3\n", kFiles, kFolders);
    std::printf("  client: %.3f s  %.0f files/s  (%lld commands, logon to logoff)\n", bestClient, kFiles / bestClient,
                static_cast<long long>(commands));
    std::printf("  wget:   %.3f s  %.0f files/s\n", bestWget, kFiles / bestWget);
    std::printf("  files per second, client/wget: %.2f\n", bestWget / bestClient);
    return 0;
}
