/*
 * Sets up the simulated device from environment variables. configureFromEnvironment() reads them
 * one by one, has the helpers above it check the text, and passes the values to the one object
 * that device() returns. The helpers report failure by returning false; the caller turns that into
 * a message naming the variable.
 */
#include "tools/hidsim/HidSim.h"

#include <cstdlib>
#include <sstream>

namespace hidsim {

namespace {

// Accepts only text that is a number from end to end and within low to high; out keeps its old
// value otherwise.
bool parseInt(const char* text, long low, long high, long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // Decimal, or hexadecimal with "0x"; a leading zero does not mean octal.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // "010" gives 10 and "0x10" gives 16. A number too large for long comes back as the largest
    // long, which lies above every bound used here and is refused below.
    const long v = std::strtol(text, &end, hex ? 16 : 10);
    if (*end || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool parseCommand(const std::string& name, Command& out)
{
    static const std::pair<const char*, Command> names[] = {
        {"sync", Command::Sync},          {"U", Command::Sync},
        {"bootrevision", Command::BootRevision}, {"V", Command::BootRevision},
        {"apprevision", Command::AppRevision},   {"G", Command::AppRevision},
        {"unlock", Command::Unlock},      {"=", Command::Unlock},
        {"erase", Command::Erase},        {"E", Command::Erase},
        {"program", Command::Program},    {"!", Command::Program},
        {"end", Command::EndOfImage},
    };
    // Names must match exactly, upper and lower case included.
    for (const auto& [n, c] : names)
        if (name == n) {
            out = c;
            return true;
        }
    return false;
}

// "none", or reports joined by '+': "ack", "0" or one status character, each
// optionally followed by "@" and a delay in milliseconds.
bool parseReply(const std::string& text, Reply& out)
{
    out = Reply::silent();
    if (text == "none")
        return true;
    std::stringstream in(text);
    std::string part;
    // "ack@50+0" gives two reports: the natural status after 50 ms, then the status byte zero, not
    // the character '0', with the default delay. '+' and '@' are separators and cannot be given as
    // status characters.
    while (std::getline(in, part, '+')) {
        ReplyReport r;
        const auto at = part.find('@');
        const std::string status = part.substr(0, at);
        if (status == "ack")
            r.status = Natural;
        else if (status == "0")
            r.status = 0;
        else if (status.size() == 1)
            r.status = static_cast<unsigned char>(status[0]);
        else
            return false;
        if (at != std::string::npos) {
            long ms = 0;
            if (!parseInt(part.c_str() + at + 1, 0, 600000, ms))
                return false;
            r.delayMs = int(ms);
        }
        out.reports.push_back(r);
    }
    // Empty text yields no report and is refused; silence has to be asked for with "none".
    return !out.reports.empty();
}

} // namespace

// Variables that are not set leave the device as it is. The first bad value ends the work with
// false, and the settings made before it stay in force. The error pointer may be null.
bool configureFromEnvironment(std::string* error)
{
    Device& d = device();
    auto bad = [error](const char* name) {
        if (error)
            *error = std::string("bad value in ") + name;
        return false;
    };
    long v = 0;
    if (const char* s = std::getenv("ZARNOSIM_PRESENT")) {
        if (!parseInt(s, 0, 1, v))
            return bad("ZARNOSIM_PRESENT");
        d.setPresent(v != 0);
    }
    if (const char* s = std::getenv("ZARNOSIM_REVISION")) {
        // The range matches uint8_t, so the cast below loses nothing.
        if (!parseInt(s, 0, 255, v))
            return bad("ZARNOSIM_REVISION");
        d.setFirmwareRevision(uint8_t(v));
    }
    if (const char* s = std::getenv("ZARNOSIM_REVISION_AFTER_LOAD")) {
        if (!parseInt(s, 0, 255, v))
            return bad("ZARNOSIM_REVISION_AFTER_LOAD");
        d.setRevisionAfterLoad(uint8_t(v));
    }
    if (const char* s = std::getenv("ZARNOSIM_BOOT_REVISION")) {
        // The length must be exact: five characters here, four for the tag below.
        if (std::string(s).size() != 5)
            return bad("ZARNOSIM_BOOT_REVISION");
        d.setBootloaderRevision(s);
    }
    if (const char* s = std::getenv("ZARNOSIM_TAG")) {
        if (std::string(s).size() != 4)
            return bad("ZARNOSIM_TAG");
        d.setTag(s);
    }
    if (const char* s = std::getenv("ZARNOSIM_ERASE_DELAY_MS")) {
        if (!parseInt(s, 0, 600000, v))
            return bad("ZARNOSIM_ERASE_DELAY_MS");
        d.setEraseDelayMs(int(v));
    }
    if (const char* s = std::getenv("ZARNOSIM_RESTART_MS")) {
        if (!parseInt(s, 0, 600000, v))
            return bad("ZARNOSIM_RESTART_MS");
        d.setRestartGapMs(int(v));
    }
    if (const char* s = std::getenv("ZARNOSIM_REPLIES")) {
        std::stringstream in(s);
        std::string item;
        while (std::getline(in, item, ',')) {
            // The search starts at the second character, so a name has at least one. An empty item
            // between two commas has no colon and is refused.
            const auto colon = item.find(':', 1);
            if (colon == std::string::npos)
                return bad("ZARNOSIM_REPLIES");
            std::string name = item.substr(0, colon);
            // -1 means that no occurrence was given; it cannot clash with a parsed one, which
            // starts at 0.
            int occurrence = -1;
            // For "erase#2:ack@500" the name is first "erase#2"; the 2 becomes the occurrence, the
            // name shrinks to "erase", and setReplyAt() gets the reply "ack@500".
            if (const auto hash = name.find('#', 1); hash != std::string::npos) {
                if (!parseInt(name.c_str() + hash + 1, 0, 1 << 30, v))
                    return bad("ZARNOSIM_REPLIES");
                occurrence = int(v);
                name.resize(hash);
            }
            Command command;
            Reply reply;
            if (!parseCommand(name, command) || !parseReply(item.substr(colon + 1), reply))
                return bad("ZARNOSIM_REPLIES");
            if (occurrence < 0)
                d.setReply(command, reply);
            else
                d.setReplyAt(command, occurrence, reply);
        }
    }
    // The two paths are passed on as they stand, so neither can make the function return false.
    if (const char* s = std::getenv("ZARNOSIM_FLASH_DUMP"))
        d.setFlashDumpPath(s);
    if (const char* s = std::getenv("ZARNOSIM_LOG"))
        d.setLogPath(s);
    return true;
}

} // namespace hidsim
