#include "device/FirmwareImage.h"

#include "core/Globals.h"
#include "device/MCULoader.h"

#include <bitset>
#include <map>
#include <memory>

namespace {

// Every byte a file gives, in 4 KiB pages, to find records that disagree anywhere.
class SparseMemory {
public:
    static constexpr quint32 PageSize = 4096;
    struct Page {
        std::array<quint8, PageSize> bytes;
        std::bitset<PageSize> set;
    };

    // Stores the byte; false when the address already holds a different one.
    bool put(quint32 address, quint8 value)
    {
        Page& page = pageFor(address & ~(PageSize - 1));
        const quint32 i = address & (PageSize - 1);
        if (page.set[i])
            return page.bytes[i] == value;
        page.set[i] = true;
        page.bytes[i] = value;
        return true;
    }

    const Page* find(quint32 base) const
    {
        const auto it = pages_.find(base);
        return it == pages_.end() ? nullptr : it->second.get();
    }

private:
    Page& pageFor(quint32 base)
    {
        if (last_ && lastBase_ == base)
            return *last_;
        auto& slot = pages_[base];
        if (!slot)
            slot = std::make_unique<Page>();
        last_ = slot.get();
        lastBase_ = base;
        return *last_;
    }

    std::map<quint32, std::unique_ptr<Page>> pages_;
    Page* last_ = nullptr;
    quint32 lastBase_ = 0;
};

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

FirmwareImage::Result FirmwareImage::load(const QString& path)
{
    region_.assign(RegionSize, 0xFF);
    chunkCount_ = 0;

    MCULoader reader;
    if (!reader.Open(path))
        return Result::FileMissing;

    SparseMemory memory;
    while (!reader.m_fIsEndOfFile) {
        if (!reader.ReadNext())
            return Result::Refused;
        if (reader.m_fIsEndOfFile)
            break;
        for (int i = 0; i < reader.m_bcb; ++i) {
            const quint32 address = reader.m_dwAddress + quint32(i);
            if (!memory.put(address, reader.m_abData[i])) {
                Globals::SetStatusText(QStringLiteral("Firmware image gives two different values for address ")
                                           + hex8(address), false);
                return Result::Refused;
            }
        }
    }
    reader.Close();

    int lastChunk = -1;
    for (quint32 base = RegionStart; base < RegionEnd; base += SparseMemory::PageSize) {
        const SparseMemory::Page* page = memory.find(base);
        if (!page)
            continue;
        for (quint32 i = 0; i < SparseMemory::PageSize; ++i) {
            if (page->set[i]) {
                const quint32 offset = base + i - RegionStart;
                region_[offset] = page->bytes[i];
                lastChunk = int(offset / ChunkSize);
            }
        }
    }
    if (lastChunk < 0) {
        Globals::SetStatusText(QStringLiteral("Firmware image holds no data for the application region ")
                                   + hex8(RegionStart) + QStringLiteral(" to ") + hex8(RegionEnd - 1), false);
        return Result::Refused;
    }
    chunkCount_ = lastChunk + 1;
    return Result::Loaded;
}
