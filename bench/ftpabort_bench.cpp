// Aborts transfers against the stock servers users run: vsftpd, and, given a
// folder that tools/stock_ftp_servers.sh has filled, proftpd and pure-ftpd.
// For each server, in passive and active mode, in the clear and over explicit
// TLS, downloads and uploads are aborted: unthrottled (200 MB, aborted at
// 20 MB) and at 500 KB/s (10 MB, aborted at 1 MB). Each abort runs on a
// session of its own, which then lists, gets and puts; every row prints how
// many aborts ended "Transfer Aborted", how long they took and how many
// sessions went on.
//
//   ftpabort_bench [--stock FOLDER] [--runs N] [--only TEXT]   (as root)
//
// --only runs the rows whose line holds TEXT ("pure-ftpd", "TLS", "upload").

#include "FtpBenchSupport.h"
#include "support/FreePorts.h"
#include "support/StockFtpServer.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// In bytes a second, 512,000. At this rate the slow load reaches its 1 MiB abort point after about
// 2 s of the 20 s the whole 10 MiB would take, so the abort lands well inside the transfer.
constexpr int kRate = 500 * 1024;

struct Load {
    const char* name;
    bool throttled;
    qint64 size;     // the file moved
    qint64 abortAt;  // bytes moved when the abort is called
};
// main() keys its files by the addresses of these elements, so loops over them must bind by
// reference; a copied Load would find no file.
const Load kLoads[] = {
    {"unthrottled", false, 200LL * 1000 * 1000, 20LL * 1000 * 1000},
    {"500 KB/s", true, 10LL * 1024 * 1024, 1024 * 1024},
};

// A server under test, started for one load.
struct Target {
    QString name;
    // Exactly one of vsftpd and stock is set; server() and start() take stock whenever vsftpd is
    // null and don't check it.
    std::unique_ptr<VsftpdServer> vsftpd;
    std::unique_ptr<StockFtpServer> stock;
    QString user, password;

    // The pointer is borrowed: the Target keeps ownership, and the pointer dies with it.
    FtpServerProcess* server() const
    {
        if (vsftpd)
            return vsftpd.get();
        return stock.get();
    }
    bool start() { return vsftpd ? vsftpd->start() : stock->start(); }
};

// Writes one random 1 MiB block over and over and cuts the last write to fit: 200,000,000 bytes
// are 190 whole blocks and 770,560 bytes more.
bool makeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(QRandomGenerator::global()->bounded(256));
    for (qint64 done = 0; done < size; done += block.size())
        f.write(block.constData(), std::min<qint64>(block.size(), size - done));
    // Hard links share the inode and so its permissions: setting the read bit for others here
    // covers every link that serve() makes later.
    return f.setPermissions(f.permissions() | QFileDevice::ReadOther);
}

// Hard links, so that every server serves the same bytes without a copy.
bool serve(const QString& file, const QString& root)
{
    const QString name = root + u'/' + QFileInfo(file).fileName();
    // link() fails when the new name exists, so an earlier file of that name has to go first. It
    // also fails across file systems, and the caller then gets false.
    QFile::remove(name);
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
}

// Runs one session step and returns the text of its ending. The counts are taken before start(),
// so an ending that comes while start() is still running is not missed. A new error wins over a
// success; without one, the step must have recorded a success, since last() needs a list that is
// not empty.
QString runToEnd(BenchSession& s, const std::function<void()>& start, int timeoutMs = 60000)
{
    const int before = s.status()->endings();
    const qsizetype errors = s.status()->errors.size();
    start();
    if (!s.status()->waitForEndings(before + 1, timeoutMs))
        return QStringLiteral("no ending");
    return s.status()->errors.size() > errors ? s.status()->errors.last() : s.status()->successes.last();
}

struct Outcome {
    bool aborted = false;  // ended "Transfer Aborted"
    // Stays -1 when the run stopped before the abort was called.
    double seconds = -1;   // from the abort to its ending
    bool wentOn = false;   // the session then listed, got and put
    QString note;          // what went wrong first
};

// Goes through logon, transfer, abort and the follow-up steps in turn. The first stage that fails
// puts its reason in the note and returns, leaving the later fields at their defaults, so a run
// that never moved data counts neither as aborted nor as gone on.
Outcome abortOnce(const Target& t, bool tls, bool passive, bool download, const Load& load, const QString& local,
                  int run)
{
    Outcome o;
    BenchSession s;
    s.SetLoginInfo(QStringLiteral("127.0.0.1"), t.user, t.password);
    s.CommandPort = t.server()->port();
    s.FTPS = tls;
    s.PassiveMode = passive;
    s.SetDataPortRange(clientDataPorts().first, clientDataPorts().last);
    s.SetLocalDirectoryPathName(local);
    QString r = runToEnd(s, [&] { s.Logon(); });
    if (r != QLatin1String("Connected to Brontel server.")) {
        o.note = QStringLiteral("logon: ") + r;
        return o;
    }
    // The run number keeps the uploads of one row apart, so what an aborted upload leaves on the
    // server does not meet the next run's file.
    const QString stored = QStringLiteral("up-%1.bin").arg(run);
    if (download) {
        s.AddFileName(QStringLiteral("big.bin"));
        // Called directly and not through runToEnd(), which would wait for the ending: the
        // transfer has to be still moving when the abort comes.
        s.GetSingleFile();
    } else {
        s.SetServerDirectoryPathName(QStringLiteral("/up"));
        if ((r = runToEnd(s, [&] { s.ChangeDir(); })) != QLatin1String("Directory Change Complete.")) {
            o.note = QStringLiteral("cwd: ") + r;
            return o;
        }
        // The upload's source is one more hard link to the current load's file, so a run does not
        // copy 200 MB first.
        QFile::remove(local + u'/' + stored);
        ::link(QFile::encodeName(local + QStringLiteral("/big.bin.src")).constData(),
               QFile::encodeName(local + u'/' + stored).constData());
        s.AddFileName(stored);
        s.PutSingleFile();
    }
    const int started = s.status()->endings();
    // Polls until the transfer has moved abortAt bytes or has ended by itself. The data socket is
    // fetched anew each time, and a null one counts as nothing moved yet.
    const bool moving = waitUntil([&] {
        const FTPDataSocket* d = s.GetDataSocket();
        return s.status()->endings() > started
               || (d && (download ? d->GetByteCount() : d->GetBytesSent()) >= load.abortAt);
    }, 120000);
    // The endings are checked again because a transfer can reach abortAt and end within the same
    // poll; there would be nothing left to abort.
    if (!moving || s.status()->endings() > started) {
        o.note = QStringLiteral("transfer: ") + (s.status()->errors.isEmpty() ? QStringLiteral("ended before the abort")
                                                                              : s.status()->errors.last());
        return o;
    }
    QElapsedTimer clock;
    clock.start();
    r = runToEnd(s, [&] { s.AbortTransfer(); });
    // Set whatever the ending was, even after the 60 s timeout, so row() must look at aborted
    // before it uses the time.
    o.seconds = clock.nsecsElapsed() / 1e9;
    o.aborted = r == QLatin1String("Transfer Aborted");
    if (!o.aborted) {
        // The last six server responses go into the note, to show where the abort got stuck.
        o.note = QStringLiteral("abort: ") + r + QStringLiteral(" after ")
                 + s.status()->responses.mid(s.status()->responses.size() - 6).join(QStringLiteral(" | "));
        return o;
    }
    // An aborted download must leave neither the finished name nor the hidden partial file. The
    // run still counts as aborted, but not as gone on.
    if (QFileInfo::exists(local + QStringLiteral("/big.bin")) || QFileInfo::exists(local + QStringLiteral("/.big.bin.part"))) {
        o.note = QStringLiteral("a local file was left");
        return o;
    }
    // The same session lists, gets and puts.
    s.UseNameList = true;
    const QString small = QStringLiteral("small-%1.txt").arg(run);
    QFile::remove(local + u'/' + small);
    QFile f(local + u'/' + small);
    f.open(QIODevice::WriteOnly);
    f.write("small");
    f.close();
    // An upload run is still in /up here, and small.bin is served from the root, so the session
    // has to change folder before the get.
    s.SetServerDirectoryPathName(QStringLiteral("/"));
    s.AddFileName(QStringLiteral("small.bin"));
    // A braced list is evaluated from left to right, so these calls run in the order written. The
    // put needs another folder and file name, hence the second list below.
    const QStringList steps = {
        runToEnd(s, [&] { s.GetDirList(); }),
        runToEnd(s, [&] { s.ChangeDir(); }),
        runToEnd(s, [&] { s.GetSingleFile(); }),
    };
    s.SetServerDirectoryPathName(QStringLiteral("/up"));
    s.AddFileName(small);
    const QStringList more = {runToEnd(s, [&] { s.ChangeDir(); }), runToEnd(s, [&] { s.PutSingleFile(); })};
    const QStringList wanted = {QStringLiteral("The file list has been transferred."),
                                QStringLiteral("Directory Change Complete."), QStringLiteral("File Transfer Complete."),
                                QStringLiteral("Directory Change Complete."), QStringLiteral("File Transfer Complete.")};
    const QStringList got = steps + more;
    // The five endings are compared in order with the expected ones, so a single step that ends
    // otherwise fails the whole check, and the note then shows all five.
    o.wentOn = got == wanted;
    if (!o.wentOn)
        o.note = QStringLiteral("after the abort: ") + got.join(QStringLiteral(" | "));
    // The result is already decided, so the ending is ignored, and the short timeout keeps a
    // silent server from holding up the next run.
    runToEnd(s, [&] { s.Logoff(); }, 5000);
    // In a download run this name was not uploaded, and remove() then merely returns false.
    QFile::remove(t.server()->uploadFolder() + u'/' + stored);
    QFile::remove(t.server()->uploadFolder() + u'/' + small);
    QFile::remove(local + u'/' + stored);
    return o;
}

QString g_only;

void row(const Target& t, const Load& load, bool tls, bool passive, bool download, int runs, const QString& local)
{
    // --only is matched against this whole line, for example "vsftpd 500 KB/s TLS active upload",
    // so "TLS active" selects by two columns at once.
    const QString label = QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(t.name, QLatin1String(load.name), QLatin1String(tls ? "TLS" : "plain"),
                                   QLatin1String(passive ? "passive" : "active"),
                                   QLatin1String(download ? "download" : "upload"));
    if (!g_only.isEmpty() && !label.contains(g_only))
        return;
    int aborted = 0, wentOn = 0;
    std::vector<double> times;
    QStringList notes;
    for (int run = 0; run < runs; ++run) {
        const Outcome o = abortOnce(t, tls, passive, download, load, local, run);
        aborted += o.aborted;
        wentOn += o.wentOn;
        // Only aborts that ended as wanted are timed; a timeout would otherwise show up as a 60 s
        // maximum.
        if (o.seconds >= 0 && o.aborted)
            times.push_back(o.seconds);
        // Runs that fail in the same way share one note.
        if (!o.note.isEmpty() && !notes.contains(o.note))
            notes << o.note;
    }
    // front() and back() are the minimum and maximum only once the times are sorted.
    std::sort(times.begin(), times.end());
    std::printf("  %-9s %-11s %-5s %-7s %-8s aborted %2d/%d  went on %2d/%d  took %s\n", qPrintable(t.name), load.name,
                tls ? "TLS" : "plain", passive ? "passive" : "active", download ? "download" : "upload", aborted, runs,
                wentOn, runs,
                times.empty() ? "-"
                              : qPrintable(QStringLiteral("%1 / %2 / %3 s (min / median / max)")
                                               .arg(times.front(), 0, 'f', 3)
                                               .arg(median(times), 0, 'f', 3)
                                               .arg(times.back(), 0, 'f', 3)));
    // Server responses may hold line breaks; simplified() folds them so that each note stays on
    // one line.
    for (const QString& note : notes)
        std::printf("      %s\n", qPrintable(note.left(300).simplified()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString stock;
    int runs = 5;
    const QStringList args = app.arguments();
    // Options are read in pairs: an unknown name is skipped together with its value, and a last
    // argument without a value is ignored. A --runs value that is not a number becomes 0 and is
    // raised to 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--stock"))
            stock = args[i + 1];
        else if (args[i] == QLatin1String("--only"))
            g_only = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    const QString why = VsftpdServer::unavailableReason();
    // Without vsftpd the bench prints the reason and exits with 0, so a caller sees a skip and not
    // a failure.
    if (!why.isEmpty()) {
        std::printf("ftpabort_bench: %s\n", qPrintable(why));
        return 0;
    }
    TestCertificates certificates;
    if (!certificates.make()) {
        std::fprintf(stderr, "certificates: %s\n", qPrintable(certificates.errorString()));
        return 1;
    }
    TestCaTrust ca(certificates);
    ca.trust();
    PumpingLog log;  // every log line pumps the event loop, as the main window's does
    QTemporaryDir work;
    const QString local = work.filePath(QStringLiteral("local"));
    QDir().mkpath(local);
    QHash<const Load*, QString> files;
    for (const Load& load : kLoads) {
        // Each load gets a folder of its own because both files must be called big.bin, the name
        // the downloads ask for.
        const QString file = work.filePath(QStringLiteral("%1/big.bin").arg(load.throttled ? "slow" : "fast"));
        QDir().mkpath(QFileInfo(file).path());
        if (!makeFile(file, load.size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        files.insert(&load, file);
    }
    makeFile(work.filePath(QStringLiteral("small.bin")), 10000);

    std::printf("ftpabort_bench: %d aborts a row, each on a session of its own that then lists, gets and puts; "
                "%d cores, load average %s\n",
                runs, coreCount(), loadAverage().constData());
    for (const Load& load : kLoads) {
        // Points the upload source at this load's file. Its name differs from big.bin, which
        // abortOnce() takes as a leftover of a download.
        QFile::remove(local + QStringLiteral("/big.bin.src"));
        ::link(QFile::encodeName(files.value(&load)).constData(), QFile::encodeName(local + QStringLiteral("/big.bin.src")).constData());
        // The rate limit is fixed when a server is constructed, so each load builds its servers
        // anew.
        std::vector<Target> targets;
        {
            VsftpdServer::Options o;
            o.certFile = certificates.certFile();
            o.keyFile = certificates.keyFile();
            o.maxRateBytesPerSecond = load.throttled ? kRate : 0;
            targets.push_back({QStringLiteral("vsftpd"), std::make_unique<VsftpdServer>(o), nullptr,
                               QStringLiteral("anonymous"), QStringLiteral("bench@brontel.example")});
        }
        for (const StockFtpServer::Kind kind : {StockFtpServer::Kind::ProFtpd, StockFtpServer::Kind::PureFtpd}) {
            if (stock.isEmpty())
                continue;
            // A stock server that can't run is reported and left out; the others still get their
            // rows.
            const QString reason = StockFtpServer::unavailableReason(kind, stock);
            if (!reason.isEmpty()) {
                std::printf("  %s\n", qPrintable(reason));
                continue;
            }
            StockFtpServer::Options o;
            o.certFile = certificates.certFile();
            o.keyFile = certificates.keyFile();
            o.maxRateBytesPerSecond = load.throttled ? kRate : 0;
            auto server = std::make_unique<StockFtpServer>(kind, stock, o);
            // Read before the push_back below, which moves the server away and leaves this pointer
            // null.
            const QString user = server->userName(), password = server->password();
            targets.push_back({StockFtpServer::name(kind), nullptr, std::move(server), user, password});
        }
        // Servers run one after another, each stopped after its eight rows, so that an idle one
        // does not share the machine with the one being timed.
        for (Target& t : targets) {
            if (!serve(files.value(&load), t.server()->root())
                || !serve(work.filePath(QStringLiteral("small.bin")), t.server()->root())) {
                std::fprintf(stderr, "%s: cannot serve the files\n", qPrintable(t.name));
                return 1;
            }
            if (!t.start()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(t.name), qPrintable(t.server()->errorString()));
                return 1;
            }
            for (const bool tls : {false, true})
                for (const bool passive : {true, false})
                    for (const bool download : {true, false})
                        row(t, load, tls, passive, download, runs, local);
            t.server()->stop();
        }
    }
    // Printed to set beside the figure in the heading: a large difference means the machine's load
    // changed during the rows.
    std::printf("  load average after: %s\n", loadAverage().constData());
    return 0;
}
