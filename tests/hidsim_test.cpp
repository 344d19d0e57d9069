// The simulated device itself, where other tests rely on it: the restart after the
// end-of-image packet, the flash, and the configuration the preload library reads.

#include "support/DeviceLink.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <hidapi.h>
#include <optional>
#include <thread>
#include <utility>

namespace {

using hidsim::Command;

// hidsim::device() hands the tests a device that outlives them, so settings, events and violations
// would carry over from one test to the next. The link is therefore reset on both sides of each
// test, and dev holds the one handle that TearDown has to close.
class HidSimTest : public ::testing::Test {
protected:
    void SetUp() override { resetDeviceLink(); }
    void TearDown() override
    {
        // A test that closes dev itself must leave it null or reopened by the time it ends, or the
        // handle would be closed twice here.
        if (dev)
            hid_close(dev);
        // Cleared here and not at the end of the test body, because a failed ASSERT leaves the
        // body early and the variables would stay set for the whole process.
        for (const char* name : {"ZARNOSIM_PRESENT", "ZARNOSIM_REVISION", "ZARNOSIM_TAG", "ZARNOSIM_REPLIES",
                                 "ZARNOSIM_BOOT_REVISION", "ZARNOSIM_RESTART_MS"})
            unsetenv(name);
        resetDeviceLink();
    }

    // Sends a command and returns the status of the first report within timeoutMs (0: none).
    int command(char cmd, uint32_t addr = 0, int timeoutMs = 100, unsigned char* reply = nullptr)
    {
        // hidapi takes the report number in the first byte, so 32 bytes of payload need 33, with
        // the command at r[1] and the address at r[4] to r[7], low byte first. Reports read back
        // carry no such extra byte.
        unsigned char r[33] = {};
        r[1] = static_cast<unsigned char>(cmd);
        for (int i = 0; i < 4; ++i)
            r[4 + i] = static_cast<unsigned char>(addr >> (8 * i));
        // r[24] is still zero while bytes 1 to 25 are added, and then receives the negated sum, so
        // those bytes add up to 0 modulo 256. A 'U' (0x55) with address 0 gets 0xAB.
        unsigned sum = 0;
        for (int i = 1; i < 26; ++i)
            sum += r[i];
        r[24] = static_cast<unsigned char>(0u - sum);
        if (hid_write(dev, r, sizeof r) != 33)
            return -1;
        unsigned char in[32] = {};
        const int n = hid_read_timeout(dev, in, sizeof in, timeoutMs);
        // The copy is made after a timeout too and then holds zeros. The caller's buffer must have
        // room for 32 bytes.
        if (reply)
            std::copy_n(in, 32, reply);
        // A return of 0 means either that no report came or that its status byte was zero; -1
        // means that the write or the read failed.
        return n > 0 ? in[24] : n;
    }

    hidsim::Device& sim = hidsim::device();
    hid_device* dev = nullptr;
};

TEST_F(HidSimTest, DeviceRestartsAfterTheEndOfImagePacket)
{
    sim.setRestartGapMs(500); // room for a busy machine between the calls below
    sim.setRevisionAfterLoad(150);
    dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(command('='), 'A');
    EXPECT_EQ(command('E'), 'A');
    // Taken before the command goes out, so a slow call can only lengthen the measured gap, never
    // make it look shorter than the device's own.
    const hidsim::Clock::time_point sent = hidsim::Clock::now();
    EXPECT_EQ(command('!', hidsim::EndOfImage), 'B');

    EXPECT_EQ(command('U'), -1); // the old handle is gone
    EXPECT_EQ(hid_open(hidsim::VendorId, hidsim::ProductId, nullptr), nullptr);
    // From here dev is a dead pointer until the wait below overwrites it. Each failed attempt
    // stores null, so TearDown has nothing to close if the wait runs out.
    hid_close(dev);
    // It can be opened again once its restart gap has passed, and not before.
    ASSERT_TRUE(waitUntil([&] { return (dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr)) != nullptr; }));
    std::optional<hidsim::Clock::time_point> reopened;
    // Later matches overwrite earlier ones, which leaves the reopening and not the open at the
    // start of the test. The time is the simulator's own, so polling delays do not matter.
    for (const hidsim::Event& e : sim.events())
        if (e.kind == hidsim::Event::Open && e.result == 1)
            reopened = e.time;
    ASSERT_TRUE(reopened);
    EXPECT_GE(*reopened - sent, std::chrono::milliseconds(500));
    unsigned char reply[32];
    EXPECT_EQ(command('G', 0, 100, reply), 'A');
    EXPECT_EQ(reply[7], 150);
    EXPECT_TRUE(sim.violations().empty());
}

TEST_F(HidSimTest, ProtocolFaultsAreListed)
{
    dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr);
    ASSERT_NE(dev, nullptr);
    // A faulty command is still acknowledged with 'A', so the reply alone does not reveal the
    // fault; the list of violations does.
    EXPECT_EQ(command('!', hidsim::FlashStart), 'A');
    EXPECT_EQ(sim.violations(), std::vector<std::string>{"program before erase"});
    EXPECT_EQ(command('='), 'A');
    EXPECT_EQ(command('E'), 'A');
    EXPECT_EQ(sim.flash()[0], 0xFF);
    // This is the first address past the end of the flash, the smallest one that must be reported.
    EXPECT_EQ(command('!', hidsim::FlashStart + hidsim::FlashSize), 'A');
    EXPECT_EQ(sim.violations().back(), "program outside the flash");
}

TEST_F(HidSimTest, TheEraseHookRunsAtEachReadWhileTheDeviceErasesAndTheDeviceWaitsForIt)
{
    dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr);
    ASSERT_NE(dev, nullptr);
    // Each call and the time the looks before it took.
    std::vector<std::pair<hidsim::Clock::time_point, hidsim::Clock::duration>> calls;
    hidsim::Clock::duration looked{};
    // Each look lasts a while: the device waits for it, and the erase keeps its reads.
    sim.setWhileErasing([&] {
        const hidsim::Clock::time_point start = hidsim::Clock::now();
        // Stores the total of the earlier looks, not including this one. With looks of 150 ms the
        // first entries hold about 0, 150 and 300 ms.
        calls.emplace_back(start, looked);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        looked += hidsim::Clock::now() - start;
    });
    sim.setEraseDelayMs(350);
    EXPECT_EQ(command('U'), 'A');
    EXPECT_EQ(command('='), 'A');
    EXPECT_TRUE(calls.empty()) << "called before the erase";

    int status = command('E');
    // command('E') has already made the first read, so the count starts at 1. The limit of 100
    // ends the loop if no reply ever comes.
    int reads = 1;
    for (unsigned char in[32]; status == 0 && reads < 100; ++reads)
        status = hid_read_timeout(dev, in, sizeof in, 100) > 0 ? in[24] : 0;
    EXPECT_EQ(status, 'A');
    ASSERT_GE(reads, 4) << "a 350 ms erase outlasts three reads of 100 ms, however long the looks take";
    // Every read begun before the reply was ready calls it; a busy machine may begin the last
    // read after that.
    EXPECT_GE(int(calls.size()), reads - 1);
    EXPECT_LE(int(calls.size()), reads);
    // Reads add no write events, so the last write is still the erase command.
    const hidsim::Clock::time_point written = sim.events(hidsim::Event::Write).back().time;
    // The reply is ready 350 ms after the command and the looks before it.
    for (const auto& [t, before] : calls)
        EXPECT_LT(t, written + std::chrono::milliseconds(350) + before) << "called once the reply was ready";

    const size_t during = calls.size();
    EXPECT_EQ(command('U'), 'A');
    EXPECT_EQ(calls.size(), during) << "called after the erase";
}

TEST_F(HidSimTest, EnvironmentConfiguresThePreloadedDevice)
{
    setenv("ZARNOSIM_REVISION", "0104", 1);
    std::string error;
    ASSERT_TRUE(hidsim::configureFromEnvironment(&error)) << error;
    EXPECT_EQ(sim.firmwareRevision(), 104) << "a leading zero is no octal prefix";
    setenv("ZARNOSIM_REVISION", "0x67", 1);
    setenv("ZARNOSIM_TAG", "ABCD", 1);
    // The first sync below is answered and the second is not, so the number after # counts from
    // zero. The entry for G queues several reports for one command, which the plain reads below
    // fetch in order.
    setenv("ZARNOSIM_REPLIES", "sync#1:none,G:0+X@20+ack@40", 1);
    ASSERT_TRUE(hidsim::configureFromEnvironment(&error)) << error;
    dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr);
    ASSERT_NE(dev, nullptr);
    unsigned char reply[32];
    EXPECT_EQ(command('='), 'A');
    EXPECT_EQ(command('=', 0, 100, reply), 'A');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 7), 4), "ABCD");
    EXPECT_EQ(command('U'), 'A');
    EXPECT_EQ(command('U'), 0); // the second sync goes unanswered
    EXPECT_EQ(command('G', 0, 100, reply), 0);
    EXPECT_EQ(hid_read_timeout(dev, reply, 32, 100), 32);
    EXPECT_EQ(reply[24], 'X');
    EXPECT_EQ(hid_read_timeout(dev, reply, 32, 100), 32);
    EXPECT_EQ(reply[24], 'A');
    EXPECT_EQ(reply[7], 0x67);

    const struct {
        const char* name;
        const char* value;
    } bad[] = {{"ZARNOSIM_REVISION", "256"},      {"ZARNOSIM_PRESENT", "yes"},   {"ZARNOSIM_TAG", "ABC"},
               {"ZARNOSIM_REPLIES", "sync"},      {"ZARNOSIM_REPLIES", "foo:A"}, {"ZARNOSIM_REPLIES", "U:AB"},
               {"ZARNOSIM_BOOT_REVISION", "1.0"}, {"ZARNOSIM_RESTART_MS", "-5"}};
    for (const auto& row : bad) {
        SCOPED_TRACE(row.value);
        setenv(row.name, row.value, 1);
        // Three rows in a row name the same variable, so a message left over from the row before
        // would pass the check even if no new one were set.
        error.clear();
        EXPECT_FALSE(hidsim::configureFromEnvironment(&error));
        EXPECT_EQ(error, std::string("bad value in ") + row.name);
        unsetenv(row.name);
    }
}

TEST_F(HidSimTest, FlashDumpIsWrittenAfterTheEndOfImagePacket)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flash.bin");
    sim.setFlashDumpPath(path.toStdString());
    dev = hid_open(hidsim::VendorId, hidsim::ProductId, nullptr);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(command('='), 'A');
    EXPECT_EQ(command('E'), 'A');
    EXPECT_TRUE(readFile(path).isEmpty());
    EXPECT_EQ(command('!', hidsim::EndOfImage), 'B');
    // Nothing was programmed after the erase, so the dump is the whole flash at 0xFF with nothing
    // added. It is read without waiting, so it must be complete once the 'B' reply is in.
    EXPECT_EQ(readFile(path), QByteArray(hidsim::FlashSize, char(0xFF)));
}

} // namespace
