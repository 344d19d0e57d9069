// Whole-tree download of 2,000 small files in 50 folders on loopback, with
// the program's FTP client (a full session: logon, walk, logoff) and with
// `wget -r -nH`, in one run: both times, files per second and their ratio, and
// where the time goes. From pyftpdlib: the CPU time of the client, of wget and
// of the server during each run (the two sides work in turns and partly at
// once, and the kernel's loopback work falls on both, so the figures overlap).
// From vsftpd (when this runs as root): the CPU time of the client and of wget.
// A run counts only when every file it left is byte-identical to the server's.

#include "FtpBenchSupport.h"
#include "support/FtpSessionHelpers.h"
#include "support/FtpTestServer.h"
#include "support/VsftpdServer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 50, kFilesPerFolder = 40, kFiles = kFolders * kFilesPerFolder;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds (user and system) of this process, or of its finished children.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The system (kernel) part of it.
double systemSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_stime);
}

// CPU seconds of another running process, from /proc.
double processCpuSeconds(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Run {
    double wall = -1;  // seconds; -1 when the run failed or left a wrong tree
    double ownCpu = 0;
    double ownSystem = 0;  // the kernel's part of ownCpu
    double serverCpu = 0;
    int wrongFiles = 0;    // files missing, extra or differing from the server's
};

// The served tree, relative path ("tree/f00/file00.bin") -> content.
QMap<QString, QByteArray> serverTree;

// The files below `root` that are not byte for byte the server's, and the
// server's files that are missing there (wget's ".listing" files aside).
int wrongFiles(const QString& root)
{
    int wrong = 0, matched = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(".listing"))
            continue;
        const auto expected = serverTree.constFind(QDir(root).relativeFilePath(it.filePath()));
        QFile file(it.filePath());
        if (expected != serverTree.cend() && file.open(QIODevice::ReadOnly) && file.readAll() == *expected)
            ++matched;
        else
            ++wrong;
    }
    return wrong + int(serverTree.size()) - matched;
}

// Times one tree download into an empty `folder`: `download` runs it and says
// whether it succeeded; `who` names whose CPU time it costs (this process, or
// its children).
Run timedRun(int who, qint64 serverPid, const QString& folder, const std::function<bool()>& download)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Run run;
    const double cpu = cpuSeconds(who), system = systemSeconds(who), server = processCpuSeconds(serverPid);
    QElapsedTimer clock;
    clock.start();
    if (!download()) {
        run.wrongFiles = -1;
        return run;
    }
    const double wall = clock.nsecsElapsed() / 1e9;
    run.ownCpu = cpuSeconds(who) - cpu;
    run.ownSystem = systemSeconds(who) - system;
    run.serverCpu = processCpuSeconds(serverPid) - server;
    run.wrongFiles = wrongFiles(folder);
    if (run.wrongFiles == 0)
        run.wall = wall;
    return run;
}

// The tree download with the production steps throughout; the server's CPU
// is read from serverPid when it is given, and `commands` receives the count
// of control commands sent.
Run clientRun(quint16 port, qint64 serverPid, const QString& folder, qsizetype* commands = nullptr)
{
    return timedRun(RUSAGE_SELF, serverPid, folder, [&] {
        BenchSession s;
        s.SetLoginInfo("127.0.0.1", "anonymous", "bench@brontel.example");
        s.CommandPort = port;
        useClientDataPorts(s);
        s.SetServerDirectoryPathName("/tree");
        s.SetLocalDirectoryPathName(folder);
        s.StartGetDir();
        if (!s.status()->waitForEndings(1, 300000) || !s.status()->errors.isEmpty()) {
            std::fprintf(stderr, "client: %s\n", qPrintable(s.status()->errors.join(' ')));
            return false;
        }
        if (commands)
            *commands = s.status()->statuses.size();
        return true;
    });
}

Run wgetRun(quint16 port, qint64 serverPid, const QString& folder)
{
    return timedRun(RUSAGE_CHILDREN, serverPid, folder, [&] {
        QProcess wget;
        wget.setWorkingDirectory(folder);
        wget.start("wget", {"-q", "-r", "-nH", "-l", "inf", QString("ftp://127.0.0.1:%1/tree/").arg(port)});
        if (!wget.waitForFinished(300000) || wget.exitCode() != 0) {
            std::fprintf(stderr, "wget: exit %d %s\n", wget.exitCode(), wget.readAllStandardError().constData());
            return false;
        }
        return true;
    });
}

void report(const char* name, const Run& r)
{
    std::printf("  %-7s %.3f s  %.0f files/s; CPU: its own %.3f s (%.0f us a file), the server's %.3f s "
                "(busy %.0f%% of the time)\n",
                name, r.wall, kFiles / r.wall, r.ownCpu, r.ownCpu * 1e6 / kFiles, r.serverCpu,
                100.0 * r.serverCpu / r.wall);
}

// The runs of the two clients in turns (client, wget, client, ...) until each
// has `wanted` runs that count, in at most maxRounds rounds.
struct Rounds {
    std::vector<Run> client, wget;
    std::vector<double> speedRatio, cpuRatio;  // of the rounds in which both counted
    QStringList notCounted;                    // why the other runs did not count
};

Rounds interleaved(int wanted, int maxRounds, const std::function<Run()>& client, const std::function<Run()>& wget)
{
    Rounds r;
    auto note = [&r](int round, const char* name, const Run& run) {
        if (run.wall >= 0)
            return true;
        r.notCounted << (run.wrongFiles < 0 ? QString("round %1: %2 failed").arg(round).arg(name)
                                            : QString("round %1: %2 left %3 files not byte-identical")
                                                  .arg(round)
                                                  .arg(name)
                                                  .arg(run.wrongFiles));
        return false;
    };
    for (int round = 1; round <= maxRounds && (int(r.client.size()) < wanted || int(r.wget.size()) < wanted); ++round) {
        const Run c = client();
        const Run w = wget();
        const bool clientCounts = note(round, "client", c), wgetCounts = note(round, "wget", w);
        if (clientCounts && int(r.client.size()) < wanted)
            r.client.push_back(c);
        if (wgetCounts && int(r.wget.size()) < wanted)
            r.wget.push_back(w);
        if (clientCounts && wgetCounts) {
            r.speedRatio.push_back(w.wall / c.wall);
            r.cpuRatio.push_back(c.ownCpu / w.ownCpu);
        }
    }
    return r;
}

// Prints the runs that did not count; false when a client has none that did.
bool reportNotCounted(const Rounds& r)
{
    if (!r.notCounted.isEmpty())
        std::printf("  runs not counted: %s\n", qPrintable(r.notCounted.join("; ")));
    if (r.client.empty() || r.wget.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "no run of %s counted\n", r.client.empty() ? "the client" : "wget");
        return false;
    }
    return true;
}

template <typename Field>
double medianOf(const std::vector<Run>& runs, Field field)
{
    std::vector<double> values;
    for (const Run& run : runs)
        values.push_back(run.*field);
    return median(values);
}

// Median of 5 counted runs each, interleaved; false when a client had none.
bool vsftpdRows(quint16 port, const QString& work)
{
    const Rounds r = interleaved(5, 10, [&] { return clientRun(port, 0, work + "/client"); },
                                 [&] { return wgetRun(port, 0, work + "/wget"); });
    if (!reportNotCounted(r))
        return false;
    const double cw = medianOf(r.client, &Run::wall), cc = medianOf(r.client, &Run::ownCpu),
                 cs = medianOf(r.client, &Run::ownSystem);
    const double ww = medianOf(r.wget, &Run::wall), wc = medianOf(r.wget, &Run::ownCpu),
                 ws = medianOf(r.wget, &Run::ownSystem);
    std::printf("  client: %.3f s  %.0f files/s; CPU %.3f s (%.0f us a file, %.0f of them in the kernel)%s\n", cw,
                kFiles / cw, cc, cc * 1e6 / kFiles, cs * 1e6 / kFiles,
                r.client.size() < 5 ? qPrintable(QString(" (%1 runs counted)").arg(r.client.size())) : "");
    std::printf("  wget:   %.3f s  %.0f files/s; CPU %.3f s (%.0f us a file, %.0f of them in the kernel)%s\n", ww,
                kFiles / ww, wc, wc * 1e6 / kFiles, ws * 1e6 / kFiles,
                r.wget.size() < 5 ? qPrintable(QString(" (%1 runs counted)").arg(r.wget.size())) : "");
    // The goals are judged on the ratio of the medians. A shared machine's
    // speed drifts within a run, so the median of the pairs' ratios (each
    // pair run back to back) is printed beside it.
    std::printf("  files per second, client/wget: %.2f, median of the pairs %.2f (goal: at least 1.0: %s)\n",
                ww / cw, median(r.speedRatio), ww / cw >= 1.0 ? "met" : "MISSED");
    std::printf("  CPU time per file, client/wget: %.2f, median of the pairs %.2f (goal: at most 1.0: %s)\n",
                cc / wc, median(r.cpuRatio), cc <= wc ? "met" : "MISSED");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // One tree serves both servers, in vsftpd's root (readable for its anonymous user).
    VsftpdServer vsftpd({});
    // Every file starts with its own path, so that one in another's place shows.
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = QString("tree/f%1").arg(d, 2, 10, QChar('0'));
        QDir().mkpath(vsftpd.root() + '/' + dir);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const QString name = QString("%1/file%2.bin").arg(dir).arg(f, 2, 10, QChar('0'));
            QByteArray content = (name + '\n').toUtf8();
            content += QByteArray(512 + 37 * f - content.size(), char('a' + f % 26));
            QFile file(vsftpd.root() + '/' + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return 1;
            file.setPermissions(file.permissions() | QFileDevice::ReadOther);
            serverTree.insert(name, content);
        }
    }
    FtpTestServer::Options options;
    options.root = vsftpd.root();
    options.passivePorts = freePorts(100);
    FtpTestServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PumpingLog log;  // every log line pumps the event loop, as the main window's does

    qsizetype commands = 0;
    const Rounds rounds = interleaved(
        3, 6, [&] { return clientRun(server.port(), server.processId(), work.filePath("client"), &commands); },
        [&] { return wgetRun(server.port(), server.processId(), work.filePath("wget")); });
    std::printf("ftptree_bench: %d files in %d folders from pyftpdlib on loopback, best of 3 "
                "(client: %lld commands, logon to logoff)\n",
                kFiles, kFolders, static_cast<long long>(commands));
    if (!reportNotCounted(rounds))
        return 1;
    auto fastest = [](const std::vector<Run>& runs) {
        return *std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
    };
    const Run bestClient = fastest(rounds.client), bestWget = fastest(rounds.wget);
    report("client:", bestClient);
    report("wget:", bestWget);
    std::printf("  files per second, client/wget: %.2f\n", bestWget.wall / bestClient.wall);
    std::fflush(stdout);
    server.stop();

    const QString why = VsftpdServer::unavailableReason();
    if (!why.isEmpty()) {
        std::printf("ftptree_bench: no vsftpd rows: %s\n", qPrintable(why));
        return 0;
    }
    if (!vsftpd.start()) {
        std::fprintf(stderr, "vsftpd: %s\n", qPrintable(vsftpd.errorString()));
        return 1;
    }
    std::printf("ftptree_bench: %d files in %d folders from vsftpd on loopback, median of 5 interleaved runs "
                "(client: logon to logoff); %d cores, load average %s\n",
                kFiles, kFolders, coreCount(), loadAverage().constData());
    std::fflush(stdout);
    if (!vsftpdRows(vsftpd.port(), work.path()))
        return 1;
    std::printf("  load average after: %s\n", loadAverage().constData());
    return 0;
}
