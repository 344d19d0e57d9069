// The bootloader command engine and its commands against the simulated device:
// reply cases with their time-out windows, the commands' lines and state, and
// where each line goes.

#include "support/DeviceLink.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "BuildConfig.h"
#include "device/BootloaderEngine.h"
#include "device/ProgressSink.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hidsim::Command;
using hidsim::Natural;
using hidsim::Reply;

class ProgressRecorder final : public ProgressSink {
public:
    void progressLog(const QString& text) override { lines << text; }
    void paintHeld() override {} // every line is recorded at once: nothing is held
    QStringList lines;
};

class BootloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDeviceLink();
        engine.setProgressSink(&progress);
    }
    void TearDown() override { resetDeviceLink(); }

    void openWithTrace(bool trace, bool progressOpen)
    {
        Globals::m_TraceMode = Globals::m_Verbose = trace;
        Globals::m_ProgressWinOpen = progressOpen;
        engine.OpenHid();
        log.lines.clear();
    }

    // Runs fn and returns how long it took, in milliseconds.
    static qint64 timed(const std::function<void()>& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }

    hidsim::Device& sim = hidsim::device();
    LogRecorder log;
    ProgressRecorder progress;
    BootloaderEngine engine;
};

QString quoted(const char* name, QChar status)
{
    return QString::fromLatin1(name) + QStringLiteral(" unexpected response status \"") + status + QLatin1Char('"');
}

const QString TimedOut = QStringLiteral("ZarnoWriteReadResponse ZarnoHid Read Timed Out");
const QString WriteFailed = QStringLiteral("ZarnoWriteReadResponse ZarnoHid Write failed");
const QString EraseWait = QStringLiteral("Waiting up to 8 seconds for flash erase");

// Each reply case with the window its command must end in. Lower bounds are
// strict; upper bounds leave room for a slow machine (the last read of a time-out
// ends up to 100 ms after it, and a busy machine wakes the program late).
TEST_F(BootloaderTest, ReplyCasesEndWithinTheirTimeOutWindows)
{
    struct Row {
        const char* name;
        Command command;
        Reply reply;
        int eraseDelayMs;
        bool ok;
        qint64 minMs;
        qint64 maxMs;
        QStringList progress; // trace mode, progress window open
    };
    const QString syncFailed = quoted("COMMAND_SYNC", QLatin1Char('X'));
    const Row rows[] = {
        {"ack at once", Command::Sync, Reply::ack(), 0, true, 0, 1000,
         {"write 'U'", "read status 'A' # ms"}},
        {"ack after 300 ms", Command::Sync, Reply::ack(300), 0, true, 300, 1300,
         {"write 'U'", "read status 'A' # ms"}},
        {"status-0 reports first are passed over", Command::Sync, Reply::zerosThenAck(3), 0, true, 0, 1000,
         {"write 'U'", "read status 'A' # ms"}},
        {"wrong status, then ack", Command::Sync, Reply{{{'X', 0}, {Natural, 200}}}, 0, true, 200, 1200,
         {"write 'U'", "read status 'X' # ms", "read status 'A' # ms"}},
        {"wrong status only", Command::Sync, Reply::withStatus('X'), 0, false, 1000, 2000,
         {"write 'U'", "read status 'X' # ms", TimedOut, syncFailed}},
        {"no reply", Command::Sync, Reply::silent(), 0, false, 1000, 2000,
         {"write 'U'", TimedOut, quoted("COMMAND_SYNC", QChar(0))}},
        {"erase acknowledged after its delay", Command::Erase, Reply::ack(), 1500, true, 1500, 3000,
         {EraseWait, "write 'E'", "read status 'A' # ms"}},
        {"erase without reply waits eight seconds", Command::Erase, Reply::silent(), 0, false, 8000, 9500,
         {EraseWait, "write 'E'", TimedOut, quoted("COMMAND_ERASE_FLASH", QChar(0))}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        resetDeviceLink();
        engine = BootloaderEngine(&progress);
        progress.lines.clear();
        sim.setReply(row.command, row.reply);
        sim.setEraseDelayMs(row.eraseDelayMs);
        openWithTrace(true, true);

        bool ok = false;
        const qint64 ms = timed([&] { ok = row.command == Command::Erase ? engine.ZarnoEraseFlash() : engine.ZarnoSync(); });
        EXPECT_EQ(ok, row.ok);
        EXPECT_GE(ms, row.minMs);
        EXPECT_LE(ms, row.maxMs);
        EXPECT_EQ(withoutTimes(progress.lines), row.progress);
        // The command is written once and never repeated.
        EXPECT_EQ(sim.commandCount(row.command), 1);
    }
}

// The clock is read only before each read, so a reply that arrives after the time-out,
// during the last read begun before it, is still taken. The device sends a wrong status at
// 940 ms, so that a read begins then and is still waiting at 1000 ms, and the
// acknowledgement at 1030 ms. Whether that read begins in time is up to the machine: one
// that wakes the program more than 60 ms late rightly times out instead. That try proves
// nothing, so it is made again, until a try had its read begun in time.
TEST_F(BootloaderTest, AReplyDuringTheLastReadBegunBeforeTheTimeOutIsTaken)
{
    bool proven = false;
    for (int attempt = 0; attempt < 8 && !proven; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        resetDeviceLink();
        engine = BootloaderEngine(&progress);
        progress.lines.clear();
        sim.setReply(Command::Sync, Reply{{{'X', 940}, {Natural, 1030}}});
        openWithTrace(true, true);

        bool ok = false;
        const qint64 ms = timed([&] { ok = engine.ZarnoSync(); });
        EXPECT_EQ(sim.commandCount(Command::Sync), 1);

        // Was a read begun after the one that returned the wrong status?
        const std::vector<hidsim::Event> reads = sim.events(hidsim::Event::Read);
        auto wrong = std::find_if(reads.begin(), reads.end(),
                                  [](const hidsim::Event& e) { return e.result > 0 && e.packet().status == 'X'; });
        ASSERT_NE(wrong, reads.end()) << "the wrong status was read";
        if (wrong + 1 == reads.end()) {
            // The program came back after the time-out: it must have given up.
            EXPECT_FALSE(ok);
            EXPECT_EQ(withoutTimes(progress.lines),
                      (QStringList{"write 'U'", "read status 'X' # ms", TimedOut, quoted("COMMAND_SYNC", QLatin1Char('X'))}));
            continue;
        }
        proven = true;
        EXPECT_TRUE(ok) << "the acknowledgement of the last read was dropped";
        EXPECT_GE(ms, 1030);
        EXPECT_LE(ms, 2000);
        EXPECT_EQ(withoutTimes(progress.lines), (QStringList{"write 'U'", "read status 'X' # ms", "read status 'A' # ms"}));
    }
    EXPECT_TRUE(proven) << "no try began its last read before the time-out";
}

TEST_F(BootloaderTest, TraceTimesAreMillisecondsSinceTheWrite)
{
    sim.setReply(Command::Sync, Reply::ack(250));
    openWithTrace(true, true);
    ASSERT_TRUE(engine.ZarnoSync());
    ASSERT_EQ(progress.lines.size(), 2);
    const QString line = progress.lines[1];
    ASSERT_TRUE(line.startsWith("read status 'A' ") && line.endsWith(" ms")) << line.toStdString();
    const int ms = line.section(' ', 3, 3).toInt();

    // The clock starts once the write has returned, a little after the device took the
    // command (more on a busy machine), and before the first read began. A read that timed
    // out began 100 ms before it returned; so the acknowledgement came at least this long
    // after the clock started (about 250 ms), while a time since the read began would be
    // under 100 ms.
    const std::vector<hidsim::Event> reads = sim.events(hidsim::Event::Read);
    ASSERT_FALSE(reads.empty());
    const hidsim::Event& first = reads.front();
    const auto firstBegan = first.time - std::chrono::milliseconds(first.result == 0 ? first.timeoutMs : 0);
    const auto least = std::chrono::duration_cast<std::chrono::milliseconds>(reads.back().time - firstBegan).count();
    EXPECT_GE(ms, least);
    EXPECT_LT(ms, 1000);
}

// Where the lines go, shown with a send that fails (no device: the write trace
// comes before the send, the failure lines after it) and with a device that
// answers a wrong status before the acknowledgement (read traces only).
TEST_F(BootloaderTest, LinesGoWhereTraceModeAndTheProgressWindowSay)
{
    struct Row {
        const char* name;
        bool present;
        bool trace;
        bool progressOpen;
        QStringList mainLog;
        QStringList progressLog;
    };
    const QString failed = quoted("COMMAND_SYNC", QChar(0));
    const QStringList answered{"write 'U'", "read status 'X' # ms", "read status 'A' # ms"};
    const Row rows[] = {
        {"no device, neither", false, false, false, {}, {}},
        {"no device, progress window only", false, false, true, {}, {WriteFailed, failed}},
        {"no device, trace mode only", false, true, false, {WriteFailed, failed}, {}},
        {"no device, both", false, true, true, {WriteFailed, failed}, {"write 'U'", WriteFailed, failed}},
        {"answered, neither", true, false, false, {}, {}},
        {"answered, progress window only", true, false, true, {}, {}},
        {"answered, trace mode only", true, true, false, {}, {}},
        {"answered, both", true, true, true, {}, answered},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.setPresent(row.present);
        sim.setReply(Command::Sync, Reply{{{'X', 0}, {Natural, 0}}});
        openWithTrace(row.trace, row.progressOpen);
        progress.lines.clear();
        log.lines.clear();
        EXPECT_EQ(engine.ZarnoSync(), row.present);
        EXPECT_EQ(log.lines, row.mainLog);
        EXPECT_EQ(withoutTimes(progress.lines), row.progressLog);
    }
}

TEST_F(BootloaderTest, OpenHidSetsTheFirmwareStatus)
{
    sim.setPresent(false);
    engine.OpenHid();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(log.lines, QStringList{"Unable to open Zarno device. See Zarno Utility Help, Getting Started."});

    sim.setPresent(true);
    log.lines.clear();
    engine.OpenHid();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(ZarnoHid::IsOpen());
}

TEST_F(BootloaderTest, BootloaderRevisionIsLoggedAndMarksTheDeviceMain)
{
    sim.setBootloaderRevision("B2.07");
    openWithTrace(false, true);
    Globals::m_FirmwareStatus = "Unknown";
    ASSERT_TRUE(engine.ZarnoBootVersion());
    EXPECT_EQ(log.lines, QStringList{"Zarno Bootloader revision B2.07"});
    EXPECT_EQ(progress.lines, QStringList{"Zarno Bootloader revision B2.07"});
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

TEST_F(BootloaderTest, FirmwareRevisionTexts)
{
    const struct {
        quint8 byte;
        const char* text;
    } rows[] = {{0, "00.00"}, {5, "00.05"}, {99, "00.99"}, {100, "01.00"}, {150, "01.50"}, {255, "02.55"}};
    openWithTrace(false, false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        sim.setFirmwareRevision(row.byte);
        log.lines.clear();
        Globals::m_FirmwareStatus = "Unknown";
        ASSERT_TRUE(engine.ZarnoAppVersion());
        EXPECT_EQ(Globals::m_strMcuRevision, row.text);
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("Zarno firmware revision ") + row.text});
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    }
}

TEST_F(BootloaderTest, FailedFirmwareRevisionReadsNotAvailable)
{
    Globals::m_strMcuRevision = "01.03";
    Globals::m_TraceMode = Globals::m_Verbose = true;
    // No device: every command fails at the send. Only the firmware revision
    // command changes the revision text.
    for (auto fn : {&BootloaderEngine::ZarnoSync, &BootloaderEngine::ZarnoBootVersion, &BootloaderEngine::ZarnoUnlock,
                    &BootloaderEngine::ZarnoEraseFlash})
        EXPECT_FALSE((engine.*fn)());
    EXPECT_EQ(Globals::m_strMcuRevision, "01.03");
    log.lines.clear();
    EXPECT_FALSE(engine.ZarnoAppVersion());
    EXPECT_EQ(Globals::m_strMcuRevision, "N/A");
    EXPECT_EQ(log.lines, (QStringList{WriteFailed, quoted("COMMAND_GET_APP_VER", QChar(0))}));
}

TEST_F(BootloaderTest, UnlockComparesTheDeviceTagExactly)
{
    const QString buildTag = QString::fromLatin1(BuildConfig::DeviceTag);
    const struct {
        const char* name;
        QString tag;
        bool ok;
    } rows[] = {
        {"the build's tag", buildTag, true},
        {"letter case differs", buildTag.toLower(), false},
        {"last byte differs", buildTag.left(3) + QLatin1Char('?'), false},
    };
    openWithTrace(true, true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim.setTag(row.tag.toStdString());
        log.lines.clear();
        progress.lines.clear();
        EXPECT_EQ(engine.ZarnoUnlock(), row.ok);
        const QStringList failure{"No ACK from Zarno COMMAND_ID_UNLOCK"};
        EXPECT_EQ(log.lines, row.ok ? QStringList{} : failure);
        EXPECT_EQ(withoutTimes(progress.lines),
                  (QStringList{"write '='", "read status 'A' # ms"} + (row.ok ? QStringList{} : failure)));
    }
}

TEST_F(BootloaderTest, EraseAnnouncesItsWaitBeforeSending)
{
    Globals::m_TraceMode = Globals::m_Verbose = true;
    EXPECT_FALSE(engine.ZarnoEraseFlash()); // no device
    EXPECT_EQ(log.lines, (QStringList{EraseWait, WriteFailed, quoted("COMMAND_ERASE_FLASH", QChar(0))}));
}

TEST_F(BootloaderTest, ProgramPacketsAreSentAsTheCallerFilledThem)
{
    openWithTrace(true, true);
    engine.WriteFrame.pkt.addr = 0x1D008100;
    engine.WriteFrame.pkt.pkno = 5;
    for (int i = 0; i < 16; ++i)
        engine.WriteFrame.pkt.data[i] = quint8(i);
    ASSERT_TRUE(engine.ZarnoWriteReadResponse('!'));

    // The end-of-image packet wants 'B': an 'A' is traced and the wait goes on.
    sim.setRestartGapMs(0);
    sim.setReply(Command::EndOfImage, Reply{{{'A', 0}, {'B', 100}}});
    engine.WriteFrame.pkt.addr = qint32(BootloaderEngine::EndOfImage);
    engine.WriteFrame.pkt.pkno = 0;
    engine.WriteFrame.pkt.data.fill(0);
    ASSERT_TRUE(engine.ZarnoWriteReadResponse('!'));

    EXPECT_EQ(withoutTimes(progress.lines),
              (QStringList{"write '!' 5 1D008100 000102030405060708090A0B0C0D0E0F", "read status 'A' # ms",
                           "write '!' 0 8FFFFFFF 00000000000000000000000000000000", "read status 'A' # ms",
                           "read status 'B' # ms"}));
    const auto packets = sim.writtenPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].addr, 0x1D008100u);
    EXPECT_EQ(packets[0].pkno, 5);
    EXPECT_EQ(packets[0].data[15], 15);
    EXPECT_EQ(packets[1].addr, hidsim::EndOfImage);

    // Every other command starts from a fresh packet. (The device restarted after
    // the end-of-image packet, so it is opened again.)
    engine.OpenHid();
    ASSERT_TRUE(engine.ZarnoSync());
    EXPECT_EQ(engine.WriteFrame.pkt.addr, 0);
    EXPECT_EQ(engine.WriteFrame.pkt.cmd, 'U');
    EXPECT_EQ(sim.writtenPackets().back().addr, 0u);
    for (const std::string& v : sim.violations())
        EXPECT_EQ(v, "program before erase"); // nothing was erased here; every report was well formed
}

TEST_F(BootloaderTest, AReplyLeftFromAnEarlierCommandIsReadFirst)
{
    // The first sync's reply comes after its time-out and ends the second one's wait.
    sim.setReplyAt(Command::Sync, 0, Reply::ack(1200));
    sim.setReplyAt(Command::Sync, 1, Reply::silent());
    openWithTrace(false, false);
    EXPECT_FALSE(engine.ZarnoSync());
    EXPECT_TRUE(engine.ZarnoSync());
    EXPECT_EQ(engine.ResponsePacket.status, 'A');
}

TEST_F(BootloaderTest, ResponsePacketKeepsTheLastReportWhateverItsStatus)
{
    sim.setReplyAt(Command::Sync, 1, Reply::withStatus('Q'));
    openWithTrace(true, false);
    ASSERT_TRUE(engine.ZarnoSync());
    EXPECT_EQ(engine.ResponsePacket.cmd, 'U');
    EXPECT_FALSE(engine.ZarnoSync());
    EXPECT_EQ(engine.ResponsePacket.status, 'Q');
    // A command that fails without any report shows the last report's status.
    sim.setPresent(false);
    EXPECT_FALSE(engine.ZarnoSync());
    EXPECT_EQ(log.lines.last(), quoted("COMMAND_SYNC", QLatin1Char('Q')));
}

TEST_F(BootloaderTest, Hex2GivesTwoUpperCaseDigits)
{
    const struct {
        qint64 value;
        const char* text;
    } rows[] = {{0, "00"}, {15, "0F"}, {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& row : rows)
        EXPECT_EQ(BootloaderEngine::Hex2(row.value), row.text) << row.value;
}

} // namespace
