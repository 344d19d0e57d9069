#pragma once

#include "device/ProgramFrame.h"
#include "device/ProgramPacket.h"

struct hid_device_;

// The one open Zarno device on hidapi. Knows reports and checksums, nothing of
// commands or replies. The library is linked by the program (or replaced by the
// simulator in tests), not by the core library.
class ZarnoHid {
public:
    ZarnoHid() = delete;

    static constexpr unsigned short VendorId = 0x04D8;
    static constexpr unsigned short ProductId = 0xF15D;
    static constexpr int WireSize = 25;          // bytes of a packet
    static constexpr int InputReportSize = 32;   // as read, without a report number
    static constexpr int OutputReportSize = 33;  // as written, report number 0 first
    static constexpr int ReadTimeoutMs = 100;

    // Closes any open device, initialises the library and opens the first device
    // with the Zarno ids; true when a device is open afterwards.
    static bool Open();
    static void Close();
    static bool IsOpen();

    // Waits up to 100 ms for one input report and copies it into packet; false
    // (packet untouched) when no device is open or no whole packet arrived.
    static bool Read(ProgramPacket& packet);

    // Sets the checksum of frame.pkt (also when no device is open), then writes the
    // frame as one 33-byte report; true only when all 33 bytes were written.
    static bool Write(ProgramFrame& frame);

    // Sum modulo 256 of the packet's 25 wire bytes, cksm included as it stands.
    static quint8 AccumulateChecksum(const ProgramPacket& packet);
    // Sets cksm so that the 25 wire bytes sum to 0 modulo 256.
    static void SetChecksum(ProgramPacket& packet);

private:
    static hid_device_* m_device;
};
