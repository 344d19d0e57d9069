#pragma once

// A simulated Zarno bootloader behind the hidapi C functions the program calls
// (hid_init, hid_open, hid_set_nonblocking, hid_read_timeout, hid_write, hid_close,
// hid_exit, hid_error). Tests link the static library zarnohidsim in place of hidapi
// and drive the device through the control API below; the shared library
// zarnohidsim_preload is configured through ZARNOSIM_* environment variables instead
// (see README.md beside this file).
//
// The device answers each command with a scripted list of reports, each ready a
// given time after the command was written; hid_read_timeout hands them out in
// order, waiting at most its time-out. Nothing runs in the background: the clock
// alone decides what is ready, so the simulator needs no threads. It is not
// thread-safe; the program uses hidapi from its one main thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct hid_device_;

namespace hidsim {

using Clock = std::chrono::steady_clock;

inline constexpr unsigned short VendorId = 0x04D8;
inline constexpr unsigned short ProductId = 0xF15D;
inline constexpr uint32_t FlashStart = 0x1D008000;
inline constexpr uint32_t FlashSize = 0x38000; // 229,376 bytes, up to 0x1D03FFFF
inline constexpr uint32_t EndOfImage = 0x8FFFFFFF;

// What a written report asks of the device. EndOfImage is the program command
// sent to the end-of-image address.
enum class Command { Sync, BootRevision, AppRevision, Unlock, Erase, Program, EndOfImage, Other };

Command commandOf(char cmd, uint32_t addr);
const char* commandName(Command command);

// Status value meaning "the natural acknowledgement": 'B' for the end-of-image
// packet, 'A' for every other command.
inline constexpr int Natural = -1;

// One report of a reply: its status byte and when it is ready, in milliseconds
// after the command was written.
struct ReplyReport {
    int status = Natural;
    int delayMs = 0;
};

// The reports the device sends for one command, in order.
struct Reply {
    std::vector<ReplyReport> reports;

    static Reply ack(int delayMs = 0) { return Reply{{{Natural, delayMs}}}; }
    static Reply withStatus(uint8_t status, int delayMs = 0) { return Reply{{{status, delayMs}}}; }
    static Reply silent() { return Reply{}; }
    // count reports with status 0, then the acknowledgement.
    static Reply zerosThenAck(int count)
    {
        Reply r;
        for (int i = 0; i < count; ++i)
            r.reports.push_back({0, 0});
        r.reports.push_back({Natural, 0});
        return r;
    }
};

// A packet decoded from its 25 wire bytes.
struct Packet {
    char cmd = 0;
    uint8_t pkno = 0;
    uint8_t rw = 0;
    uint32_t addr = 0;
    std::array<uint8_t, 16> data{};
    uint8_t cksm = 0;
    uint8_t status = 0;
};
Packet decode(const uint8_t* wire);

// One hidapi call as the device saw it.
struct Event {
    enum Kind { Init, Exit, Open, Close, NonBlocking, Write, Read };
    Kind kind = Init;
    Clock::time_point time;       // when the call returned
    int result = 0;               // its return value (Open: 1 for a handle, 0 for none)
    size_t length = 0;            // Write, Read: the length passed
    int timeoutMs = 0;            // Read: the time-out passed; NonBlocking: the flag
    unsigned short vendorId = 0;  // Open
    unsigned short productId = 0; // Open
    bool serialGiven = false;     // Open: a serial number was passed
    std::vector<uint8_t> bytes;   // Write: the report written; Read: the report returned

    // Write: the packet behind the report number; Read: the packet of the report.
    Packet packet() const;
};

class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Back to a freshly plugged-in device with the defaults below; open handles go
    // dead (the program may still close them), the record is emptied and no dump
    // or log file is written.
    void reset();

    // Presence. Absent: hid_open finds nothing, open handles fail.
    void setPresent(bool present);
    bool present() const { return present_; }
    void setInitResult(int result) { initResult_ = result; }        // hid_init's result (0)
    // Forces hid_write's result (e.g. -1 or 32); such a write is not processed.
    void setWriteResult(std::optional<int> result) { writeResult_ = result; }

    // Identity.
    void setFirmwareRevision(uint8_t revision) { revision_ = revision; } // byte 0 of 'G' (104)
    uint8_t firmwareRevision() const { return revision_; }
    void setBootloaderRevision(const std::string& five);               // bytes 0-4 of 'V' ("01.02")
    void setTag(const std::string& four);                              // bytes 0-3 of '=' (build's tag)
    // Revision reported once the device has restarted after the end-of-image
    // packet (unset: the revision stays).
    void setRevisionAfterLoad(std::optional<uint8_t> revision) { revisionAfterLoad_ = revision; }
    // After its end-of-image reply the device restarts: for this long it cannot be
    // opened and its old handles fail (300 ms).
    void setRestartGapMs(int ms) { restartGapMs_ = ms; }
    // Added to every report of the erase reply (0).
    void setEraseDelayMs(int ms) { eraseDelayMs_ = ms; }
    // Called at the start of each hid_read_timeout while the device is still erasing (from the
    // erase command until its reply's last report is ready), so that a test can look at the
    // program from inside its wait for the erase; it must not call hidapi. The device's clock
    // stands still while it runs: its pending reports (the erase's reply) come that much
    // later, so that a slow look (a screen grab on a loaded machine) does not use up the
    // erase. Null: none.
    void setWhileErasing(std::function<void()> hook) { whileErasing_ = std::move(hook); }

    // Replies. The standing reply of a command, and a reply for one occurrence
    // only (0 = the first command of that kind since reset). The default for every
    // command is Reply::ack(); for Other it is Reply::silent().
    void setReply(Command command, Reply reply) { replies_[command] = std::move(reply); }
    void setReplyAt(Command command, int occurrence, Reply reply) { once_[{command, occurrence}] = std::move(reply); }
    // An input report on every open handle, ready after delayMs; report is up to 32 bytes.
    void queueInputReport(const std::vector<uint8_t>& report, int delayMs = 0);

    // Application flash, 0x1D008000 to 0x1D03FFFF. Erase sets it to 0xFF; program
    // packets clear bits (flash AND data), as NOR flash does.
    const std::vector<uint8_t>& flash() const { return flash_; }
    void fillFlash(uint8_t value);   // initial content (0x00)
    bool writeFlashDump(const std::string& path) const;
    // Written whenever the device answers an end-of-image packet (and by the preload library at exit).
    void setFlashDumpPath(const std::string& path) { dumpPath_ = path; }
    // Appends one text line per hidapi call to this file.
    void setLogPath(const std::string& path);

    // The record.
    const std::vector<Event>& events() const { return events_; }
    std::vector<Event> events(Event::Kind kind) const;
    std::vector<Packet> writtenPackets() const;   // every report handed to hid_write, decoded
    int commandCount(Command command) const;
    // Protocol faults seen: bad checksum, program before erase, outside the flash,
    // a chunk programmed twice, calls on unknown handles, ...
    const std::vector<std::string>& violations() const { return violations_; }
    bool restarting() const;
    int openHandles() const { return int(handles_.size()); }

    // --- used by the hidapi functions ---
    struct Handle;
    // The open handle behind a pointer the program passed; nullptr (and a
    // violation) for anything else, without touching the pointer.
    Handle* lookup(const hid_device_* dev, const char* call);
    static hid_device_* token(Handle* handle);
    int init();
    int exitLibrary();
    Handle* open(unsigned short vendorId, unsigned short productId, const wchar_t* serial);
    void close(Handle* handle);
    int setNonblocking(Handle* handle, int nonblock);
    int write(Handle* handle, const unsigned char* data, size_t length);
    int read(Handle* handle, unsigned char* data, size_t length, int timeoutMs);

private:
    struct Pending {
        Clock::time_point readyAt;
        std::array<uint8_t, 32> bytes{};
        size_t length = 32;
    };

    void tick(Clock::time_point now);
    void record(Event event);
    void violation(std::string text);
    void process(Handle* handle, const uint8_t* wire, Clock::time_point now);
    std::array<uint8_t, 32> replyReport(const Packet& request, Command command, uint8_t status) const;

    bool present_ = true;
    int initResult_ = 0;
    std::optional<int> writeResult_;
    uint8_t revision_ = 104;
    std::array<uint8_t, 5> bootRevision_{};
    std::array<uint8_t, 4> tag_{};
    std::optional<uint8_t> revisionAfterLoad_;
    int restartGapMs_ = 300;
    int eraseDelayMs_ = 0;
    std::function<void()> whileErasing_;
    std::optional<Clock::time_point> erasingUntil_;
    std::map<Command, Reply> replies_;
    std::map<std::pair<Command, int>, Reply> once_;
    std::map<Command, int> counts_;

    std::vector<uint8_t> flash_;
    std::vector<bool> programmed_;
    bool unlocked_ = false;
    bool erased_ = false;
    std::optional<Clock::time_point> restartFrom_;
    Clock::time_point restartUntil_;

    std::vector<Handle*> handles_;
    std::vector<Event> events_;
    std::vector<std::string> violations_;
    std::string dumpPath_;
    std::string logPath_;
    Clock::time_point logStart_;
};

// The one simulated device.
Device& device();

// Configures device() from the ZARNOSIM_* environment variables (README.md);
// returns false and describes the first bad value in error.
bool configureFromEnvironment(std::string* error = nullptr);

} // namespace hidsim
