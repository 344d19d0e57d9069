// The firmware loader's own cost per 16-byte chunk for a full image, against the
// simulated device answering at once, in normal and in trace mode.
//
//   loader_bench [runs]

#include "support/HexImage.h"

#include "core/EventPump.h"
#include "core/Globals.h"
#include "device/BootloaderEngine.h"
#include "device/FirmwareImage.h"
#include "device/FirmwareLoader.h"
#include "device/LoadHost.h"
#include "device/ZarnoHid.h"
#include "tools/hidsim/HidSim.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The windows as the load sees them, at the cost of a window that stores each
// progress line in constant time and pumps the event loop once per line.
class BenchHost final : public LoadHost {
public:
    explicit BenchHost(BootloaderEngine& engine) : engine_(engine) { engine_.setProgressSink(this); }

    bool checkZarnoRevisions() override
    {
        engine_.OpenHid();
        return Globals::m_FirmwareStatus == QLatin1String("Main") && engine_.ZarnoSync() && engine_.ZarnoAppVersion();
    }
    void checklocalfiles() override {}
    bool hasRequiredFiles() override { return true; }
    QString availableRevisionText() const override { return QStringLiteral("01.04"); }
    void setInstalledRevisionText(const QString&) override {}
    void enableSendButton() override {}
    QString shortVersion() const override { return QStringLiteral("bench"); }
    void progressLog(const QString& text) override
    {
        lines.push_back(text);
        DoEvents(-1);
    }
    void showProgressWindow() override {}
    void setProgressMaximum(int) override {}
    void setProgressValue(int value) override { progress = value; }
    void setProgressCloseEnabled(bool) override {}
    void closeProgressWindow() override {}
    void repaintNow() override {}
    bool askYesNo(const QString&, const QString&, const QString&) override { return false; }
    void quitApplication() override {}
    bool endBusy() override { return true; }

    std::vector<QString> lines;
    int progress = 0;

private:
    BootloaderEngine& engine_;
};

struct Run {
    double usPerChunk = 0;
    size_t lines = 0;
    bool ok = false;
};

Run runOnce(bool trace)
{
    ZarnoHid::Close();
    hidsim::Device& sim = hidsim::device();
    sim.reset();
    sim.setFirmwareRevision(103);
    sim.setRevisionAfterLoad(104);
    sim.setRestartGapMs(0);

    Globals::m_TraceMode = Globals::m_Verbose = trace;
    BootloaderEngine engine;
    BenchHost host(engine);
    FirmwareLoader loader(engine, host);
    engine.OpenHid();
    Globals::m_ProgressWinOpen = true;
    Run run;
    run.ok = loader.ZarnoLoader();
    Globals::m_ProgressWinOpen = false;
    run.lines = host.lines.size();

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
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QByteArray bytes = HexImage::pattern(FirmwareImage::RegionSize, 1);
    QFile file(dir.filePath("zarno0104.hex"));
    if (!file.open(QIODevice::WriteOnly) || file.write(HexImage::fullImage(bytes).text()) < 0)
        return 1;
    file.close();
    Globals::m_FolderPath = dir.path() + '/';
    RevisionedFilename::m_mstrPath = QStringLiteral("zarno0104.hex");

    std::printf("Full image: %d chunks of 16 bytes, simulated device answering at once, %d runs per mode\n",
                FirmwareImage::RegionChunks, runs);
    for (const bool trace : {false, true}) {
        std::vector<double> us;
        size_t lines = 0;
        bool ok = true;
        for (int i = 0; i < runs; ++i) {
            const Run r = runOnce(trace);
            us.push_back(r.usPerChunk);
            lines = r.lines;
            ok = ok && r.ok && hidsim::device().flash() == std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
        std::sort(us.begin(), us.end());
        std::printf("%-6s mode: %7.1f us/chunk best, %7.1f median (target %s), %zu progress-log lines%s\n",
                    trace ? "trace" : "normal", us.front(), us[us.size() / 2], trace ? "<= 100" : "<= 50", lines,
                    ok ? "" : "  LOAD FAILED");
    }
    ZarnoHid::Close();
    return 0;
}
