#pragma once

#include "core/Globals.h"
#include "device/ZarnoHid.h"
#include "tools/hidsim/HidSim.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

// Puts the device link, the simulated device and the shared device state back to
// a fresh start.
inline void resetDeviceLink()
{
    ZarnoHid::Close();
    hidsim::device().reset();
    Globals::m_TraceMode = false;
    Globals::m_Verbose = false;
    Globals::m_ProgressWinOpen = false;
    Globals::m_FirmwareStatus.clear();
    Globals::m_strMcuRevision.clear();
}

// Trace lines with their measured milliseconds replaced by "#".
inline QStringList withoutTimes(QStringList lines)
{
    static const QRegularExpression ms(QStringLiteral("' \\d+ ms$"));
    for (QString& line : lines)
        line.replace(ms, QStringLiteral("' # ms"));
    return lines;
}

// The commands written to the device, as their characters ('#' for the end-of-image packet).
inline QString commandsWritten()
{
    QString out;
    for (const hidsim::Packet& p : hidsim::device().writtenPackets())
        out += p.cmd == '!' && p.addr == hidsim::EndOfImage ? QLatin1Char('#') : QLatin1Char(p.cmd);
    return out;
}
