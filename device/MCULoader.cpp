/*
 * Reads Intel HEX text through a buffer and hands it out one data record at a time. ReadNext
 * builds on ReadByte and ReadWord, which draw digits from ReadChar and add up the checksum on the
 * way. A caller opens a file, then calls ReadNext until it fails or m_fIsEndOfFile is set, using
 * the record fields before the next call overwrites them. The first error clears m_fIsReadOK,
 * which stops the pass until another Open.
 */
#include "device/MCULoader.h"

#include "core/Desktop.h"
#include "core/Globals.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr qint64 BufferSize = 64 * 1024;
}

bool MCULoader::Verify(const QString& path)
{
    MCULoader reader;
    if (!reader.Open(path))
        return false;
    // Only the end-of-file record ends a sound file.
    bool result = true;
    while (result && !reader.m_fIsEndOfFile)
        result = reader.ReadNext();
    reader.Close();
    return result;
}

bool MCULoader::ValidateIntelHex(const QString& name)
{
    // Joined with a separator whatever the stored folder path ends with.
    return Verify(QDir(Globals::m_FolderPath).filePath(name));
}

bool MCULoader::Open(const QString& path)
{
    Close();
    m_fIsTooLarge = false;
    if (path.isEmpty())
        return false;
    bs.setFileName(path);
    if (!bs.open(QIODevice::ReadOnly))
        return false;
    if (bs.size() > MaxFileSize) {
        bs.close();
        m_fIsTooLarge = true;
        Globals::SetStatusText(QStringLiteral("The firmware file \"") + QFileInfo(path).fileName()
                                   + QStringLiteral("\" is larger than 16 MiB and was not read"),
                               false);
        return false;
    }
    buffer_.resize(BufferSize);
    bufferPos_ = bufferLen_ = 0;
    m_fIsReadOK = true;
    m_fIsEndOfFile = false;
    // Addresses start with no upper part until a type 2 or type 4 record sets one.
    m_dwOffset = 0;
    return true;
}

void MCULoader::Close()
{
    bs.close();
    bufferPos_ = bufferLen_ = 0;
}

// Returns false in every case, so a caller can report and give up in one statement.
bool MCULoader::fail(const QString& line)
{
    Globals::SetStatusText(line, false);
    m_fIsReadOK = false;
    return false;
}

// Line ends are skipped wherever they stand, even inside a record. The 0 returned at the end of
// the file is neither ':' nor a hexadecimal digit, so the calling step fails too.
char MCULoader::ReadChar()
{
    for (;;) {
        if (bufferPos_ == bufferLen_) {
            // A closed file is treated like an exhausted one, and so is a read error, since both
            // give a length of zero or less.
            bufferLen_ = bs.isOpen() ? bs.read(buffer_.data(), BufferSize) : -1;
            bufferPos_ = 0;
            if (bufferLen_ <= 0) {
                bufferLen_ = 0;
                fail(QStringLiteral("End File record was not found"));
                return 0;
            }
        }
        const char c = buffer_[bufferPos_++];
        if (c != '\r' && c != '\n')
            return c;
    }
}

int MCULoader::NibbleToBin(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

bool MCULoader::ReadByte(quint8& byte)
{
    const int high = NibbleToBin(ReadChar());
    // The second digit is not read after a bad first one.
    const int low = high < 0 ? -1 : NibbleToBin(ReadChar());
    if (high < 0 || low < 0) {
        // The first bad digit ends the record: one box, no further reading.
        m_fIsReadOK = false;
        Desktop::get().messageBox(QStringLiteral("ERROR: Bad character in BIN file"));
        return false;
    }
    byte = static_cast<quint8>(high * 16 + low);
    // The sum may wrap at 16 bits without harm, because only its low byte is tested.
    m_wCheckSum = static_cast<quint16>(m_wCheckSum + byte);
    return true;
}

bool MCULoader::ReadWord(quint16& word)
{
    quint8 first = 0, second = 0;
    if (!ReadByte(first) || !ReadByte(second))
        return false;
    // The high byte comes first in the file: the digits "8010" give 0x8010.
    word = static_cast<quint16>(first * 256 + second);
    return true;
}

bool MCULoader::ReadNext()
{
    for (;;) {
        if (!m_fIsReadOK)
            return false;
        if (m_fIsEndOfFile) // nothing after the end-of-file record is read
            return true;
        if (ReadChar() != ':')
            return fail(QStringLiteral("Expected start character \":\" not found"));

        m_wCheckSum = 0;
        quint8 count = 0, type = 0;
        quint16 offset = 0;
        if (!ReadByte(count) || !ReadWord(offset) || !ReadByte(type))
            return false;
        m_bcb = count;
        // The largest count, 255, makes 256 bytes with the checksum, exactly the size of m_abData.
        for (int i = 0; i <= count; ++i) { // the data bytes, then the checksum byte
            if (!ReadByte(m_abData[i]))
                return false;
        }
        // The checksum byte brings the record's sum to a multiple of 256. For ":00000001FF" the
        // bytes 01 and FF add up to 0x100, whose low byte is 0.
        if ((m_wCheckSum & 0xFF) != 0)
            return fail(QStringLiteral("Intel Hex checksum verification failed"));

        if (type > 5)
            return fail(QStringLiteral("Intel Hex file contains an unrecognized record type"));
        // Indexed by record type, which the check above limits to 0 to 5. The -1 is a placeholder,
        // as a data record may have any length.
        static constexpr int lengths[] = {-1, 0, 2, 4, 2, 4};
        if (type != 0 && count != lengths[type])
            return fail(QStringLiteral("Intel Hex record has an invalid length"));

        // Data and end-of-file records return to the caller; the other types leave the switch and
        // the loop reads on.
        switch (type) {
        case 0:
            m_dwAddress = m_dwOffset + offset;
            return true;
        case 1:
            m_fIsEndOfFile = true;
            return true;
        case 2:
            // A type 2 value is multiplied by 16, so 0x1000 gives 0x10000. It replaces the earlier
            // upper address instead of adding to it.
            m_dwOffset = (quint32(m_abData[0]) * 256 + m_abData[1]) * 16;
            break;
        case 4:
            // A type 4 value forms the upper 16 bits: 0x1D00 gives 0x1D000000, and a data record
            // at offset 0x8000 then lies at 0x1D008000, the start of the application region.
            m_dwOffset = (quint32(m_abData[0]) * 256 + m_abData[1]) * 65536;
            break;
        default: // 3 and 5: start addresses, of no use here
            break;
        }
    }
}
