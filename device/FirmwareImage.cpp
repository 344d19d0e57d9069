/*
 * Builds the application region in memory from a hex file, so that a bad record anywhere refuses
 * the file before any chunk can be sent. MCULoader supplies the data records, load() copies the
 * bytes that fall inside the region, and the highest chunk written decides how many are sent.
 */
#include "device/FirmwareImage.h"

#include "core/Globals.h"
#include "device/MCULoader.h"

#include <algorithm>

namespace {

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

FirmwareImage::Result FirmwareImage::load(const QString& path)
{
    // Drops any earlier image, so a load that fails leaves a chunk count of 0.
    region_.assign(RegionSize, 0xFF);
    chunkCount_ = 0;

    MCULoader reader;
    if (!reader.Open(path))
        return reader.m_fIsTooLarge ? Result::Refused : Result::FileMissing;

    // Only the region is kept: data elsewhere is read and checked for form, so
    // the memory used never depends on what the file holds.
    std::vector<bool> written(RegionSize, false);
    int lastChunk = -1;
    while (!reader.m_fIsEndOfFile) {
        if (!reader.ReadNext())
            return Result::Refused;
        if (reader.m_fIsEndOfFile)
            break;
        for (int i = 0; i < reader.m_bcb; ++i) {
            const quint32 address = reader.m_dwAddress + quint32(i);
            if (address < RegionStart || address >= RegionEnd)
                continue;
            const quint32 offset = address - RegionStart;
            const quint8 value = reader.m_abData[i];
            // The flag is needed because 0xFF in region_ may be filler or real data. A repeated
            // address is accepted when both bytes agree.
            if (written[offset] && region_[offset] != value) {
                Globals::SetStatusText(QStringLiteral("Firmware image gives two different values for address ")
                                           + hex8(address), false);
                return Result::Refused;
            }
            written[offset] = true;
            region_[offset] = value;
            // Tracks the highest chunk whatever the record order. A last byte at offset 37 lies in
            // chunk 2, so three chunks are sent, including earlier ones that hold only filler.
            lastChunk = std::max(lastChunk, int(offset / ChunkSize));
        }
    }
    reader.Close();

    if (lastChunk < 0) {
        Globals::SetStatusText(QStringLiteral("Firmware image holds no data for the application region ")
                                   + hex8(RegionStart) + QStringLiteral(" to ") + hex8(RegionEnd - 1), false);
        return Result::Refused;
    }
    chunkCount_ = lastChunk + 1;
    return Result::Loaded;
}
