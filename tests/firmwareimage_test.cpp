// The image a load sends: every data record's bytes at their own addresses, cut
// into 16-byte chunks of the application region, and the images refused before
// anything is erased.

#include "support/HexImage.h"
#include "support/PeakMemory.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "device/FirmwareImage.h"
#include "device/MCULoader.h"

#include <QElapsedTimer>
#include <QFile>

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds Intel Hex text with HexImage, writes it to a temporary directory, loads it through
// FirmwareImage and compares the result, the chunk count, the chunk bytes and the log. The tables
// give a fresh image to each row but share one LogRecorder, so its lines are cleared before each
// load whose messages are compared. The later tests cover the edges: the region's last chunk, an
// absent file, the size limit that MCULoader::Verify shares, and the time and memory a widely
// spread file costs.
constexpr quint32 Start = FirmwareImage::RegionStart;
// Rows mostly place P.mid(n, ...) at Start + n, so the expected chunks are again a slice of P and
// a byte sent to the wrong address shows up.
const QByteArray P = HexImage::pattern(256, 3);
const QByteArray FF16(16, char(0xFF));

// Reads all chunks in one go from chunk(0), which relies on them lying back to back in memory.
// Call it only when chunkCount() is above zero.
QByteArray chunks(const FirmwareImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.chunk(0)), image.chunkCount() * FirmwareImage::ChunkSize);
}

TEST(FirmwareImageTest, ChunksHoldTheImageBytesForTheirAddresses)
{
    // P's byte 5 with its lowest bit flipped, so it differs from the original whatever the pattern
    // holds. Placed at Start + 5, it collides at 1D008005.
    QByteArray conflicting = P.mid(5, 1);
    conflicting[0] = char(conflicting[0] ^ 1);
    const struct Row {
        const char* name;
        std::function<void(HexImage&)> build;
        FirmwareImage::Result result;
        // Counts up to the last chunk that holds data, gaps included: records at Start and Start +
        // 64 give 64 / 16 + 1 = 5. A refused image has 0.
        int chunkCount;
        QByteArray chunks; // the first chunks; the rest must be 0xFF
        QStringList log;
    } rows[] = {
        {"contiguous 16-byte records", [](HexImage& h) { h.data(Start, P.left(64)); },
         FirmwareImage::Result::Loaded, 4, P.left(64), {}},
        {"8- and 32-byte records out of order",
         [](HexImage& h) { h.data(Start + 32, P.mid(32, 32), 32).data(Start, P.left(32), 8); },
         FirmwareImage::Result::Loaded, 4, P.left(64), {}},
        {"gaps are filled with 0xFF", [](HexImage& h) { h.data(Start, P.left(16)).data(Start + 64, P.mid(64, 16)); },
         FirmwareImage::Result::Loaded, 5, P.left(16) + FF16 + FF16 + FF16 + P.mid(64, 16), {}},
        {"data outside the region is not sent",
         [](HexImage& h) {
             // 0x1D000000 lies below the region and 0x1D040000 is the first address past it.
             // Neither may add a chunk, so the count stays 1.
             h.data(0, P.left(16)).data(0x1D000000, P.left(64)).data(Start, P.mid(16, 16)).data(0x1D040000, P.left(16));
         },
         FirmwareImage::Result::Loaded, 1, P.mid(16, 16), {}},
        {"a record across the region's start", [](HexImage& h) { h.data(Start - 8, P.left(16)); },
         FirmwareImage::Result::Loaded, 1, P.mid(8, 8) + QByteArray(8, char(0xFF)), {}},
        {"the same bytes twice", [](HexImage& h) { h.data(Start, P.left(16)).data(Start + 4, P.mid(4, 4)); },
         FirmwareImage::Result::Loaded, 1, P.left(16), {}},
        {"two different bytes for one address",
         [&](HexImage& h) { h.data(Start, P.left(16)).data(Start + 5, conflicting); },
         FirmwareImage::Result::Refused, 0, {}, {"Firmware image gives two different values for address 1D008005"}},
        // Data outside the region is not kept, so it cannot be compared.
        {"two different bytes outside the region",
         [](HexImage& h) { h.data(0x1000, "\x01").data(Start, P.left(16)).data(0x1000, "\x02"); },
         FirmwareImage::Result::Loaded, 1, P.left(16), {}},
        {"two different bytes for the region's last address",
         [](HexImage& h) { h.data(Start, P.left(16)).data(FirmwareImage::RegionEnd - 1, "\x01").data(FirmwareImage::RegionEnd - 2, "\x03\x02"); },
         FirmwareImage::Result::Refused, 0, {}, {"Firmware image gives two different values for address 1D03FFFF"}},
        {"no data in the region", [](HexImage& h) { h.data(0x1D000000, P.left(16)).data(0x1D040000, P.left(16)); },
         FirmwareImage::Result::Refused, 0, {},
         {"Firmware image holds no data for the application region 1D008000 to 1D03FFFF"}},
        {"no data at all", [](HexImage&) {}, FirmwareImage::Result::Refused, 0, {},
         {"Firmware image holds no data for the application region 1D008000 to 1D03FFFF"}},
        {"a record the reader refuses", [](HexImage& h) { h.data(Start, P.left(16)).raw(":0100000001FF"); },
         FirmwareImage::Result::Refused, 0, {}, {"Intel Hex checksum verification failed"}},
    };
    QTemporaryDir dir;
    LogRecorder log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HexImage hex;
        row.build(hex);
        hex.endOfFile();
        // The recorder serves all rows; without this a row would also see the messages of the rows
        // before it.
        log.lines.clear();
        FirmwareImage image;
        EXPECT_EQ(image.load(writeFile(dir.filePath("image.hex"), hex.text())), row.result);
        EXPECT_EQ(image.chunkCount(), row.chunkCount);
        // A refused image has no chunks, so chunk(0) is not asked for.
        if (row.chunkCount > 0) {
            EXPECT_EQ(chunks(image), row.chunks + QByteArray(row.chunkCount * 16 - row.chunks.size(), char(0xFF)));
        }
        // Holds for the refused row with data at the region's last address too: a refusal leaves
        // nothing behind that reports the end as reached.
        EXPECT_FALSE(image.reachesRegionEnd());
        EXPECT_EQ(log.lines, row.log);
    }
}

// One record near the end must stretch the image over the whole region, with the untouched chunks
// before it filled with 0xFF.
TEST(FirmwareImageTest, DataInTheLastChunkReachesTheRegionEnd)
{
    QTemporaryDir dir;
    LogRecorder log;
    HexImage hex;
    // Starts at 1D03FFF8, so 8 of the 16 bytes fill the second half of the last chunk and the
    // other 8 are dropped.
    hex.data(FirmwareImage::RegionEnd - 8, P.left(16)).endOfFile(); // runs past the region's end
    FirmwareImage image;
    ASSERT_EQ(image.load(writeFile(dir.filePath("image.hex"), hex.text())), FirmwareImage::Result::Loaded);
    EXPECT_EQ(image.chunkCount(), FirmwareImage::RegionChunks);
    EXPECT_TRUE(image.reachesRegionEnd());
    const int last = FirmwareImage::RegionChunks - 1;
    // The region has 14,336 chunks, so the last index is 14,335 and its address is 1D008000 +
    // 14,335 * 16 = 1D03FFF0.
    EXPECT_EQ(image.chunkAddress(last), 0x1D03FFF0u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.chunk(last)), 16), QByteArray(8, char(0xFF)) + P.left(8));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.chunk(0)), 16), FF16);
}

// An absent file has its own result, apart from Refused, and load() logs nothing for it, so any
// message is left to the caller.
TEST(FirmwareImageTest, AMissingFileIsNotReported)
{
    QTemporaryDir dir;
    LogRecorder log;
    FirmwareImage image;
    EXPECT_EQ(image.load(dir.filePath("none.hex")), FirmwareImage::Result::FileMissing);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(FirmwareImageTest, AFileOverSixteenMebibytesIsRefusedUnread)
{
    // The message names the file without its directory, although load() is given the full path.
    const QString tooLarge = QStringLiteral("The firmware file \"image.hex\" is larger than 16 MiB and was not read");
    const struct Row {
        const char* name;
        qint64 size;
        QStringList log;
    } rows[] = {
        // Zero bytes: a file that is read at all fails at its first character.
        {"16 MiB is read", MCULoader::MaxFileSize, {"Expected start character \":\" not found"}},
        {"one byte more is not", MCULoader::MaxFileSize + 1, {tooLarge}},
    };
    QTemporaryDir dir;
    LogRecorder log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath("image.hex");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Growing the empty file by resize() gives the exact size without writing 16 MiB of
            // data from the test.
            ASSERT_TRUE(file.resize(row.size));
        }
        log.lines.clear();
        FirmwareImage image;
        EXPECT_EQ(image.load(path), FirmwareImage::Result::Refused);
        EXPECT_EQ(log.lines, row.log);

        log.lines.clear();
        // Verify applies the same limit and logs the same message as load(). The log is cleared in
        // between so that each call's message is compared alone.
        EXPECT_FALSE(MCULoader::Verify(path));
        EXPECT_EQ(log.lines, row.log);
    }
}

TEST(FirmwareImageTest, RecordsSpreadOverTheAddressSpaceCostOnlyTheRegion)
{
    QTemporaryDir dir;
    LogRecorder log;
    const QByteArray text = HexImage::pagesAcrossAddressSpace(5 * 1024 * 1024).text();
    // Makes sure the generated text is really large; with a small file the limits below would
    // prove nothing.
    ASSERT_GT(text.size(), 5 * 1000 * 1000);
    const QString path = writeFile(dir.filePath("image.hex"), text);

    FirmwareImage image;
    // Taken after the text is built and written, so that the test's own 5 MB are part of the
    // baseline and not of the load's growth.
    const qint64 before = PeakMemory::residentBytes();
    // When the peak cannot be reset, it may still hold an earlier high, so the memory check at the
    // end is skipped.
    const bool measured = PeakMemory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(image.load(path), FirmwareImage::Result::Loaded) << log.lines.join('\n').toStdString();
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = PeakMemory::peakBytes();

    // The last 1-byte record of the region is at 0x1D03F800.
    EXPECT_EQ(image.chunkCount(), int((0x1D03F800 - Start) / 16) + 1);
    // The record at 1D00F800 falls in chunk 0x7800 / 16 = 1920. Its single byte is 15 and the byte
    // after it is filler.
    EXPECT_EQ(image.chunk(int((0x1D00F800 - Start) / 16))[0], 15);
    EXPECT_EQ(image.chunk(int((0x1D00F800 - Start) / 16))[1], 0xFF);
    EXPECT_TRUE(log.lines.isEmpty());
    // Loose: sanitizer builds on a loaded machine read far slower (a plain build
    // takes about 30 ms; keeping every touched page took over 20 s).
    EXPECT_LT(elapsed, 15000);
    if (measured) {
        // The growth must stay below 64 MiB even though the records are scattered over far more
        // addresses than the region has.
        EXPECT_LT(peak - before, 64 * 1024 * 1024) << "peak " << peak << ", before " << before;
    }
}

} // namespace
