#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// The application image of a firmware file, built from the whole Intel HEX file
// before anything is sent: every data record's bytes at their own addresses, the
// application region cut into 16-byte chunks, gaps filled with 0xFF.
class FirmwareImage {
public:
    static constexpr quint32 RegionStart = 0x1D008000;
    static constexpr quint32 RegionEnd = 0x1D040000;   // one past the last byte
    static constexpr int RegionSize = int(RegionEnd - RegionStart); // 229,376
    static constexpr int ChunkSize = 16;
    static constexpr int RegionChunks = RegionSize / ChunkSize;   // 14,336

    enum class Result {
        Loaded,      // a sound image with data in the region
        FileMissing, // the file cannot be opened; nothing was reported
        Refused,     // the reader or the image check reported why
    };

    // Reads and checks the file. Data outside the region is read and checked for
    // form but neither kept nor sent. An image with no data in the region, with two
    // records giving different bytes for one address of the region, or a file too
    // large to be read, is refused with a main-log line.
    Result load(const QString& path);

    // Chunks to send: from RegionStart up to the last chunk that holds image data.
    int chunkCount() const { return chunkCount_; }
    quint32 chunkAddress(int index) const { return RegionStart + quint32(index) * ChunkSize; }
    const quint8* chunk(int index) const { return region_.data() + qsizetype(index) * ChunkSize; }
    // The image reaches the region's last chunk, so the end-of-image packet follows.
    bool reachesRegionEnd() const { return chunkCount_ == RegionChunks; }

private:
    std::vector<quint8> region_;
    int chunkCount_ = 0;
};
