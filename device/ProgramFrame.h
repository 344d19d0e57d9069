#pragma once

#include "device/ProgramPacket.h"

// One outgoing report: the HID report number and the packet behind it.
struct ProgramFrame {
    quint8 rpt = 0;               // hidapi's leading report number, always 0
    ProgramPacket pkt;
};
