#pragma once

#include <QtGlobal>
#include <array>

// One bootloader packet. On the wire it is 25 bytes in both directions:
// cmd, pkno, rw, addr (little-endian), data[16], cksm, status.
struct ProgramPacket {
    char cmd = 0;                 // command character; 0 until one is set
    quint8 pkno = 0;              // 16-byte chunk within a 128-byte row
    quint8 rw = 0;                // never set by the program
    qint32 addr = 0;              // row base, the end-of-image marker, or 0
    std::array<quint8, 16> data{};
    quint8 cksm = 0;
    quint8 status = 0;            // reply status: 0 (none), 'A', 'B' or a wrong one
};
