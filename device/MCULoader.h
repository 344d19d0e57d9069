#pragma once

#include <QFile>
#include <QString>
#include <array>
#include <vector>

// Intel HEX reader: one pass over one file, record by record, every record's
// checksum verified and the 32-bit address of its data tracked. Reports its own
// faults: a bad hexadecimal digit by a message box, everything else by a main-log
// line; the caller sees only the false result.
class MCULoader {
public:
    MCULoader() = default;
    MCULoader(const MCULoader&) = delete;
    MCULoader& operator=(const MCULoader&) = delete;

    // Reads the whole file at path; true only when every record up to and including
    // the end-of-file record read without an error. A missing file gives false
    // without a report.
    static bool Verify(const QString& path);
    // Verify of a file of the firmware folder.
    static bool ValidateIntelHex(const QString& name);

    // No firmware image comes near this size; a larger file is refused unread.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // Starts a pass on the file; false when it cannot be opened (no report) or is
    // larger than MaxFileSize (reported, m_fIsTooLarge set).
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return bs.isOpen(); }

    // Reads records up to and including the next data or end-of-file record; true
    // when that happened without an error. After an error it reads nothing more.
    bool ReadNext();

    // Reader state of the current pass.
    quint16 m_wCheckSum = 0;          // running sum of the current record's bytes
    bool m_fIsReadOK = false;         // no error so far in this pass
    quint32 m_dwAddress = 0;          // address of the last data record
    quint8 m_bcb = 0;                 // byte count of the last record
    std::array<quint8, 256> m_abData{}; // its data bytes, then its checksum byte
    quint32 m_dwOffset = 0;           // upper address from the last type 2 or 4 record
    bool m_fIsEndOfFile = false;      // the end-of-file record has been read
    bool m_fIsTooLarge = false;       // the last Open refused the file for its size

private:
    // Next character that is not a line end; 0 at the end of the file (reported).
    char ReadChar();
    // Value of a hexadecimal digit, or -1 after reporting a bad one.
    static int NibbleToBin(char digit);
    // Next byte from two digits, added to the checksum; false after a bad digit.
    bool ReadByte(quint8& byte);
    bool ReadWord(quint16& word);
    bool fail(const QString& line);

    QFile bs;
    std::vector<char> buffer_;
    qint64 bufferPos_ = 0;
    qint64 bufferLen_ = 0;
};
