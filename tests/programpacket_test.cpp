// Packets, their checksum and the HID transport, checked at the hidapi boundary.

#include "support/DeviceLink.h"
#include "support/QtPrinters.h"

#include "device/ProgramFrame.h"
#include "device/ZarnoHid.h"

#include <QByteArray>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using hidsim::Event;

// The simulated device is shared by the whole process, so it is reset on both sides of a test:
// events, set results and open handles must not carry over. The tests count on a reset leaving a
// device that can be opened but is not open yet.
class ProgramPacketTest : public ::testing::Test {
protected:
    void SetUp() override { resetDeviceLink(); }
    void TearDown() override { resetDeviceLink(); }
    hidsim::Device& sim = hidsim::device();
};

// The size is passed along because reports contain zero bytes, at which a plain C string would
// end.
QByteArray bytesOf(const Event& e) { return QByteArray(reinterpret_cast<const char*>(e.bytes.data()), qsizetype(e.bytes.size())); }

TEST_F(ProgramPacketTest, OutputReportsCarryTheWireImageAndChecksum)
{
    struct Row {
        const char* name;
        ProgramPacket packet;
        // In order: report number 0, command, packet number, one more byte, address with its low
        // byte first, 16 data bytes, checksum, status and 7 bytes of padding, 1 + 1 + 1 + 1 + 4 +
        // 16 + 1 + 1 + 7 = 33.
        const char* report; // the 33 bytes handed to hid_write
        // The two's complement of the packet's byte sum. For the first chunk 0x21 + 0x80 + 0x1D =
        // 0xBE, and 16 * 0xFF adds 0xFF0; the low byte of the total is 0xAE, which gives 0x52.
        quint8 checksum;
    };
    ProgramPacket sync;
    sync.cmd = 'U';
    ProgramPacket firstChunk;
    firstChunk.cmd = '!';
    firstChunk.addr = 0x1D008000;
    firstChunk.data.fill(0xFF);
    ProgramPacket endOfImage;
    endOfImage.cmd = '!';
    // The address field is signed and this value has its top bit set, so the cast keeps the bits
    // and the number becomes negative.
    endOfImage.addr = qint32(0x8FFFFFFFu);
    ProgramPacket numbered;
    numbered.cmd = '!';
    numbered.pkno = 5;
    numbered.addr = 0x1D008100;
    // Gives 00, 11, 22 up to FF, so that two swapped data bytes would show in the report.
    for (int i = 0; i < 16; ++i)
        numbered.data[i] = quint8(i * 17);

    // The end-of-image packet comes last: the device restarts after it.
    const Row rows[] = {
        {"sync", sync,
         "00 55 00 00 00000000 00000000000000000000000000000000 AB 00 00000000000000", 0xAB},
        {"first program chunk", firstChunk,
         "00 21 00 00 0080001D FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF 52 00 00000000000000", 0x52},
        {"packet number and data order", numbered,
         "00 21 05 00 0081001D 00112233445566778899AABBCCDDEEFF 44 00 00000000000000", 0x44},
        {"end of image", endOfImage,
         "00 21 00 00 FFFFFF8F 00000000000000000000000000000000 53 00 00000000000000", 0x53},
    };
    ASSERT_TRUE(ZarnoHid::Open());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramFrame frame;
        frame.pkt = row.packet;
        // Events pile up over the rows; the difference shows that each packet causes exactly one
        // write.
        const size_t before = sim.events(Event::Write).size();
        ASSERT_TRUE(ZarnoHid::Write(frame));
        const auto writes = sim.events(Event::Write);
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_EQ(writes.back().length, 33u);
        EXPECT_EQ(bytesOf(writes.back()).toHex().toUpper(), QByteArray(row.report).replace(' ', ""));
        EXPECT_EQ(frame.pkt.cksm, row.checksum);          // the caller's packet keeps what was sent
        // Summed with its checksum in place, a packet comes to zero: for sync 0x55 + 0xAB = 0x100,
        // whose low byte is 0.
        EXPECT_EQ(ZarnoHid::AccumulateChecksum(frame.pkt), 0);
    }
    // The device found every report well formed (it only minds that nothing was erased).
    for (const std::string& v : sim.violations())
        EXPECT_EQ(v, "program before erase");
}

TEST_F(ProgramPacketTest, WriteWithoutDeviceFailsButSetsTheChecksum)
{
    ProgramFrame frame;
    frame.pkt.cmd = 'U';
    // The device was never opened. The checksum is filled in all the same, so it is set without
    // regard to whether the packet can be sent.
    EXPECT_FALSE(ZarnoHid::Write(frame));
    EXPECT_EQ(frame.pkt.cksm, 0xAB);
    EXPECT_TRUE(sim.events(Event::Write).empty());
}

TEST_F(ProgramPacketTest, WriteFailsUnlessAllBytesWereWritten)
{
    ASSERT_TRUE(ZarnoHid::Open());
    ProgramFrame frame;
    frame.pkt.cmd = 'U';
    // An error, nothing written, and one byte short of the 33.
    for (int result : {-1, 0, 32}) {
        SCOPED_TRACE(result);
        sim.setWriteResult(result);
        EXPECT_FALSE(ZarnoHid::Write(frame));
    }
    // Clears the forced result. The write that follows succeeds without another Open, so a failed
    // write leaves the device open.
    sim.setWriteResult(std::nullopt);
    EXPECT_TRUE(ZarnoHid::Write(frame));
}

TEST_F(ProgramPacketTest, ReadDecodesAnInputReport)
{
    ASSERT_TRUE(ZarnoHid::Open());
    // Input reports carry no report number, so the command is at index 0 and each field sits one
    // byte earlier than in the output report.
    std::vector<uint8_t> report(32, 0xEE); // bytes 25 to 31 must not matter
    report[0] = 'G';
    report[1] = 3;
    report[2] = 9;
    report[3] = 0xFF, report[4] = 0xFF, report[5] = 0xFF, report[6] = 0x8F;
    for (int i = 0; i < 16; ++i)
        report[7 + i] = uint8_t(i + 1);
    report[23] = 0x00; // wrong checksum, taken as it came
    report[24] = 0x41;
    sim.queueInputReport(report);

    ProgramPacket p;
    ASSERT_TRUE(ZarnoHid::Read(p));
    EXPECT_EQ(p.cmd, 'G');
    EXPECT_EQ(p.pkno, 3);
    EXPECT_EQ(p.rw, 9);
    // FF FF FF 8F with the low byte first is 0x8FFFFFFF, which is -1879048193 as a signed 32-bit
    // number.
    EXPECT_EQ(p.addr, -1879048193);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.data[i], i + 1);
    EXPECT_EQ(p.cksm, 0x00);
    EXPECT_EQ(p.status, 'A');

    const auto reads = sim.events(Event::Read);
    ASSERT_EQ(reads.size(), 1u);
    // The read asks for the full 32 bytes and waits 100 ms at most.
    EXPECT_EQ(reads[0].length, 32u);
    EXPECT_EQ(reads[0].timeoutMs, 100);
}

TEST_F(ProgramPacketTest, ReadWithoutAWholePacketLeavesThePacketAlone)
{
    ProgramPacket p;
    // Marks that must outlast all three failing reads; they are checked once at the end.
    p.cmd = 'x';
    p.status = 7;
    EXPECT_FALSE(ZarnoHid::Read(p)); // no device: the library is not called
    EXPECT_TRUE(sim.events(Event::Read).empty());

    ASSERT_TRUE(ZarnoHid::Open());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZarnoHid::Read(p)); // nothing arrives within the time-out
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // A packet takes 1 + 1 + 1 + 4 + 16 + 1 + 1 = 25 bytes, so 24 is one too few. Had the bytes
    // been copied anyway, cmd would be 'A'.
    sim.queueInputReport(std::vector<uint8_t>(24, 0x41)); // shorter than a packet
    EXPECT_FALSE(ZarnoHid::Read(p));
    EXPECT_EQ(p.cmd, 'x');
    EXPECT_EQ(p.status, 7);
}

TEST_F(ProgramPacketTest, OpenUsesTheZarnoIdsAndNonBlockingMode)
{
    ASSERT_TRUE(ZarnoHid::Open());
    EXPECT_TRUE(ZarnoHid::IsOpen());
    const auto& ev = sim.events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].kind, Event::Init);
    EXPECT_EQ(ev[1].kind, Event::Open);
    EXPECT_EQ(ev[1].vendorId, 0x04D8);
    EXPECT_EQ(ev[1].productId, 0xF15D);
    // No serial number is passed, so hid_open takes a device by its two ids alone.
    EXPECT_FALSE(ev[1].serialGiven);
    EXPECT_EQ(ev[2].kind, Event::NonBlocking);
    // For this event the field holds the argument of the non-blocking call; 1 switches the mode
    // on.
    EXPECT_EQ(ev[2].timeoutMs, 1);

    // A second open replaces the first.
    ASSERT_TRUE(ZarnoHid::Open());
    // The old handle is closed on the way, so opening repeatedly does not pile up handles.
    EXPECT_EQ(sim.events(Event::Close).size(), 1u);
    EXPECT_EQ(sim.openHandles(), 1);
}

TEST_F(ProgramPacketTest, OpenFailsWithoutDeviceOrLibrary)
{
    sim.setPresent(false);
    EXPECT_FALSE(ZarnoHid::Open());
    EXPECT_FALSE(ZarnoHid::IsOpen());
    // With no handle to work on, the mode must not be set.
    EXPECT_TRUE(sim.events(Event::NonBlocking).empty());

    sim.setPresent(true);
    // The device is there again, but the library fails to start, so Open has to give up before it
    // reaches hid_open.
    sim.setInitResult(-1);
    EXPECT_FALSE(ZarnoHid::Open());
    EXPECT_EQ(sim.events(Event::Open).size(), 1u); // only the first attempt reached hid_open

    sim.setInitResult(0);
    // Neither failure sticks: once the cause is gone, the next Open works.
    EXPECT_TRUE(ZarnoHid::Open());
    EXPECT_TRUE(ZarnoHid::IsOpen());
}

TEST_F(ProgramPacketTest, ClosingTwiceIsHarmless)
{
    ASSERT_TRUE(ZarnoHid::Open());
    ZarnoHid::Close();
    ZarnoHid::Close();
    EXPECT_FALSE(ZarnoHid::IsOpen());
    // Only the first call reaches the library; the second finds nothing open and does nothing.
    EXPECT_EQ(sim.events(Event::Close).size(), 1u);
    EXPECT_TRUE(sim.violations().empty());
}

} // namespace
