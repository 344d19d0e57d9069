// Reading a full-region Intel HEX image (16-byte records): the reader's whole-file
// check and the image build, beside srec_cat converting the same file to binary.
// Then the image build of a hostile 5 MB file (one short record per 4 KiB page
// across the address space): time and peak memory.
//
//   hexread_bench [runs]

#include "support/HexImage.h"
#include "support/PeakMemory.h"

#include "core/Globals.h"
#include "device/FirmwareImage.h"
#include "device/MCULoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Calls fn the given number of times and returns the shortest time in milliseconds. ok is only
// ever lowered here, so a caller sets it to true before each measure; otherwise an earlier failure
// would carry over.
double bestMs(int runs, const std::function<bool()>& fn, bool& ok)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // fn() stands on the left of && so that it still runs, and is timed, after an earlier run
        // has failed.
        ok = fn() && ok;
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void sparseRows(const QTemporaryDir& dir, int runs)
{
    const QByteArray text = HexImage::pagesAcrossAddressSpace(5 * 1024 * 1024).text();
    const QString path = dir.filePath("hostile.hex");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return;
    // Closing flushes the buffered text to disk before load() opens the file by its path.
    file.close();

    bool ok = true;
    qint64 growth = 0;
    const double ms = bestMs(runs, [&] {
        FirmwareImage image;
        // The resident size is read and the peak reset before each load, so the difference covers
        // this load alone. The image is still alive when the peak is read. Time keeps the best
        // run, growth the worst.
        const qint64 before = PeakMemory::residentBytes();
        PeakMemory::resetPeak();
        const bool loaded = image.load(path) == FirmwareImage::Result::Loaded;
        growth = std::max(growth, PeakMemory::peakBytes() - before);
        return loaded;
    }, ok);
    std::printf("Hostile file: %lld bytes of Intel HEX, one 1-byte record per 4 KiB page across 4 GiB\n",
                (long long)text.size());
    std::printf("  FirmwareImage::load      %8.2f ms, peak memory growth %.1f MB (goal < 500 ms, < 64 MB)%s\n", ms,
                growth / 1048576.0, ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max raises that to one run, so bestMs always
    // has a time to return.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QByteArray bytes = HexImage::pattern(FirmwareImage::RegionSize, 2);
    const QByteArray text = HexImage::fullImage(bytes).text();
    const QString path = dir.filePath("zarno0104.hex");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    std::printf("Image: %lld bytes of Intel HEX, %d data records, best of %d runs\n", (long long)text.size(),
                FirmwareImage::RegionChunks, runs);

    bool ok = true;
    const double verify = bestMs(runs, [&] { return MCULoader::Verify(path); }, ok);
    std::printf("  MCULoader::Verify        %8.2f ms%s\n", verify, ok ? "" : "  FAILED");

    ok = true;
    // The comparison reads RegionSize bytes from chunk 0 onwards, so it relies on the chunks lying
    // back to back in memory. Its copy and compare count in the time.
    const double build = bestMs(runs, [&] {
        FirmwareImage image;
        return image.load(path) == FirmwareImage::Result::Loaded && image.reachesRegionEnd()
            && QByteArray(reinterpret_cast<const char*>(image.chunk(0)), FirmwareImage::RegionSize) == bytes;
    }, ok);
    std::printf("  FirmwareImage::load      %8.2f ms%s\n", build, ok ? "" : "  FAILED");

    sparseRows(dir, runs);

    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    if (srecCat.isEmpty()) {
        std::printf("  srec_cat                 not found\n");
        return 0;
    }
    const QString out = dir.filePath("image.bin");
    // The crop keeps 0x1D040000 - 0x1D008000 = 0x38000 (229,376) bytes, and the negative offset
    // moves them down to address 0. Without it the binary would not start with the region's first
    // byte and could not equal bytes.
    const QStringList args{path, "-intel", "-crop", "0x1D008000", "0x1D040000", "-offset", "-0x1D008000",
                           "-o", out, "-binary"};
    ok = true;
    // Each time includes starting the process and reading its output back.
    const double srec = bestMs(runs, [&] {
        QProcess p;
        p.start(srecCat, args);
        // The exit code means something only after a normal exit, so the exit status is tested
        // first.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        QFile bin(out);
        return bin.open(QIODevice::ReadOnly) && bin.readAll() == bytes;
    }, ok);
    std::printf("  srec_cat to binary       %8.2f ms (a process of its own)%s\n", srec, ok ? "" : "  FAILED");
    return 0;
}
