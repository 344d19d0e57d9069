// The Intel HEX reader: whole-file checks as one table, then the reader state a
// pass leaves behind.

#include "support/HexImage.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include "device/MCULoader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// BadChar is matched against desktop.messages, since a bad digit puts up a message box; the five
// texts after it are matched against log lines. The comparisons are exact, so a changed word in
// the loader fails here.
const QString BadChar = QStringLiteral("ERROR: Bad character in BIN file");
const QString NoEnd = QStringLiteral("End File record was not found");
const QString NoStart = QStringLiteral("Expected start character \":\" not found");
const QString BadSum = QStringLiteral("Intel Hex checksum verification failed");
const QString BadType = QStringLiteral("Intel Hex file contains an unrecognized record type");
const QString BadLength = QStringLiteral("Intel Hex record has an invalid length");

QByteArray rec(quint8 type, quint16 offset, const QByteArray& data) { return HexImage::record(type, offset, data); }
const QByteArray Eof = ":00000001FF";
// Four bytes at offset 0x0010. The hex digits A and F among them give the lower-case row of the
// table something to convert.
const QByteArray Data = rec(0, 0x0010, QByteArray::fromHex("0102A0FF"));

// Each test gets a new folder and new recorders, so nothing logged in one reaches another. Within
// a test the recorders keep adding up, and a loop over rows has to clear them itself.
class MCULoaderTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content, const QString& name = QStringLiteral("image.hex"))
    {
        return writeFile(dir.filePath(name), content);
    }
    QTemporaryDir dir;
    LogRecorder log;
    RecordingDesktop desktop;
};

TEST_F(MCULoaderTest, VerifyReadsUpToTheEndOfFileRecord)
{
    // Index 2 lies between the two digits of the length byte, so the text begins ":0", CR LF, "4".
    // Line ends are skipped even there, while the blank put into Eof after its length byte counts
    // as a bad character.
    QByteArray splitByte = Data + "\r\n" + Eof;
    splitByte.insert(2, "\r\n");
    QByteArray blankInside = Eof;
    blankInside.insert(3, ' ');
    // Here log is the exact list of lines expected, in order, and boxes the number of message
    // boxes. The bad checksum row sums to 01 + 01 = 02, which needs FE but carries FF. For the
    // wrong-length rows, type 1 takes no data, types 2 and 4 take two bytes, types 3 and 5 four.
    // Data with zero bytes is given with its size, because a plain literal would end at the first
    // zero.
    const struct Row {
        const char* name;
        QByteArray content;
        bool ok;
        QStringList log;
        int boxes;
    } rows[] = {
        {"end-of-file record only", Eof + "\r\n", true, {}, 0},
        {"records separated by CR LF", Data + "\r\n" + Eof + "\r\n", true, {}, 0},
        {"by LF", Data + "\n" + Eof + "\n", true, {}, 0},
        {"by CR", Data + "\r" + Eof, true, {}, 0},
        {"by nothing", Data + Eof, true, {}, 0},
        {"line end between the digits of a byte", splitByte, true, {}, 0},
        {"lower-case digits", (Data + "\n" + Eof).toLower(), true, {}, 0},
        {"start addresses of four bytes", rec(3, 0, QByteArray("\0\0\0\1", 4)) + rec(5, 0, "\1\2\3\4") + Data + Eof, true, {}, 0},
        {"anything after the end-of-file record is not read", Eof + "\r\nnot a record at all", true, {}, 0},
        {"blank before a record", " " + Eof, false, {NoStart}, 0},
        {"blank inside a record", blankInside, false, {}, 1},
        {"several bad digits in one record show one box", ":02000000ZZZZFE\r\n" + Eof, false, {}, 1},
        {"bad checksum", ":0100000001FF\r\n" + Eof, false, {BadSum}, 0},
        {"record type 6", rec(6, 0, {}) + Eof, false, {BadType}, 0},
        {"no end-of-file record, ends after a checksum", Data, false, {NoEnd, NoStart}, 0},
        {"no end-of-file record, ends with a line end", Data + "\r\n", false, {NoEnd, NoStart}, 0},
        {"empty file", "", false, {NoEnd, NoStart}, 0},
        {"record cut short", Data + "\r\n:1080000", false, {NoEnd}, 1},
        {"end-of-file record with a data byte", rec(1, 0, QByteArray(1, 0)) + Eof, false, {BadLength}, 0},
        {"segment address of one byte", rec(2, 0, "\x10") + Eof, false, {BadLength}, 0},
        {"linear address of three bytes", rec(4, 0, QByteArray("\x1D\0\0", 3)) + Eof, false, {BadLength}, 0},
        {"start segment address of two bytes", rec(3, 0, QByteArray("\0\0", 2)) + Eof, false, {BadLength}, 0},
        {"start linear address without bytes", rec(5, 0, {}) + Eof, false, {BadLength}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.lines.clear();
        desktop.messages.clear();
        EXPECT_EQ(MCULoader::Verify(write(row.content)), row.ok);
        EXPECT_EQ(log.lines, row.log);
        // The list constructor makes that many copies of BadChar, so 0 gives an empty list and
        // demands that no box came up.
        EXPECT_EQ(desktop.messages, QStringList(row.boxes, BadChar));
    }

    // A file that does not exist fails without a log line, unlike an empty one, which logs two.
    log.lines.clear();
    EXPECT_FALSE(MCULoader::Verify(dir.filePath("missing.hex")));
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MCULoaderTest, ValidateIntelHexReadsFromTheFirmwareFolder)
{
    write(Eof, "zarno0104.hex");
    const struct {
        const char* name;
        QString folder;
    } rows[] = {
        {"stored with its trailing separator", dir.path() + '/'},
        {"stored without it", dir.path()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both forms of the folder must lead to the same file. The name that was never written
        // shows that success depends on the file being there.
        Globals::m_FolderPath = row.folder;
        EXPECT_TRUE(MCULoader::ValidateIntelHex("zarno0104.hex"));
        EXPECT_FALSE(MCULoader::ValidateIntelHex("zarno0105.hex"));
    }
    // The folder path is global and outlives the test, while the temporary folder is deleted with
    // the fixture.
    Globals::m_FolderPath.clear();
}

TEST_F(MCULoaderTest, DataRecordsCarryTheirFullAddress)
{
    MCULoader reader;
    // Seven records take only four reads: an address record is used up by the same ReadNext that
    // returns the data record after it.
    ASSERT_TRUE(reader.Open(write(":020000041D00DD\r\n:10800000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF80\r\n"
                                  ":020000021000EC\r\n" + rec(0, 0x0004, "\x42") + "\r\n"
                                  ":02000004FFFFFC\r\n" + rec(0, 0xFFFF, "\x43") + "\r\n" + Eof)));
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_dwOffset, 0x1D000000u);
    // The upper half 0x1D00 is shifted up by 16 bits to 0x1D000000, and the record's own offset
    // 0x8000 is added.
    EXPECT_EQ(reader.m_dwAddress, 0x1D008000u);
    EXPECT_EQ(reader.m_bcb, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(reader.m_abData[i], 0xFF);
    // 0x10 + 0x80 + 16 * 0xFF = 0x1080; the low byte 0x80 is its own two's complement.
    EXPECT_EQ(reader.m_abData[16], 0x80); // the checksum byte follows the data

    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_dwOffset, 0x10000u); // segment 0x1000 times 16
    // The segment base replaces the earlier 0x1D000000 and is not added to it.
    EXPECT_EQ(reader.m_dwAddress, 0x10004u);

    ASSERT_TRUE(reader.ReadNext());
    // 0xFFFF0000 + 0xFFFF is the highest 32-bit address and must not wrap.
    EXPECT_EQ(reader.m_dwAddress, 0xFFFFFFFFu);

    // The end-of-file record is a successful read too, so a caller's loop has to look at
    // m_fIsEndOfFile to know when to stop.
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_TRUE(reader.m_fIsEndOfFile);
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST_F(MCULoaderTest, RecordBytesStayUntilOverwritten)
{
    const QByteArray full = HexImage::pattern(255, 7);
    const QByteArray sixteen = HexImage::pattern(16, 8);
    MCULoader reader;
    // The records get shorter, 255, 16 and then 4 bytes, so each leaves part of the one before it
    // in the buffer.
    ASSERT_TRUE(reader.Open(write(rec(0, 0, full) + rec(0, 0x100, sixteen) + rec(0, 0x200, "\1\2\3\4") + Eof)));
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_abData[255], HexImage::checksum(0, 0, full)); // 255 bytes: checksum at the last index
    ASSERT_TRUE(reader.ReadNext());
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_bcb, 4);
    EXPECT_EQ(reader.m_abData[3], 4);
    EXPECT_EQ(reader.m_abData[4], HexImage::checksum(0, 0x200, "\1\2\3\4"));
    // After the last read, indexes 0 to 3 hold its data and 4 its checksum; 5 to 15 still come
    // from the 16-byte record, and 16 is that record's checksum. The cast is needed because the
    // elements of a QByteArray are char, which may be signed.
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(reader.m_abData[i], quint8(sixteen[i])) << i;
    EXPECT_EQ(reader.m_abData[16], HexImage::checksum(0, 0x100, sixteen));
}

TEST_F(MCULoaderTest, EveryPassStartsWithoutAnUpperAddress)
{
    MCULoader reader;
    ASSERT_TRUE(reader.Open(write(":020000041D00DD\r\n" + Eof)));
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_dwOffset, 0x1D000000u);
    // The same reader is opened again without a close. Had the old base stayed, the address below
    // would be 0x1D000010.
    ASSERT_TRUE(reader.Open(write(Data + Eof, "second.hex")));
    EXPECT_FALSE(reader.m_fIsEndOfFile);
    ASSERT_TRUE(reader.ReadNext());
    EXPECT_EQ(reader.m_dwAddress, 0x10u);
}

TEST_F(MCULoaderTest, NothingIsReadAfterAFailure)
{
    MCULoader reader;
    ASSERT_TRUE(reader.Open(write(":0100000001FF\r\n" + Data + Eof)));
    EXPECT_FALSE(reader.ReadNext());
    // A valid record follows the bad one, so a reader that carried on would succeed here. The
    // single log line shows that the second call reports nothing again.
    EXPECT_FALSE(reader.ReadNext());
    EXPECT_EQ(log.lines, QStringList{BadSum});
}

} // namespace
