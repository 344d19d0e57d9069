// The firmware load, from the send timer's action to the offer to quit, against
// the simulated device: one full image, then short images for every way a load
// can fail.

#include "support/DeviceLink.h"
#include "support/HexImage.h"
#include "support/RecordingLoadHost.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "device/BootloaderEngine.h"
#include "device/FirmwareImage.h"
#include "device/FirmwareLoader.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hidsim::Command;
using hidsim::Reply;

// Runs FirmwareLoader::SendAllTimer_Action against the simulated device and then checks what was
// left behind: the packets written, the flash, the main log, and the calls, progress lines and
// questions kept by RecordingLoadHost. The simulator, Globals and RevisionedFilename are shared by
// all tests, so the fixture resets them before and after each one. Expected traffic is a string
// with one character per command: U sync, G firmware revision, V bootloader revision, = unlock, E
// erase, ! one chunk, # end of image. A load is framed by a UG check before it and another after
// it.
constexpr quint32 Start = FirmwareImage::RegionStart;
// The digits in the name are the revision the load expects the device to report afterwards: 0104
// is compared with 01.04.
const QString ImageName = QStringLiteral("zarno0104.hex");
const QString Failed = QStringLiteral("Zarno firmware load failed");
// One log entry holding a line break, not two entries. The progress window gets the same text
// without the quotes around the revisions.
const QString Loaded = QStringLiteral("Loaded Zarno firmware revision \"01.04\"\nZarno responded with revision \"01.04\"");
const QString Complete = QStringLiteral("Zarno verification succeeded\nZarno firmware load is complete");
const QString NotResponding = QStringLiteral("Zarno is not responding");
const QString VerifyFailed = QStringLiteral("Firmware load verification failed");

// wanted appear in lines in this order (other lines may come between).
::testing::AssertionResult inOrder(const QStringList& lines, const QStringList& wanted)
{
    qsizetype at = 0;
    for (const QString& w : wanted) {
        // The search resumes at the position after the last match, so a wanted line that only
        // occurs earlier counts as missing.
        at = lines.indexOf(w, at);
        if (at < 0)
            return ::testing::AssertionFailure() << "missing or out of order: " << w.toStdString() << "\nin:\n"
                                                 << lines.join('\n').toStdString();
        // Steps past the match, so a text listed twice in wanted needs two separate lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Offset 0 is the first byte of the application region, not address 0, so offsets here match
// offsets into the image bytes.
QByteArray flashBytes(int offset, int size)
{
    const auto& flash = hidsim::device().flash();
    return QByteArray(reinterpret_cast<const char*>(flash.data()) + offset, size);
}

// Holds the loader with its engine and recording host, plus the reset of the shared state. Tests
// call SendAllTimer_Action directly and can check the outcome as soon as it returns.
class FirmwareLoadTest : public ::testing::Test {
protected:
    // Builds the full 229,376-byte image and its hex text once for the whole suite; the tests only
    // read them. TearDownTestSuite frees both.
    static void SetUpTestSuite()
    {
        fullBytes = new QByteArray(HexImage::pattern(FirmwareImage::RegionSize, 11));
        fullHex = new QByteArray(HexImage::fullImage(*fullBytes).text());
    }
    static void TearDownTestSuite()
    {
        delete fullBytes;
        delete fullHex;
    }

    // Also called by hand between table rows, so it must set everything a load depends on. It does
    // not touch log or host, which keep their records until they are cleared.
    void SetUp() override
    {
        resetDeviceLink();
        Globals::m_FolderPath = dir.path() + '/';
        RevisionedFilename::m_mstrPath = ImageName;
        // The device starts at 01.03 and reports 01.04 only once it has received an end-of-image
        // packet. Short images do not send one, so tests that want them to succeed set the
        // revision to 104 beforehand.
        sim.setFirmwareRevision(103);
        sim.setRevisionAfterLoad(104);
    }
    void TearDown() override
    {
        resetDeviceLink();
        Globals::m_FolderPath.clear();
        RevisionedFilename::m_mstrPath.clear();
    }

    void writeImage(const QByteArray& text) { writeFile(dir.filePath(ImageName), text); }

    // Checks what every load that reached the progress window ends with.
    void expectLoadEnded(bool success)
    {
        EXPECT_EQ(log.lines.last(), "Ready") << log.lines.join('\n').toStdString();
        // Exactly one of Failed and Loaded may be in the log, so a load that reports both
        // outcomes, or neither, fails here.
        EXPECT_EQ(log.lines.contains(Failed), !success);
        EXPECT_EQ(log.lines.contains(Loaded), success);
        // The offer to quit follows success only. The host's questions add up, so clear its record
        // between loads in one test.
        EXPECT_EQ(host.questions.size(), success ? 1 : 0);
        EXPECT_TRUE(host.sendEnabled);
        EXPECT_FALSE(Globals::m_ProgressWinOpen);
        // front() is evaluated only when the check fails, that is, when there is a violation to
        // show.
        EXPECT_TRUE(sim.violations().empty()) << sim.violations().front();
    }

    static QByteArray* fullBytes;
    static QByteArray* fullHex;

    QTemporaryDir dir;
    LogRecorder log;
    RecordingDesktop desktop;
    // A reference to the one simulated device, so settings made through it outlive the fixture
    // unless resetDeviceLink() clears them.
    hidsim::Device& sim = hidsim::device();
    // Keep this order: members are constructed as declared, host takes a reference to engine, and
    // loader takes both.
    BootloaderEngine engine;
    RecordingLoadHost host{engine};
    FirmwareLoader loader{engine, host};
};

QByteArray* FirmwareLoadTest::fullBytes = nullptr;
QByteArray* FirmwareLoadTest::fullHex = nullptr;

TEST_F(FirmwareLoadTest, FullImageIsProgrammedAndTheDeviceReportsItsRevision)
{
    writeImage(*fullHex);
    host.answerYes = true;
    loader.SendAllTimer_Action();

    // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 229,376 bytes.
    EXPECT_TRUE(flashBytes(0, FirmwareImage::RegionSize) == *fullBytes);
    expectLoadEnded(true);

    // On the wire: the check, the preparation, 14,336 chunks in order, the
    // end-of-image packet, the check after the load and the one after the window.
    const auto packets = sim.writtenPackets();
    // Reads as UG for the check, UVG=E for the preparation, the chunks, #, UG for the check after
    // the load and UG for the one after the window.
    EXPECT_EQ(commandsWritten(), "UGUVG=E" + QString(FirmwareImage::RegionChunks, '!') + "#UGUG");
    // 7 packets come before the chunks (UG and UVG=E) and 5 after them (# and twice UG). The loop
    // below indexes by these offsets, hence the ASSERT.
    ASSERT_EQ(packets.size(), 7u + FirmwareImage::RegionChunks + 5);
    for (int i = 0; i < FirmwareImage::RegionChunks; ++i) {
        const hidsim::Packet& p = packets[7 + i];
        // A chunk is addressed by its 128-byte row and its number 0 to 7 within it. Chunk 9 is at
        // 1D008090, so it goes out as row 1D008080, packet 1.
        const quint32 position = Start + quint32(i) * 16;
        if (p.addr != (position & ~127u) || p.pkno != (position & 127u) / 16
            || QByteArray(reinterpret_cast<const char*>(p.data.data()), 16) != fullBytes->mid(i * 16, 16)) {
            ADD_FAILURE() << "chunk " << i << " sent as row " << std::hex << p.addr << " packet " << int(p.pkno);
            // Stops at the first wrong chunk; a shifted image would otherwise report thousands of
            // failures.
            break;
        }
    }
    const hidsim::Packet& end = packets[7 + FirmwareImage::RegionChunks];
    EXPECT_EQ(end.addr, hidsim::EndOfImage);
    EXPECT_EQ(end.pkno, 0);
    EXPECT_EQ(end.data, (std::array<uint8_t, 16>{}));

    // Half a second passes between the end-of-image reply and the next open.
    std::optional<hidsim::Clock::time_point> replyB;
    for (const hidsim::Event& e : sim.events()) {
        // Only a read that delivered something has a packet to look at, so the result is tested
        // first.
        if (e.kind == hidsim::Event::Read && e.result > 0 && e.packet().status == 'B')
            replyB = e.time;
        // Only the first open after the 'B' reply is timed; later ones belong to other steps.
        if (replyB && e.kind == hidsim::Event::Open) {
            EXPECT_GE(e.time - *replyB, std::chrono::milliseconds(500));
            break;
        }
    }
    // Without a 'B' reply the loop would have checked nothing and passed.
    EXPECT_TRUE(replyB.has_value());

    // The whole list is compared, so an extra line fails too. The first and last revision lines
    // come from the checks outside the progress window and are therefore absent from the progress
    // lines below.
    EXPECT_EQ(log.lines, (QStringList{"Zarno firmware revision 01.03", "Zarno Bootloader revision 01.02",
                                      "Zarno firmware revision 01.03", "Waiting up to 8 seconds for flash erase",
                                      "Sending firmware file \"zarno0104.hex\" to Zarno", "Zarno firmware revision 01.04",
                                      Loaded, Complete, "Zarno firmware revision 01.04", "Ready"}));
    EXPECT_EQ(host.progressLines,
              (QStringList{"Brontel Zarno Utility for Linux revision 1.19.9.6", "Zarno Bootloader revision 01.02",
                           "Zarno firmware revision 01.03", "Waiting up to 8 seconds for flash erase",
                           "Sending firmware file \"zarno0104.hex\" to Zarno", "Zarno firmware revision 01.04",
                           "Loaded Zarno firmware revision 01.04\nZarno responded with revision 01.04", Complete}));
    // Shows the order of the steps towards the host: the window closes before the final check, and
    // the send button is enabled before the busy state ends. The maximum of 229376 is the region's
    // size in bytes.
    EXPECT_EQ(host.calls, (QStringList{"check ok", "scan", "show progress", "maximum 229376", "installed Loading",
                                       "maximum 0", "check ok", "installed 01.04", "close progress", "check ok",
                                       "send enabled", "end busy"}));
    EXPECT_EQ(host.progressValue, FirmwareImage::RegionSize);
    // One update per chunk and one more, 14,337 in all.
    EXPECT_EQ(host.valueUpdates, 1 + FirmwareImage::RegionChunks);
    // Must stop the test when there is no question, because the next check reads questions[0].
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0], (QStringList{"Zarno firmware load has completed successfully\n"
                                              "Remove Zarno power and reconnect it to your transceiver",
                                              "Do you want to quit the Zarno Utility?", "No"}));
    EXPECT_EQ(host.quits, 1);
}

TEST_F(FirmwareLoadTest, EndOfImageAnsweredWithAFailsTheLoad)
{
    // The device restarts with the image's revision, yet the load did not finish.
    writeImage(*fullHex);
    // 'A' acknowledges the other commands, but the end-of-image packet has to be answered with
    // 'B'.
    sim.setReply(Command::EndOfImage, Reply::withStatus('A'));
    loader.SendAllTimer_Action();
    EXPECT_EQ(commandsWritten(), "UGUVG=E" + QString(FirmwareImage::RegionChunks, '!') + "#UGUG");
    // The revision alone matches here, so a success decided by the revision only would be caught
    // by the next check.
    EXPECT_EQ(Globals::m_strMcuRevision, "01.04");
    expectLoadEnded(false);
    EXPECT_EQ(host.quits, 0);
}

// Each row breaks the load at one step and gives the exact commands sent, which shows where it
// stopped. A few succeeding rows cover short images and unusual records. After a failure with the
// window open, the traffic still ends with the two checks, as in UGUV followed by UGUG.
TEST_F(FirmwareLoadTest, EveryFailureEndsTheLoadAsFailed)
{
    const QByteArray p = HexImage::pattern(80, 5);
    // 64 bytes make 4 chunks, far from the region's end, so the traffic has "!!!!" and no #.
    const QByteArray shortImage = HexImage().data(Start, p.left(64)).endOfFile().text();
    QByteArray conflicting = p.mid(5, 1);
    conflicting[0] = char(conflicting[0] ^ 1);
    const QString chunks4 = "!!!!";

    const struct Row {
        const char* name;
        QByteArray image;
        // May be nullptr; the device then stays at 01.03 as SetUp left it.
        std::function<void(hidsim::Device&)> setup;
        // An image refused by validation gives UGUGUG: three checks and none of the load's own
        // commands, so nothing has been erased.
        QString commands;
        bool success;
        QStringList mainLog;     // in this order, among the others
        QStringList progressLog; // in this order, among the others
        // Rows without it skip the flash comparison.
        QByteArray flash = {};   // the first bytes of flash after the load, when given
    } rows[] = {
        {"short image, no end-of-image packet", shortImage, [](hidsim::Device& d) { d.setFirmwareRevision(104); },
         "UGUVG=E" + chunks4 + "UGUG", true, {Loaded, Complete}, {Complete}, p.left(64)},
        {"folder path stored without its trailing separator", shortImage,
         [this](hidsim::Device& d) {
             d.setFirmwareRevision(104);
             // Replaces the path with the trailing '/' that SetUp stored. The image itself is
             // written through dir, so it still lands in the same place.
             Globals::m_FolderPath = dir.path();
         },
         "UGUVG=E" + chunks4 + "UGUG", true, {"Sending firmware file \"zarno0104.hex\" to Zarno", Loaded}, {},
         p.left(64)},
        {"gaps, other record sizes and data outside the region",
         HexImage().data(0x1D000000, p.left(32)).data(Start + 64, p.mid(64, 16), 8).data(Start, p.left(16), 32)
             .endOfFile().text(),
         [](hidsim::Device& d) { d.setFirmwareRevision(104); }, "UGUVG=E!!!!!UGUG", true, {Loaded}, {},
         p.left(16) + QByteArray(48, char(0xFF)) + p.mid(64, 16)},
        {"validation fails although the device runs the revision", ":0100000001FF\r\n" + shortImage,
         [](hidsim::Device& d) { d.setFirmwareRevision(104); }, "UGUGUG", false,
         {"Intel Hex checksum verification failed", Failed}, {}},
        {"conflicting records are refused before the erase",
         HexImage().data(Start, p.left(16)).data(Start + 5, conflicting).endOfFile().text(), nullptr, "UGUGUG", false,
         {"Firmware image gives two different values for address 1D008005", VerifyFailed, Failed}, {VerifyFailed}},
        {"no data in the region", HexImage().data(0x1D000000, p.left(16)).endOfFile().text(), nullptr, "UGUGUG", false,
         {"Firmware image holds no data for the application region 1D008000 to 1D03FFFF", Failed}, {}},
        {"sync fails", shortImage, [](hidsim::Device& d) { d.setReplyAt(Command::Sync, 1, Reply::silent()); },
         "UGUUGUG", false, {VerifyFailed, Failed}, {"ZarnoWriteReadResponse ZarnoHid Read Timed Out"}},
        {"bootloader revision fails", shortImage,
         [](hidsim::Device& d) { d.setReply(Command::BootRevision, Reply::withStatus('X')); }, "UGUVUGUG", false,
         {Failed}, {"COMMAND_READ_VERSION unexpected response status \"X\""}},
        {"firmware revision fails", shortImage,
         [](hidsim::Device& d) { d.setReplyAt(Command::AppRevision, 1, Reply::silent()); }, "UGUVGUGUG", false,
         {Failed}, {}},
        {"unlock answers another tag", shortImage, [](hidsim::Device& d) { d.setTag("XXXX"); }, "UGUVG=UGUG", false,
         {Failed}, {"No ACK from Zarno COMMAND_ID_UNLOCK"}},
        {"erase fails", shortImage, [](hidsim::Device& d) { d.setReply(Command::Erase, Reply::withStatus('X')); },
         "UGUVG=EUGUG", false, {Failed}, {"COMMAND_ERASE_FLASH unexpected response status \"X\""}},
        {"a chunk is not acknowledged, though the device runs the revision", shortImage,
         [](hidsim::Device& d) {
             // With the device already at 01.04, the refused chunk is the only thing that can make
             // this load fail.
             d.setFirmwareRevision(104);
             // Occurrences count from 0, so 2 is the third chunk: three '!' are sent and the
             // fourth is not.
             d.setReplyAt(Command::Program, 2, Reply::withStatus('N'));
         },
         "UGUVG=E!!!UGUG", false, {Failed}, {"read status 'N' # ms"}},
        {"the device does not answer after the load", shortImage,
         [](hidsim::Device& d) {
             d.setFirmwareRevision(104);
             // Sync 0 is the check before the load and sync 1 starts the load, so sync 2 is the
             // check after it. It gets no G, but the check after the window runs in full, hence
             // UUG.
             d.setReplyAt(Command::Sync, 2, Reply::silent());
         },
         "UGUVG=E" + chunks4 + "UUG", false, {NotResponding, Failed}, {NotResponding}},
        {"the device reports another revision", shortImage, nullptr, "UGUVG=E" + chunks4 + "UGUG", false,
         {VerifyFailed, Failed}, {VerifyFailed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows run in one fixture, so the reset GoogleTest does between tests is done by hand
        // here.
        TearDown();
        SetUp();
        // SetUp leaves the records of the previous row in place, and its "Loaded" or "failed"
        // lines would spoil this row's checks.
        log.lines.clear();
        host.clearRecord();
        // Trace lines show which command failed; they go to the progress log only.
        Globals::m_TraceMode = Globals::m_Verbose = true;
        // Must follow SetUp, which would otherwise overwrite the revision, replies and path a row
        // sets.
        if (row.setup)
            row.setup(sim);
        writeImage(row.image);

        loader.SendAllTimer_Action();

        EXPECT_EQ(commandsWritten(), row.commands);
        expectLoadEnded(row.success);
        EXPECT_TRUE(inOrder(log.lines, row.mainLog));
        // Times vary from run to run; withoutTimes() leaves '#' in their place, as in "read status
        // 'N' # ms".
        EXPECT_TRUE(inOrder(withoutTimes(host.progressLines), row.progressLog));
        // Holds for the succeeding rows as well: the question is asked there, but it is not
        // answered with yes.
        EXPECT_EQ(host.quits, 0);
        if (!row.flash.isEmpty()) {
            EXPECT_EQ(flashBytes(0, int(row.flash.size())).toHex(), row.flash.toHex());
        }
    }
}

TEST_F(FirmwareLoadTest, MissingImageFileSendsNothing)
{
    // No file of this name is written. The name points into the same directory, so only the file
    // is missing, not the folder.
    RevisionedFilename::m_mstrPath = "zarno0199.hex";
    sim.setFirmwareRevision(104);
    loader.SendAllTimer_Action();
    EXPECT_EQ(commandsWritten(), "UGUG"); // the checks before and after, none inside the load
    expectLoadEnded(false);
    // The failure line stands alone, without a reason, since loading an absent image logs nothing
    // itself.
    EXPECT_EQ(log.lines, (QStringList{"Zarno firmware revision 01.04", Failed, "Zarno firmware revision 01.04", "Ready"}));
}

// When the device cannot be opened, the action ends at its first check: no scan, no "Ready", and
// the send button stays disabled.
TEST_F(FirmwareLoadTest, NoDeviceStopsBeforeTheProgressWindow)
{
    sim.setPresent(false);
    loader.SendAllTimer_Action();
    EXPECT_EQ(host.calls, QStringList{"check failed"});
    EXPECT_EQ(log.lines, QStringList{"Unable to open Zarno device. See Zarno Utility Help, Getting Started."});
    EXPECT_FALSE(host.sendEnabled);
}

// Differs from the absent device in one point: the device opens but does not answer, and the send
// button is enabled so that the user can try again.
TEST_F(FirmwareLoadTest, SilentDeviceStopsWithTheSendButtonEnabled)
{
    sim.setReply(Command::Sync, Reply::silent());
    loader.SendAllTimer_Action();
    EXPECT_EQ(host.calls, QStringList{"check failed"});
    EXPECT_FALSE(log.lines.contains("Ready"));
    EXPECT_TRUE(host.sendEnabled);
}

TEST_F(FirmwareLoadTest, QuestionFollowsTheEndOfTheBusyStateUnlessTheProgramIsEnding)
{
    const QByteArray p = HexImage::pattern(64, 3);
    writeImage(HexImage().data(Start, p).endOfFile().text());
    sim.setFirmwareRevision(104);
    // keepRunning false stands for a close or quit that was waiting. The load still succeeds and
    // ends with the same two calls, but the question is left out.
    for (bool keepRunning : {true, false}) {
        SCOPED_TRACE(keepRunning ? "nothing waited" : "a close or quit waited");
        host.clearRecord();
        // Otherwise Loaded from the first pass would satisfy the check in the second.
        log.lines.clear();
        host.keepRunning = keepRunning;
        host.answerYes = false;
        loader.SendAllTimer_Action();
        EXPECT_EQ(log.lines.last(), "Ready");
        EXPECT_TRUE(log.lines.contains(Loaded));
        // Keeps the start index passed to mid() from going negative.
        ASSERT_GE(host.calls.size(), 2);
        EXPECT_EQ(host.calls.mid(host.calls.size() - 2), (QStringList{"send enabled", "end busy"}));
        EXPECT_EQ(host.questions.size(), keepRunning ? 1 : 0);
        EXPECT_EQ(host.quits, 0);
    }
}

TEST_F(FirmwareLoadTest, NoFirmwareFileShowsTheMessageAndNoProgressWindow)
{
    Globals::m_TraceMode = Globals::m_Verbose = true;
    // The scan then finds no firmware files, and the action goes straight to the final check
    // without opening the window.
    host.hasFiles = false;
    loader.SendAllTimer_Action();
    EXPECT_TRUE(inOrder(log.lines, {"One or more required firmware files is missing.",
                                    "Copy new files from Brontel server", "Ready"}));
    // The message box joins the two log lines with an empty line between them.
    EXPECT_EQ(desktop.messages,
              QStringList{"One or more required firmware files is missing.\n\nCopy new files from Brontel server"});
    EXPECT_EQ(host.calls, (QStringList{"check ok", "scan", "check ok", "send enabled", "end busy"}));
    EXPECT_TRUE(host.progressLines.isEmpty());
    EXPECT_EQ(commandsWritten(), "UGUG");
}

// With tracing on, the window stays open with its close button enabled, although
// Globals::m_ProgressWinOpen is already false, as expectLoadEnded checks. A second load must then
// send the same packets as the first.
TEST_F(FirmwareLoadTest, TraceModeKeepsTheProgressWindowOpenAndTracesEveryChunk)
{
    const QByteArray p = HexImage::pattern(64, 9);
    writeImage(HexImage().data(Start, p).endOfFile().text());
    sim.setFirmwareRevision(104);
    Globals::m_TraceMode = Globals::m_Verbose = true;

    std::vector<hidsim::Packet> firstLoad;
    for (int load = 0; load < 2; ++load) { // a second load in the same run starts afresh
        SCOPED_TRACE(load);
        host.clearRecord();
        // The simulator's packet list keeps growing across loads, so this marks where the current
        // one starts.
        const size_t before = sim.writtenPackets().size();
        loader.SendAllTimer_Action();
        expectLoadEnded(true);

        EXPECT_TRUE(host.windowOpen);
        EXPECT_TRUE(host.closeEnabled);
        EXPECT_EQ(host.progressLines.last(), "Click \"Close\" to close this window");
        EXPECT_EQ(host.progressMaximum, 100);
        EXPECT_EQ(host.progressValue, 100);
        const QStringList trace = withoutTimes(host.progressLines);
        // A chunk's line shows its packet number, row address and data. Chunks 0 and 3 share row
        // 1D008000 because all 64 bytes fit into one 128-byte row. The repeated status lines each
        // need their own match.
        EXPECT_TRUE(inOrder(trace, {"write 'E'", "read status 'A' # ms",
                                    "write '!' 0 1D008000 " + p.left(16).toHex().toUpper(), "read status 'A' # ms",
                                    "write '!' 3 1D008000 " + p.mid(48, 16).toHex().toUpper(), "read status 'A' # ms",
                                    Complete, "Click \"Close\" to close this window"}));

        const auto all = sim.writtenPackets();
        std::vector<hidsim::Packet> program;
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].cmd == '!')
                program.push_back(all[i]);
        // Must stop the test on a wrong count, since the loop below indexes firstLoad with the
        // same numbers.
        ASSERT_EQ(program.size(), 4u);
        if (load == 0)
            firstLoad = program;
        // The first pass compares the load with itself; the second catches an address, packet
        // number or data left over from the load before.
        for (size_t i = 0; i < program.size(); ++i) {
            EXPECT_EQ(program[i].addr, firstLoad[i].addr);
            EXPECT_EQ(program[i].pkno, firstLoad[i].pkno);
            EXPECT_EQ(program[i].data, firstLoad[i].data);
        }
    }
}

} // namespace
