/*
 * Runs a firmware load from the first device check to the offer to quit. SendAllTimer_Action
 * handles the windows around ZarnoLoader, which builds the image, prepares the bootloader, has
 * sendImage write the chunks and then compares revisions. Chunks travel through the engine's
 * shared WriteFrame, and Globals::m_ProgressWinOpen decides whether the engine's own lines reach
 * the progress log. Events are pumped after each acknowledged chunk, so other handlers can run in
 * the middle of a load.
 */
#include "device/FirmwareLoader.h"

#include "core/Desktop.h"
#include "core/EventPump.h"
#include "core/Globals.h"
#include "device/BootloaderEngine.h"
#include "device/FirmwareImage.h"
#include "device/LoadHost.h"

#include <QDir>

#include <algorithm>

FirmwareLoader::FirmwareLoader(BootloaderEngine& engine, LoadHost& host) : engine_(engine), host_(host) {}

void FirmwareLoader::bothLogs(const QString& text)
{
    Globals::SetStatusText(text, false);
    host_.progressLog(text);
}

void FirmwareLoader::SendAllTimer_Action()
{
    if (!host_.checkZarnoRevisions())
        return;
    host_.checklocalfiles();

    bool loaded = false;
    if (!host_.hasRequiredFiles()) {
        const QString missing = QStringLiteral("One or more required firmware files is missing.");
        const QString copy = QStringLiteral("Copy new files from Brontel server");
        Globals::SetStatusText(missing, false);
        Globals::SetStatusText(copy, false);
        Desktop::get().messageBox(missing + QStringLiteral("\n\n") + copy);
    } else {
        host_.showProgressWindow();
        // From here the engine's progress lines are let through; the flag follows the window's
        // appearance so that none comes before it.
        Globals::m_ProgressWinOpen = true;
        host_.progressLog(QStringLiteral("Brontel Zarno Utility for Linux revision ") + host_.shortVersion());
        host_.setProgressValue(0);
        loaded = ZarnoLoader();
        if (!loaded)
            Globals::SetStatusText(QStringLiteral("Zarno firmware load failed"), false);
        if (Globals::m_TraceMode) {
            host_.setProgressCloseEnabled(true);
            host_.progressLog(QStringLiteral("Click \"Close\" to close this window"));
            // ZarnoLoader can leave the maximum at 0, so a range is set again to show a full bar.
            host_.setProgressMaximum(100);
            host_.setProgressValue(100);
            host_.repaintNow();
        } else {
            host_.closeProgressWindow();
        }
    }
    // Cleared before the second device check, even if trace mode has left the window open, so the
    // engine's lines from that check stay out of the progress log.
    Globals::m_ProgressWinOpen = false;
    host_.checkZarnoRevisions();
    Globals::SetStatusText(QStringLiteral("Ready"), false);
    host_.enableSendButton();
    DoEvents(-1);

    // endBusy() must stand first: with loaded in front of it, a failed load would skip the call
    // and the busy state would not end here.
    if (host_.endBusy() && loaded
        && host_.askYesNo(QStringLiteral("Zarno firmware load has completed successfully\n"
                                         "Remove Zarno power and reconnect it to your transceiver"),
                          QStringLiteral("Do you want to quit the Zarno Utility?"), QStringLiteral("No")))
        host_.quitApplication();
}

// Shared exit that refreshes the installed-revision label, which may still read "Loading", and
// passes the result through unchanged.
bool FirmwareLoader::tail(bool result)
{
    host_.setInstalledRevisionText(Globals::m_strMcuRevision);
    host_.repaintNow();
    return result;
}

bool FirmwareLoader::sendImage(const FirmwareImage& image)
{
    // Refers to the engine's own outgoing packet, so filling it here is all the preparation a '!'
    // command needs; the engine sets the command character and ZarnoHid::Write the checksum.
    ProgramPacket& pkt = engine_.WriteFrame.pkt;
    int sent = 0;
    for (int i = 0; i < image.chunkCount(); ++i) {
        const quint32 address = image.chunkAddress(i);
        // The address is split into a 128-byte row and a chunk number from 0 to 7 within it. Chunk
        // 9 lies at 0x1D008090, which gives row 0x1D008080 and pkno 1.
        pkt.addr = static_cast<qint32>(address & ~quint32(127));
        pkt.pkno = static_cast<quint8>((address & 127) / 16);
        std::copy_n(image.chunk(i), FirmwareImage::ChunkSize, pkt.data.begin());
        if (!engine_.ZarnoWriteReadResponse('!'))
            return false;
        sent += FirmwareImage::ChunkSize;
        host_.setProgressValue(sent);
        DoEvents(-1);
    }
    // A short image ends without the end-of-image packet.
    if (!image.reachesRegionEnd())
        return true;
    // This address makes the engine wait for 'B' instead of 'A'. The chunk number and data are
    // cleared because the packet still holds the last chunk.
    pkt.addr = static_cast<qint32>(BootloaderEngine::EndOfImage);
    pkt.pkno = 0;
    pkt.data.fill(0);
    return engine_.ZarnoWriteReadResponse('!');
}

bool FirmwareLoader::ZarnoLoader()
{
    const QString name = RevisionedFilename::m_mstrPath;
    FirmwareImage image;
    // Joined with a separator: a hand-edited preference file may leave off the folder's trailing "/".
    const FirmwareImage::Result read = image.load(QDir(Globals::m_FolderPath).filePath(name));
    // Neither the image nor the reader reports a missing file, and no command is sent. A refused
    // file goes on instead, skipping the bootloader steps but not the revision check.
    if (read == FirmwareImage::Result::FileMissing)
        return tail(false);

    // The bar is scaled to the full region in bytes, so a short image stops partway: three chunks
    // reach 48 of 229,376.
    host_.setProgressMaximum(FirmwareImage::RegionSize);
    host_.repaintNow();

    // The order matters, since each step runs only if those before it succeeded. Erasing comes
    // last, so a refused image or a failed unlock leaves the flash as it was.
    const bool prepared = read == FirmwareImage::Result::Loaded && engine_.ZarnoSync() && engine_.ZarnoBootVersion()
        && engine_.ZarnoAppVersion() && engine_.ZarnoUnlock() && engine_.ZarnoEraseFlash();

    bool sent = false;
    if (prepared) {
        host_.setInstalledRevisionText(QStringLiteral("Loading"));
        bothLogs(QStringLiteral("Sending firmware file \"") + name + QStringLiteral("\" to Zarno"));
        host_.repaintNow();
        sent = sendImage(image);
    }

    host_.setProgressMaximum(0);
    host_.repaintNow();
    DoEvents(-1);

    // The device restarts after the end-of-image packet; the revision check still
    // runs after an earlier failure, for the installed-revision label.
    DoEvents(500);
    if (!host_.checkZarnoRevisions()) {
        bothLogs(QStringLiteral("Zarno is not responding"));
        return false;
    }
    const QString available = host_.availableRevisionText();
    // Compared even after an earlier failure, so the log also says when the device does not run
    // the offered revision.
    if (available.compare(Globals::m_strMcuRevision, Qt::CaseInsensitive) != 0) {
        bothLogs(QStringLiteral("Firmware load verification failed"));
        return tail(false);
    }
    // Matching revisions do not prove a load: when the installed revision is sent again, they can
    // agree although a step failed.
    if (!prepared || !sent)
        return tail(false);

    Globals::SetStatusText(QStringLiteral("Loaded Zarno firmware revision \"") + available
                               + QStringLiteral("\"\nZarno responded with revision \"") + Globals::m_strMcuRevision
                               + QLatin1Char('"'),
                           false);
    host_.progressLog(QStringLiteral("Loaded Zarno firmware revision ") + available
                      + QStringLiteral("\nZarno responded with revision ") + Globals::m_strMcuRevision);
    const QString complete = QStringLiteral("Zarno verification succeeded\nZarno firmware load is complete");
    host_.progressLog(complete);
    host_.repaintNow();
    Globals::SetStatusText(complete, false);
    return tail(true);
}
