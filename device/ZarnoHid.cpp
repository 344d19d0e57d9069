/*
 * Carries packets to and from the HID device over a single static handle that all callers share.
 * Write stamps the checksum and lays the packet out as bytes, while Read waits briefly for one
 * report and turns it back into a packet. Until Open succeeds, both return false.
 */
#include "device/ZarnoHid.h"

#include <hidapi.h>

hid_device_* ZarnoHid::m_device = nullptr;

namespace {

// Copies field by field, so struct padding and the host's byte order never reach the wire. Address
// 0x1D008000 goes out as 00 80 00 1D.
void toWire(const ProgramPacket& p, unsigned char* out)
{
    const auto addr = static_cast<quint32>(p.addr);
    out[0] = static_cast<unsigned char>(p.cmd);
    out[1] = p.pkno;
    out[2] = p.rw;
    out[3] = static_cast<unsigned char>(addr);
    out[4] = static_cast<unsigned char>(addr >> 8);
    out[5] = static_cast<unsigned char>(addr >> 16);
    out[6] = static_cast<unsigned char>(addr >> 24);
    for (int i = 0; i < 16; ++i)
        out[7 + i] = p.data[i];
    out[23] = p.cksm;
    out[24] = p.status;
}

void fromWire(const unsigned char* in, ProgramPacket& p)
{
    p.cmd = static_cast<char>(in[0]);
    p.pkno = in[1];
    p.rw = in[2];
    // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    p.addr = static_cast<qint32>(quint32(in[3]) | quint32(in[4]) << 8 | quint32(in[5]) << 16
                                 | quint32(in[6]) << 24);
    for (int i = 0; i < 16; ++i)
        p.data[i] = in[7 + i];
    p.cksm = in[23];
    p.status = in[24];
}

} // namespace

bool ZarnoHid::Open()
{
    Close();
    if (hid_init() != 0)
        return false;
    // With a null serial number, hidapi opens the first device that matches both IDs.
    m_device = hid_open(VendorId, ProductId, nullptr);
    if (!m_device)
        return false;
    hid_set_nonblocking(m_device, 1);
    return true;
}

void ZarnoHid::Close()
{
    if (m_device)
        hid_close(m_device);
    m_device = nullptr;
}

bool ZarnoHid::IsOpen() { return m_device != nullptr; }

bool ZarnoHid::Read(ProgramPacket& packet)
{
    if (!m_device)
        return false;
    unsigned char report[InputReportSize];
    // hidapi returns 0 on a time-out and -1 on an error. Both count as no packet here, so a device
    // that fails during a wait shows up as the engine's time-out.
    const int n = hid_read_timeout(m_device, report, sizeof report, ReadTimeoutMs);
    // The device sends whole reports; anything shorter than a packet counts as nothing.
    if (n < WireSize)
        return false;
    fromWire(report, packet);
    return true;
}

bool ZarnoHid::Write(ProgramFrame& frame)
{
    // Written into the caller's frame, so the packet must be complete by now.
    SetChecksum(frame.pkt);
    if (!m_device)
        return false;
    unsigned char report[OutputReportSize] = {};
    report[0] = frame.rpt;
    toWire(frame.pkt, report + 1);
    // Byte 0 is the report number and the packet starts at byte 1; the rest stays zero. A partial
    // write counts as a failure.
    return hid_write(m_device, report, sizeof report) == OutputReportSize;
}

quint8 ZarnoHid::AccumulateChecksum(const ProgramPacket& packet)
{
    unsigned char wire[WireSize];
    toWire(packet, wire);
    quint8 sum = 0;
    for (unsigned char b : wire)
        sum = static_cast<quint8>(sum + b);
    return sum;
}

void ZarnoHid::SetChecksum(ProgramPacket& packet)
{
    // Zeroed first because the sum covers this field too, and an old value would spoil it.
    packet.cksm = 0;
    // Makes all 25 bytes add up to 0 modulo 256. A sync packet holds just 'U', 0x55, so its
    // checksum is 0xAB and the total 0x100.
    packet.cksm = static_cast<quint8>(0u - AccumulateChecksum(packet));
}
