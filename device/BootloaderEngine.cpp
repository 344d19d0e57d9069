/*
 * Carries out a bootloader command as one written frame and a polled wait for the status that
 * answers it. Named commands pass through command(), and the reply stays in ResponsePacket for the
 * caller to decode. The loader's '!' command goes straight to ZarnoWriteReadResponse with
 * WriteFrame.pkt already filled. Results also go out through Globals as status text,
 * m_FirmwareStatus and m_strMcuRevision. The device must be open first, or the write fails.
 */
#include "device/BootloaderEngine.h"

#include "BuildConfig.h"
#include "core/Globals.h"
#include "device/ProgressSink.h"
#include "device/ZarnoHid.h"

#include <chrono>

namespace {

QString byteChar(quint8 b) { return QString(QChar(b)); }

// A zero address marks a command without chunk data, so just its character is shown. A chunk
// gives, for example, "write '!' 1 1D008080 " followed by 32 hexadecimal digits.
QString writeTrace(const ProgramPacket& p)
{
    QString line = QStringLiteral("write '") + byteChar(static_cast<quint8>(p.cmd)) + QLatin1Char('\'');
    if (p.addr == 0)
        return line;
    // The end-of-image address has its top bit set and is negative as stored; the unsigned cast
    // makes it print as 8FFFFFFF.
    line += QLatin1Char(' ') + QString::number(p.pkno) + QLatin1Char(' ')
        + QString::number(static_cast<quint32>(p.addr), 16).toUpper() + QLatin1Char(' ');
    for (quint8 b : p.data)
        line += BootloaderEngine::Hex2(b);
    return line;
}

} // namespace

BootloaderEngine::BootloaderEngine(ProgressSink* progress) : progress_(progress) {}

void BootloaderEngine::progressLine(const QString& text)
{
    // The sink may be null, and lines written while the window flag is off are dropped, so outside
    // a load only the main log gets them.
    if (Globals::m_ProgressWinOpen && progress_)
        progress_->progressLog(text);
}

void BootloaderEngine::failureLine(const QString& text)
{
    Globals::SetStatusText(text, true);
    progressLine(text);
}

void BootloaderEngine::OpenHid()
{
    ZarnoHid::Close();
    // Set before the attempt, so a failed open leaves "Unknown" behind.
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    if (ZarnoHid::Open())
        Globals::m_FirmwareStatus = QStringLiteral("Main");
    else
        Globals::SetStatusText(QStringLiteral("Unable to open Zarno device. See Zarno Utility Help, Getting Started."), false);
}

bool BootloaderEngine::ZarnoWriteReadResponse(char cmd)
{
    using Clock = std::chrono::steady_clock;

    ProgramPacket reply;
    int timeoutMs = CommandTimeoutMs;
    quint8 expected = 'A';
    // A '!' packet is the caller's and is sent as filled in. Its address picks the awaited status:
    // 'B' for the end-of-image marker, 'A' for an ordinary chunk.
    if (cmd == '!') {
        if (static_cast<quint32>(WriteFrame.pkt.addr) == EndOfImage)
            expected = 'B';
    } else {
        // Clears what an earlier chunk left in the shared frame, so a plain command carries no
        // stale address or data.
        WriteFrame.pkt = ProgramPacket{};
    }
    WriteFrame.pkt.cmd = cmd;
    if (cmd == 'E')
        timeoutMs = EraseTimeoutMs;

    const bool trace = Globals::m_TraceMode && Globals::m_ProgressWinOpen;
    if (trace)
        progressLine(writeTrace(WriteFrame.pkt));

    if (!ZarnoHid::Write(WriteFrame)) {
        failureLine(QStringLiteral("ZarnoWriteReadResponse ZarnoHid Write failed"));
        return false;
    }

    // No event runs until the reply: what the logs hold back for the end of a frame would stay
    // unseen through the wait (seconds for the erase), so it is painted now. A program packet's
    // reply comes within a millisecond and the frame ends at the pump after its chunk; in trace
    // mode a line is held before nearly every packet, and painting it each time would cost
    // seconds a load.
    if (progress_ && cmd != '!')
        progress_->paintHeld();

    const auto start = Clock::now();
    for (;;) {
        // The clock is checked only before each read, so a reply that arrives during
        // the last read begun in time is still taken.
        const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (elapsedMs >= timeoutMs) {
            failureLine(QStringLiteral("ZarnoWriteReadResponse ZarnoHid Read Timed Out"));
            return false;
        }
        if (ZarnoHid::Read(reply)) {
            // Stored before the status is judged, so the report is kept even when it is not the
            // awaited one. If nothing arrives, the previous command's report stays here.
            ResponsePacket = reply;
            // Status 0 counts as no answer yet. A wrong status does not end the wait either: with
            // 'A' expected, a 'B' after 20 ms is traced and polling goes on until 'A' comes or the
            // 1000 ms run out.
            if (reply.status != 0) {
                if (Globals::m_TraceMode && Globals::m_ProgressWinOpen) {
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    progressLine(QStringLiteral("read status '") + byteChar(reply.status) + QStringLiteral("' ")
                                 + QString::number(qRound64(ms)) + QStringLiteral(" ms"));
                }
                if (reply.status == expected)
                    return true;
            }
        }
        reply = ProgramPacket{};
    }
}

bool BootloaderEngine::command(char cmd, const char* name)
{
    if (ZarnoWriteReadResponse(cmd))
        return true;
    // Adds the command's name to the write or time-out failure that ZarnoWriteReadResponse has
    // already logged.
    failureLine(QString::fromLatin1(name) + QStringLiteral(" unexpected response status \"")
                + byteChar(ResponsePacket.status) + QLatin1Char('"'));
    return false;
}

bool BootloaderEngine::ZarnoSync() { return command('U', "COMMAND_SYNC"); }

bool BootloaderEngine::ZarnoBootVersion()
{
    if (!command('V', "COMMAND_READ_VERSION"))
        return false;
    QString line = QStringLiteral("Zarno Bootloader revision ");
    for (int i = 0; i < 5; ++i)
        line += byteChar(ResponsePacket.data[i]);
    Globals::SetStatusText(line, false);
    progressLine(line);
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    return true;
}

bool BootloaderEngine::ZarnoAppVersion()
{
    if (!command('G', "COMMAND_GET_APP_VER")) {
        // FirmwareLoader::tail copies this string to the installed-revision label, so a failed
        // query must not leave the previous reading in it.
        Globals::m_strMcuRevision = QStringLiteral("N/A");
        return false;
    }
    Globals::m_strMcuRevision = revisionText(ResponsePacket.data[0]);
    const QString line = QStringLiteral("Zarno firmware revision ") + Globals::m_strMcuRevision;
    Globals::SetStatusText(line, false);
    progressLine(line);
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    return true;
}

bool BootloaderEngine::ZarnoUnlock()
{
    if (!command('=', "COMMAND_ID_UNLOCK"))
        return false;
    // Exact, byte for byte: letter case counts.
    const char* tag = BuildConfig::DeviceTag;
    for (int i = 0; i < 4; ++i) {
        // The 'A' status alone does not pass the unlock; the first four data bytes must match the
        // tag as well. The cast matters where char is signed: a tag byte above 0x7F would
        // otherwise compare as negative and never match.
        if (ResponsePacket.data[i] != static_cast<quint8>(tag[i])) {
            failureLine(QStringLiteral("No ACK from Zarno COMMAND_ID_UNLOCK"));
            return false;
        }
    }
    return true;
}

bool BootloaderEngine::ZarnoEraseFlash()
{
    // Logged before the command goes out, because no event runs during the wait; paintHeld() then
    // brings the line onto the screen.
    const QString line = QStringLiteral("Waiting up to 8 seconds for flash erase");
    Globals::SetStatusText(line, false);
    progressLine(line);
    return command('E', "COMMAND_ERASE_FLASH");
}

// Pads only 0 to 15: 10 gives "0A" and 171 gives "AB", while a value above 255 comes out longer
// than two digits.
QString BootloaderEngine::Hex2(qint64 value)
{
    const QString digits = QString::number(value, 16).toUpper();
    return (value >= 0 && value < 16) ? QLatin1Char('0') + digits : digits;
}

// Hundreds go before the point and the remainder after it: 205 gives "02.05", and the largest
// byte, 255, gives "02.55".
QString BootloaderEngine::revisionText(quint8 value)
{
    return QStringLiteral("%1.%2").arg(value / 100, 2, 10, QLatin1Char('0')).arg(value % 100, 2, 10, QLatin1Char('0'));
}
