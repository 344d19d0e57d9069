// The firmware download in the real main window (its own activity log, offscreen):
// from the start of DoDownload to the image in place in the firmware folder, for
// a 12 MB image on a loopback FTP server, beside the same curl argument lists run
// alone one after another. Prints both times and their ratio (goal: at most 1.2).
// Then the assembly of curl's output from small reads (goal: 5 MB in under 0.5 s).
//
//   download_bench [runs]

#include "support/FtpTestServer.h"
#include "support/TestSupport.h"

#include "app/App.h"
#include "app/CurlDownload.h"
#include "app/Window1.h"
#include "core/Globals.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "tools/hidsim/HidSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString ImageName = QStringLiteral("zarno1200.hex");

// Passes every log line on to the window and notes when the image's arrival line
// comes, which is written as soon as the file is in place.
class ArrivalWatch final : public Globals::StatusSink {
public:
    explicit ArrivalWatch(Globals::StatusSink* window) : window_(window) {}
    void statusText(const QString& message, bool verboseOnly) override
    {
        if (message == QStringLiteral("Copied \"") + ImageName + QStringLiteral("\" from Brontel"))
            arrivedNs = timer.nsecsElapsed();
        if (window_)
            window_->statusText(message, verboseOnly);
    }
    QElapsedTimer timer;
    qint64 arrivedNs = -1;

private:
    Globals::StatusSink* window_;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Starts the program as far as its main window, with scratch preferences and help.
Window1* startMainWindow(const QTemporaryDir& scratch)
{
    const QString help = scratch.filePath("Help");
    QDir().mkpath(help);
    QFile::copy(QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help/License.rtf"), help + "/License.rtf");
    Globals::appHelpFolder = help;
    QuivraGlobals::Quivra = new QuivraEngine;
    writeFile(scratch.filePath("config/.ZarnoUtilPrefs"), "First\n1\n");
    hidsim::device().setPresent(false);

    Window1* w = Window1::instance();
    QElapsedTimer t;
    t.start();
    while (w->mStartup && t.elapsed() < 20000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return w->mStartup ? nullptr : w;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("HOME", QFile::encodeName(scratch.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    QDir().mkpath(scratch.filePath("home"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    QByteArray image(12 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(12);
    gen.fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);

    FtpTestServer server;
    server.addFile("Zarno/firmware/" + ImageName, image);
    if (!server.start()) {
        std::printf("FTP server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    Window1* w = startMainWindow(scratch);
    if (!w) {
        std::printf("The main window did not finish its start-up\n");
        return 1;
    }
    const QString folder = scratch.filePath("fw") + u'/';
    QDir().mkpath(folder);
    writeFile(folder + "zarno0104.hex", "older local image");
    Globals::m_FolderPath = folder;
    w->download().setServerAddress(server.url());

    const QString anchorFolder = scratch.filePath("anchor") + u'/';
    QDir().mkpath(anchorFolder);
    const QStringList listingArgs = w->download().listingArguments();
    const QStringList fileArgs = w->download().fileArguments(anchorFolder + ImageName, ImageName);

    // One mode: the program's download and curl alone, interleaved.
    const auto measure = [&](bool trace, std::vector<double>& program, std::vector<double>& anchor) {
        Globals::m_TraceMode = Globals::m_Verbose = trace;
        for (int i = 0; i < runs; ++i) {
            // As the copy button does: the rescan comes before the timed download.
            QFile::remove(folder + ImageName);
            w->Checklocalfiles();
            ArrivalWatch watch(Globals::statusSink());
            Globals::setStatusSink(&watch);
            watch.timer.start();
            w->DoDownload();
            Globals::setStatusSink(w);
            QFile arrived(folder + ImageName);
            if (watch.arrivedNs <= 0 || !arrived.open(QIODevice::ReadOnly) || arrived.readAll() != image) {
                std::printf("The program's download failed; its log:\n%s\n", qPrintable(w->StatusField()->toPlainText()));
                return false;
            }
            program.push_back(watch.arrivedNs / 1e6);

            // The same two curl runs, alone, one after the other.
            QFile::remove(anchorFolder + ImageName);
            QElapsedTimer t;
            t.start();
            for (const QStringList& args : {listingArgs, fileArgs}) {
                QProcess curl;
                curl.setStandardOutputFile(QProcess::nullDevice());
                curl.setStandardErrorFile(QProcess::nullDevice());
                curl.start(QStringLiteral("curl"), args);
                if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
                    std::printf("curl alone failed\n");
                    return false;
                }
            }
            anchor.push_back(t.nsecsElapsed() / 1e6);
        }
        return true;
    };
    const auto report = [](const char* mode, const std::vector<double>& program, const std::vector<double>& anchor) {
        const double bestProgram = *std::min_element(program.begin(), program.end());
        const double bestAnchor = *std::min_element(anchor.begin(), anchor.end());
        std::printf("%s\n", mode);
        std::printf("  program (DoDownload to file in place)  median %8.1f ms  best %8.1f ms\n", median(program),
                    bestProgram);
        std::printf("  curl alone (listing, then the image)   median %8.1f ms  best %8.1f ms\n", median(anchor),
                    bestAnchor);
        std::printf("  ratio program / curl                   median %8.2f     best %8.2f  (goal <= 1.2)\n",
                    median(program) / median(anchor), bestProgram / bestAnchor);
    };

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0) : "?";
    std::printf("12 MB image over loopback FTP, %d runs per mode, %d cores, load average %s\n", runs,
                QThread::idealThreadCount(), load.constData());
    for (const bool trace : {false, true}) {
        std::vector<double> program, anchor;
        if (!measure(trace, program, anchor))
            return 1;
        report(trace ? "Trace mode (curl's own lines in the log)" : "Normal mode", program, anchor);
    }
    Globals::m_TraceMode = Globals::m_Verbose = false;

    // curl's output assembled from small reads: one 5 MB line without a line feed.
    {
        CurlDownload& download = w->download();
        download.bGettingDIR = false;
        const QByteArray line(5 * 1000 * 1000, 'x');
        QElapsedTimer t;
        t.start();
        for (qsizetype at = 0; at < line.size(); at += 79)
            download.MyShell_DataAvailable(line.mid(at, 79));
        const double ms = t.nsecsElapsed() / 1e6;
        const bool held = Globals::m_Data.size() == line.size();
        download.MyShell_DataAvailable("\n");
        std::printf("curl output: 5 MB without a line feed in 79-byte reads  %8.1f ms  (goal < 500 ms)%s\n", ms,
                    held ? "" : "  FAILED");
    }

    server.stop();
    delete w;
    return 0;
}
