#pragma once

#include <QString>

class BootloaderEngine;
class FirmwareImage;
class LoadHost;

// The firmware load: the send timer's action and the load sequence, with the
// windows reached through LoadHost.
class FirmwareLoader {
public:
    FirmwareLoader(BootloaderEngine& engine, LoadHost& host);

    // One whole load with its windows: device check, folder check, progress window,
    // the load sequence, the second device check, "Ready" and, after a successful
    // load, the offer to quit.
    void SendAllTimer_Action();

    // The load sequence for the file RevisionedFilename::m_mstrPath of the firmware folder:
    // build and check the image, prepare the bootloader, send the chunks and the
    // end-of-image packet, wait half a second and check the device's revision. True
    // only when every step succeeded and the device reports the image's revision.
    bool ZarnoLoader();

private:
    bool sendImage(const FirmwareImage& image);
    bool tail(bool result);
    void bothLogs(const QString& text);

    BootloaderEngine& engine_;
    LoadHost& host_;
};
