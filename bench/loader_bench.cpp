// The firmware load as the program runs it: the real main window with its activity log,
// the real progress window and the simulated device answering at once. Prints the cost
// per 16-byte chunk in normal and in trace mode, the memory a trace-mode load keeps per
// progress-log line, and the cost of a main-window log line until the log has painted it.
//
//   loader_bench [runs]
//
// Runs on the platform QT_QPA_PLATFORM names (offscreen when unset); loader_bench.sh
// runs it offscreen and under a private Xvfb.

#include "support/HexImage.h"
#include "support/PeakMemory.h"

#include "app/App.h"
#include "app/Window1.h"
#include "core/Globals.h"
#include "device/FirmwareImage.h"
#include "device/ZarnoHid.h"
#include "help/QuivraEngine.h"
#include "help/QuivraGlobals.h"
#include "tools/hidsim/HidSim.h"
#include "windows/MessageWindow.h"
#include "windows/MyYesWindow.h"
#include "windows/ProgressWin.h"
#include "windows/WidgetDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Answers the question at the end of a successful load with No, and closes the
// new-firmware notice should it come up, as a user would.
class Answerer final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* q = qobject_cast<MyYesWindow*>(watched)) {
            QPointer<MyYesWindow> window(q);
            QTimer::singleShot(0, q, [window] {
                if (window)
                    window->CancelButton()->click();
            });
        } else if (auto* m = qobject_cast<MessageWindow*>(watched)) {
            QPointer<MessageWindow> window(m);
            QTimer::singleShot(0, m, [window] {
                if (window)
                    window->close();
            });
        }
        return false;
    }
};

// Notes which line of the main window's log each of its paints showed: a paint shows every
// line in the log at that moment, the end of the log being in view.
class LogPaintWatch final : public QObject {
public:
    explicit LogPaintWatch(QPlainTextEdit* log) : log_(log) { log_->viewport()->installEventFilter(this); }
    ~LogPaintWatch() override { log_->viewport()->removeEventFilter(this); }

    int paints() const { return paints_; }

    // Handles events until a paint has shown the last line now in the log.
    bool waitForLastLine(int timeoutMs)
    {
        target_ = log_->document()->blockCount();
        if (paintedBlocks_ == target_)
            return true;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        loop_ = nullptr;
        return paintedBlocks_ == target_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints_;
            paintedBlocks_ = log_->document()->blockCount();
            if (loop_ && paintedBlocks_ == target_)
                loop_->quit();
        }
        return false;
    }

private:
    QPlainTextEdit* log_;
    QEventLoop* loop_ = nullptr;
    int paints_ = 0;
    int paintedBlocks_ = -1;
    int target_ = -1;
};

struct Run {
    double usPerChunk = 0;
    qint64 progressLines = 0;
    qint64 rssGrowth = 0;
    bool ok = false;
};

// Lines in the open progress window's log: every line ends with a line end, which starts
// a block, so the last block is empty.
qint64 progressLogLines() { return qint64(ProgressWin::instance()->ActivityLog()->blockCount()) - 1; }

Run runOnce(Window1* w, bool trace, const std::vector<uint8_t>& expectedFlash)
{
    ZarnoHid::Close();
    hidsim::Device& sim = hidsim::device();
    sim.reset();
    sim.setFirmwareRevision(103);
    sim.setRevisionAfterLoad(104);
    sim.setRestartGapMs(0);
    Globals::m_TraceMode = Globals::m_Verbose = trace;

    Run run;
    const qint64 before = PeakMemory::residentBytes();
    w->SendAllTimer_Action();
    run.rssGrowth = PeakMemory::residentBytes() - before;
    run.ok = w->MCUinstalledText()->text() == QLatin1String("01.04") && sim.flash() == expectedFlash
        && sim.violations().empty();

    if (trace) {
        // A trace-mode load leaves the window open with its log; the user closes it.
        run.progressLines = progressLogLines();
        ProgressWin::instance()->CloseIt()->click();
    }

    // From the first program packet written to the end-of-image packet written.
    std::optional<hidsim::Clock::time_point> first, last;
    for (const hidsim::Event& e : sim.events()) {
        if (e.kind != hidsim::Event::Write)
            continue;
        const hidsim::Packet p = e.packet();
        if (p.cmd == '!' && p.addr != hidsim::EndOfImage && !first)
            first = e.time;
        if (p.cmd == '!' && p.addr == hidsim::EndOfImage)
            last = e.time;
    }
    if (first && last)
        run.usPerChunk = std::chrono::duration<double, std::micro>(*last - *first).count() / FirmwareImage::RegionChunks;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scratch home: the preference file and the default folder go there.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString config = scratch.filePath(QStringLiteral("config"));
    const QString firmware = scratch.filePath(QStringLiteral("firmware"));
    const QString help = scratch.filePath(QStringLiteral("Help"));
    for (const QString& d : {home, config, firmware, help})
        QDir().mkpath(d);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));

    App app(argc, argv);
    WidgetDesktop desktop;
    Desktop::install(&desktop);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QFile::copy(QStringLiteral(ZARNO_SOURCE_DIR "/resources/Help/License.rtf"), help + "/License.rtf");
    Globals::appHelpFolder = help;
    QuivraGlobals::Quivra = new QuivraEngine;

    const QByteArray bytes = HexImage::pattern(FirmwareImage::RegionSize, 1);
    const std::vector<uint8_t> expectedFlash(bytes.begin(), bytes.end());
    QFile image(firmware + "/zarno0104.hex");
    QFile prefs(config + "/.ZarnoUtilPrefs");
    if (!image.open(QIODevice::WriteOnly) || image.write(HexImage::fullImage(bytes).text()) < 0
        || !prefs.open(QIODevice::WriteOnly) || prefs.write("First\n1\nFolderPath\n" + QFile::encodeName(firmware) + "/\n") < 0)
        return 1;
    image.close();
    prefs.close();

    hidsim::device().reset();
    hidsim::device().setFirmwareRevision(103);
    Answerer answerer;
    app.installEventFilter(&answerer);

    // Start-up as the program does it; its open handler runs in the event loop.
    Window1* w = Window1::instance();
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!w->mStartup)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (w->mStartup || RevisionedFilename::m_mstrPath != QLatin1String("zarno0104.hex")) {
        std::fprintf(stderr, "the main window did not start with the firmware file\n");
        return 1;
    }

    std::printf("Full image: %d chunks of 16 bytes, real main window and progress window (%s), "
                "simulated device answering at once, %d runs per mode\n",
                FirmwareImage::RegionChunks, qPrintable(QGuiApplication::platformName()), runs);
    bool allOk = true;
    for (const bool trace : {false, true}) {
        std::vector<double> us;
        std::optional<Run> firstRun;
        bool ok = true;
        for (int i = 0; i < runs; ++i) {
            const Run r = runOnce(w, trace, expectedFlash);
            if (!firstRun)
                firstRun = r;
            us.push_back(r.usPerChunk);
            ok = ok && r.ok;
        }
        allOk = allOk && ok;
        std::sort(us.begin(), us.end());
        std::printf("%-6s mode: %7.1f us/chunk best, %7.1f median (goal %s)%s\n", trace ? "trace" : "normal", us.front(),
                    us[us.size() / 2], trace ? "<= 100" : "<= 50", ok ? "" : "  LOAD FAILED");
        if (trace) {
            // Measured over the first trace-mode load, in a fresh progress window. The normal-mode
            // loads before it have already grown the simulator's record of every hidapi call (about
            // 130 bytes a line, not the program's) and set up the toolkit's first-use caches.
            const double perLine = firstRun->progressLines > 0
                ? double(firstRun->rssGrowth) / double(firstRun->progressLines)
                : 0.0;
            std::printf("trace  mode: RSS growth %.1f MB over %lld progress-log lines: %.0f bytes/line (goal <= 300)\n",
                        double(firstRun->rssGrowth) / 1e6, static_cast<long long>(firstRun->progressLines), perLine);
        }
    }

    // The main window's log on its own: the load writes only a few lines there, a download
    // in trace mode one per line of curl's output. Timed until the log has painted its last
    // line, which may wait for the end of a frame.
    {
        constexpr int Lines = 2000;
        LogPaintWatch watch(w->StatusField());
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Lines; ++i)
            Globals::SetStatusText(QStringLiteral("write '!' 3 1D008000 00112233445566778899AABBCCDDEEFF %1").arg(i), false);
        const bool painted = watch.waitForLastLine(10000);
        std::printf("main-window log: %.1f us per line until its last line was painted (goal <= 100), %d lines, "
                    "%d repaints of the log%s\n",
                    double(clock.nsecsElapsed()) / 1e3 / Lines, Lines, watch.paints(),
                    painted ? "" : "  LAST LINE NOT PAINTED");
        allOk = allOk && painted;
    }
    std::fflush(stdout);

    app.removeEventFilter(&answerer);
    delete w;
    ZarnoHid::Close();
    Desktop::install(nullptr);
    return allOk ? 0 : 2;
}
