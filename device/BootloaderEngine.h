#pragma once

#include "device/ProgramFrame.h"
#include "device/ProgramPacket.h"

#include <QString>

class ProgressSink;

// The bootloader command layer: one command packet written, replies polled until
// the expected status or the time-out, and the five commands built on it. Writes
// its lines to the main log (Globals::SetStatusText) and, while the progress window
// is open, to the progress log.
class BootloaderEngine {
public:
    static constexpr int CommandTimeoutMs = 1000;
    static constexpr int EraseTimeoutMs = 8000;
    static constexpr quint32 EndOfImage = 0x8FFFFFFF;

    explicit BootloaderEngine(ProgressSink* progress = nullptr);
    void setProgressSink(ProgressSink* progress) { progress_ = progress; }

    // The one outgoing frame; the loader fills WriteFrame.pkt before a '!' command.
    ProgramFrame WriteFrame;
    // The last report read by any command.
    ProgramPacket ResponsePacket;

    // Closes and reopens the device; sets Globals::m_FirmwareStatus.
    void OpenHid();
    // Sends cmd and waits for its reply; true when the expected status came in time.
    bool ZarnoWriteReadResponse(char cmd);

    bool ZarnoSync();
    bool ZarnoBootVersion();
    bool ZarnoAppVersion();
    bool ZarnoUnlock();
    bool ZarnoEraseFlash();

    // Two upper-case hexadecimal digits for a byte value.
    static QString Hex2(qint64 value);
    // The device's revision byte as shown: "NN.NN".
    static QString revisionText(quint8 value);

private:
    bool command(char cmd, const char* name);
    void failureLine(const QString& text);
    void progressLine(const QString& text);

    ProgressSink* progress_ = nullptr;
};
