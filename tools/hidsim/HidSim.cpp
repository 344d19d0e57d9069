/*
 * Answers the hidapi C calls inside the process, without any USB traffic. Each C function turns
 * the caller's pointer into a Handle through lookup and passes it to the matching Device method,
 * which records the call as an Event. A 33-byte write reaches process, which updates the flash
 * model and queues timed reports on the handle; read later hands these out. Time-dependent state
 * is a set of time points compared with the clock, and tick completes a finished restart when the
 * next open, write or read arrives. Protocol faults are collected as text and do not by themselves
 * change a call's result.
 */
#include "tools/hidsim/HidSim.h"

#include "BuildConfig.h"

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

// The handle type the hidapi header leaves opaque.
struct hid_device_ {
    char unused = 0;
};

namespace hidsim {

// The program holds the address of api as its hid_device pointer, so a Handle must stay at one
// address until it is closed. That is why handles are allocated singly and the device keeps
// pointers to them.
struct Device::Handle {
    hid_device_ api;
    bool nonblocking = false;
    // From this moment writes fail, and reads fail once the queue is drained. The maximum value
    // means no end is set. Later changes take the minimum, so a dead handle is not revived, not
    // even by setPresent(true); the program has to open a new one.
    Clock::time_point deadFrom = Clock::time_point::max();
    std::vector<Pending> queue;
};

namespace {

// Reads a little-endian value byte by byte, so p needs no alignment: 00 80 00 1D gives 0x1D008000.
// The casts come before the shifts because a plain int could overflow at << 24.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

const char* kindName(Event::Kind kind)
{
    switch (kind) {
    case Event::Init: return "init";
    case Event::Exit: return "exit";
    case Event::Open: return "open";
    case Event::Close: return "close";
    case Event::NonBlocking: return "nonblocking";
    case Event::Write: return "write";
    case Event::Read: return "read";
    }
    return "?";
}

} // namespace

// The address matters only for '!', where it separates the final packet from ordinary programming.
// The two therefore have separate counts and separate scripted replies.
Command commandOf(char cmd, uint32_t addr)
{
    switch (cmd) {
    case 'U': return Command::Sync;
    case 'V': return Command::BootRevision;
    case 'G': return Command::AppRevision;
    case '=': return Command::Unlock;
    case 'E': return Command::Erase;
    case '!': return addr == EndOfImage ? Command::EndOfImage : Command::Program;
    default: return Command::Other;
    }
}

const char* commandName(Command command)
{
    switch (command) {
    case Command::Sync: return "sync";
    case Command::BootRevision: return "bootrevision";
    case Command::AppRevision: return "apprevision";
    case Command::Unlock: return "unlock";
    case Command::Erase: return "erase";
    case Command::Program: return "program";
    case Command::EndOfImage: return "end";
    case Command::Other: return "other";
    }
    return "?";
}

// Wire layout: command at 0, packet number at 1, rw at 2, address at 3 to 6, data at 7 to 22,
// checksum at 23, status at 24. The caller must supply at least 25 bytes; the checksum is copied
// here and checked in process.
Packet decode(const uint8_t* wire)
{
    Packet p;
    p.cmd = static_cast<char>(wire[0]);
    p.pkno = wire[1];
    p.rw = wire[2];
    p.addr = le32(wire + 3);
    std::copy_n(wire + 7, 16, p.data.begin());
    p.cksm = wire[23];
    p.status = wire[24];
    return p;
}

Packet Event::packet() const
{
    // A written report has the report number in front, hence 26 bytes and the + 1; a report that
    // was read starts directly with the command. Shorter records and other kinds of event give an
    // all-zero Packet.
    if (kind == Write && bytes.size() >= 26)
        return decode(bytes.data() + 1);
    if (kind == Read && bytes.size() >= 25)
        return decode(bytes.data());
    return {};
}

Device::Device() { reset(); }

Device::~Device()
{
    for (Handle* h : handles_)
        delete h;
}

void Device::reset()
{
    const auto now = Clock::now();
    // The handles are marked dead rather than deleted, because the program still holds their
    // pointers and lookup must recognise them when it closes them.
    for (Handle* h : handles_) {
        h->deadFrom = std::min(h->deadFrom, now);
        h->queue.clear();
    }
    present_ = true;
    initResult_ = 0;
    writeResult_.reset();
    revision_ = 104;
    setBootloaderRevision("01.02");
    setTag(BuildConfig::DeviceTag);
    revisionAfterLoad_.reset();
    restartGapMs_ = 300;
    eraseDelayMs_ = 0;
    whileErasing_ = nullptr;
    erasingUntil_.reset();
    replies_.clear();
    // This entry is needed because process falls back to an acknowledgement for a command that has
    // no entry.
    replies_[Command::Other] = Reply::silent();
    once_.clear();
    counts_.clear();
    flash_.assign(FlashSize, 0x00);
    // One mark per 16-byte chunk, the payload of one program packet: 229,376 / 16 = 14,336 marks.
    programmed_.assign(FlashSize / 16, false);
    unlocked_ = erased_ = false;
    restartFrom_.reset();
    events_.clear();
    violations_.clear();
    dumpPath_.clear();
    logPath_.clear();
}

void Device::setPresent(bool present)
{
    present_ = present;
    if (!present) {
        const auto now = Clock::now();
        for (Handle* h : handles_)
            h->deadFrom = std::min(h->deadFrom, now);
    }
}

void Device::setBootloaderRevision(const std::string& five)
{
    // Short text is padded with spaces and long text is cut at five characters, so "1.2" is sent
    // as "1.2" and two spaces. setTag does the same with four.
    bootRevision_.fill(' ');
    std::copy_n(five.begin(), std::min<size_t>(five.size(), 5), bootRevision_.begin());
}

void Device::setTag(const std::string& four)
{
    tag_.fill(' ');
    std::copy_n(four.begin(), std::min<size_t>(four.size(), 4), tag_.begin());
}

// Clears the programmed marks as well, so the new content does not count as programmed. It leaves
// erased_ alone: a program packet still needs an erase command first to avoid a violation.
void Device::fillFlash(uint8_t value)
{
    std::fill(flash_.begin(), flash_.end(), value);
    std::fill(programmed_.begin(), programmed_.end(), false);
}

bool Device::writeFlashDump(const std::string& path) const
{
    // The unique_ptr closes the file on both return paths after a successful open. An existing
    // file is overwritten, and a short write returns false.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f)
        return false;
    return std::fwrite(flash_.data(), 1, flash_.size(), f.get()) == flash_.size();
}

void Device::setLogPath(const std::string& path)
{
    logPath_ = path;
    logStart_ = Clock::now();
}

void Device::queueInputReport(const std::vector<uint8_t>& report, int delayMs)
{
    Pending p;
    p.readyAt = Clock::now() + std::chrono::milliseconds(delayMs);
    // A longer report is cut to 32 bytes. A shorter one keeps its own length, which read then
    // returns. With no handle open the report goes nowhere, since it is not kept for later opens.
    p.length = std::min<size_t>(report.size(), p.bytes.size());
    std::copy_n(report.begin(), p.length, p.bytes.begin());
    for (Handle* h : handles_)
        h->queue.push_back(p);
}

std::vector<Event> Device::events(Event::Kind kind) const
{
    std::vector<Event> out;
    for (const Event& e : events_)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// Filters on the recorded bytes and not on the result, so writes that failed are included. Writes
// under 26 bytes hold no complete packet and are left out.
std::vector<Packet> Device::writtenPackets() const
{
    std::vector<Packet> out;
    for (const Event& e : events_)
        if (e.kind == Event::Write && e.bytes.size() >= 26)
            out.push_back(e.packet());
    return out;
}

// Counts come from process, so a write that failed or had the wrong length is not included.
int Device::commandCount(Command command) const
{
    const auto it = counts_.find(command);
    return it == counts_.end() ? 0 : it->second;
}

bool Device::restarting() const
{
    const auto now = Clock::now();
    return restartFrom_ && now >= *restartFrom_ && now < restartUntil_;
}

void Device::violation(std::string text) { violations_.push_back(std::move(text)); }

void Device::record(Event event)
{
    if (!logPath_.empty()) {
        // The file is opened and closed for each event, so the lines already written survive if
        // the program ends abruptly. If it cannot be opened, the event is still kept in events_.
        if (FILE* f = std::fopen(logPath_.c_str(), "a")) {
            const double ms = std::chrono::duration<double, std::milli>(event.time - logStart_).count();
            std::fprintf(f, "%10.3f %s %d", ms, kindName(event.kind), event.result);
            if (event.kind == Event::Open)
                std::fprintf(f, " %04X:%04X%s", event.vendorId, event.productId, event.serialGiven ? " serial" : "");
            if (event.kind == Event::NonBlocking)
                std::fprintf(f, " flag=%d", event.timeoutMs);
            if (event.kind == Event::Write || event.kind == Event::Read)
                std::fprintf(f, " len=%zu", event.length);
            if (event.kind == Event::Read)
                std::fprintf(f, " timeout=%d", event.timeoutMs);
            if (!event.bytes.empty())
                std::fputs(" :", f);
            for (uint8_t b : event.bytes)
                std::fprintf(f, " %02X", b);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    // The move comes last because the log lines above still read the event.
    events_.push_back(std::move(event));
}

// The restart after the end-of-image packet ends once its gap has passed.
void Device::tick(Clock::time_point now)
{
    if (restartFrom_ && now >= restartUntil_) {
        // Clearing restartFrom_ makes this run once per restart. The new revision therefore shows
        // only after the first open, write or read past the gap, and the next load must unlock and
        // erase again.
        restartFrom_.reset();
        if (revisionAfterLoad_)
            revision_ = *revisionAfterLoad_;
        unlocked_ = erased_ = false;
    }
}

// Compares addresses only, so a stale or null pointer is never dereferenced. The call's name goes
// into the violation text to show which function was misused.
Device::Handle* Device::lookup(const hid_device_* dev, const char* call)
{
    for (Handle* h : handles_)
        if (&h->api == dev)
            return h;
    violation(std::string(call) + " on a handle that is not open");
    return nullptr;
}

hid_device_* Device::token(Handle* handle) { return handle ? &handle->api : nullptr; }

int Device::init()
{
    Event e;
    e.kind = Event::Init;
    e.time = Clock::now();
    e.result = initResult_;
    record(std::move(e));
    return initResult_;
}

int Device::exitLibrary()
{
    Event e;
    e.kind = Event::Exit;
    e.time = Clock::now();
    record(std::move(e));
    return 0;
}

Device::Handle* Device::open(unsigned short vendorId, unsigned short productId, const wchar_t* serial)
{
    const auto now = Clock::now();
    tick(now);
    Handle* h = nullptr;
    // tick has already cleared a finished restart, so the start time alone decides. With a reply
    // ready at 50 ms and a gap of 300 ms, opens fail from 50 to 350 ms, while one at 20 ms
    // succeeds with a handle that dies at 50.
    const bool inRestart = restartFrom_ && now >= *restartFrom_;
    // A null or empty serial number is accepted; any other text finds no device.
    if (present_ && !inRestart && vendorId == VendorId && productId == ProductId && (!serial || !*serial)) {
        h = new Handle;
        // A handle opened before a pending restart dies with it.
        if (restartFrom_)
            h->deadFrom = *restartFrom_;
        handles_.push_back(h);
    }
    Event e;
    e.kind = Event::Open;
    e.time = now;
    e.result = h ? 1 : 0;
    e.vendorId = vendorId;
    e.productId = productId;
    e.serialGiven = serial != nullptr;
    record(std::move(e));
    return h;
}

void Device::close(Handle* handle)
{
    // lookup returned null and has already noted the violation, so no Event is added.
    // setNonblocking, write and read treat null the same way but return -1.
    if (!handle)
        return;
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
    delete handle;
    Event e;
    e.kind = Event::Close;
    e.time = Clock::now();
    record(std::move(e));
}

int Device::setNonblocking(Handle* handle, int nonblock)
{
    if (!handle)
        return -1;
    handle->nonblocking = nonblock != 0;
    Event e;
    e.kind = Event::NonBlocking;
    e.time = Clock::now();
    e.timeoutMs = nonblock;
    record(std::move(e));
    return 0;
}

int Device::write(Handle* handle, const unsigned char* data, size_t length)
{
    const auto now = Clock::now();
    tick(now);
    if (!handle)
        return -1;
    Event e;
    e.kind = Event::Write;
    e.time = now;
    e.length = length;
    e.bytes.assign(data, data + length);

    // A forced result comes first, then a dead handle. A wrong length on a live handle is only
    // noted as a violation, and the call still returns that length.
    int result = int(length);
    if (writeResult_)
        result = *writeResult_;
    else if (now >= handle->deadFrom)
        result = -1;
    else if (length != 33)
        violation("hid_write of " + std::to_string(length) + " bytes");
    e.result = result;
    // 33 bytes are the report number plus a 32-byte report, so the packet starts at data + 1. A
    // write that fails or has another length changes neither flash nor counts and gets no reply.
    if (result == 33 && length == 33)
        process(handle, data + 1, now);
    if (result == 33 && data[0] != 0)
        violation("report number " + std::to_string(data[0]) + " written");
    record(std::move(e));
    return result;
}

int Device::read(Handle* handle, unsigned char* data, size_t length, int timeoutMs)
{
    // The hook runs before now is taken below, so its duration is not charged to this read's
    // time-out either.
    if (whileErasing_ && erasingUntil_ && Clock::now() < *erasingUntil_) {
        const auto start = Clock::now();
        whileErasing_();
        // The device waits for the look to end: the program's wait keeps its reads.
        const auto spent = Clock::now() - start;
        *erasingUntil_ += spent;
        for (Handle* h : handles_) {
            for (Pending& p : h->queue)
                p.readyAt += spent;
        }
    }
    auto now = Clock::now();
    tick(now);
    if (!handle)
        return -1;
    Event e;
    e.kind = Event::Read;
    e.length = length;
    e.timeoutMs = timeoutMs;

    auto& queue = handle->queue;
    // Reports the device sent before it went away can still be read.
    while (!queue.empty() && queue.front().readyAt > handle->deadFrom)
        queue.erase(queue.begin());
    // A negative time-out means no wait in nonblocking mode and one second otherwise, so a read
    // cannot hang forever. A time-out of zero or more is used as given in both modes.
    const int waitMs = handle->nonblocking && timeoutMs < 0 ? 0 : (timeoutMs < 0 ? 1000 : timeoutMs);
    const auto deadline = now + std::chrono::milliseconds(waitMs);

    int result = 0;
    // This test comes before the dead-handle test, so reports left in the queue are delivered
    // first. The call sleeps until the report is ready; one due after the deadline stays queued
    // for a later read.
    if (!queue.empty() && queue.front().readyAt <= deadline) {
        std::this_thread::sleep_until(queue.front().readyAt);
        const Pending p = queue.front();
        queue.erase(queue.begin());
        // A buffer smaller than the report gets its first bytes and the rest is lost, because the
        // report has already left the queue.
        const size_t n = std::min(length, p.length);
        std::copy_n(p.bytes.begin(), n, data);
        e.bytes.assign(p.bytes.begin(), p.bytes.begin() + n);
        result = int(n);
    } else if (now >= handle->deadFrom) {
        result = -1;
    } else {
        // Wakes early if the handle dies during the wait, and then returns -1 instead of the 0 of
        // a plain time-out.
        std::this_thread::sleep_until(std::min(deadline, handle->deadFrom));
        result = Clock::now() >= handle->deadFrom ? -1 : 0;
    }
    e.time = Clock::now();
    e.result = result;
    record(std::move(e));
    return result;
}

std::array<uint8_t, 32> Device::replyReport(const Packet& request, Command command, uint8_t status) const
{
    std::array<uint8_t, 32> r{};
    r[0] = static_cast<uint8_t>(request.cmd);
    r[1] = request.pkno;
    r[3] = uint8_t(request.addr);
    r[4] = uint8_t(request.addr >> 8);
    r[5] = uint8_t(request.addr >> 16);
    r[6] = uint8_t(request.addr >> 24);
    switch (command) {
    case Command::BootRevision: std::copy(bootRevision_.begin(), bootRevision_.end(), r.begin() + 7); break;
    case Command::AppRevision: r[7] = revision_; break;
    case Command::Unlock: std::copy(tag_.begin(), tag_.end(), r.begin() + 7); break;
    default: break;
    }
    r[24] = status;
    uint8_t sum = 0;
    // r[23] is still zero here and the status is already set, so the stored value brings the sum
    // of all 25 bytes to zero modulo 256. A sum of 0xD5, for example, gives a checksum of 0x2B.
    for (int i = 0; i < 25; ++i)
        sum = uint8_t(sum + r[i]);
    r[23] = uint8_t(0u - sum);
    return r;
}

void Device::process(Handle* handle, const uint8_t* wire, Clock::time_point now)
{
    const Packet p = decode(wire);
    uint8_t sum = 0;
    for (int i = 0; i < 25; ++i)
        sum = uint8_t(sum + wire[i]);
    if (sum != 0)
        violation("bad checksum on '" + std::string(1, p.cmd) + "'");
    if (p.rw != 0 || p.status != 0)
        violation("rw or status set on '" + std::string(1, p.cmd) + "'");
    for (int i = 25; i < 32; ++i)
        if (wire[i] != 0) {
            violation("padding not zero");
            break;
        }

    const Command command = commandOf(p.cmd, p.addr);
    // The old count is the occurrence number, so the first command of a kind is 0, as setReplyAt
    // expects.
    const int occurrence = counts_[command]++;

    switch (command) {
    case Command::Unlock:
        unlocked_ = true;
        break;
    case Command::Erase:
        if (!unlocked_)
            violation("erase before unlock");
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        std::fill(programmed_.begin(), programmed_.end(), false);
        erased_ = true;
        break;
    case Command::Program: {
        if (!erased_)
            violation("program before erase");
        if (p.addr & 127u)
            violation("row address not aligned");
        if (p.pkno > 7)
            violation("packet number above 7");
        // A row is 128 bytes, or eight packets of 16. Address 0x1D008080 with packet 3 gives
        // 0x1D0080B0, which is offset 176 and chunk 11. The 64-bit sum keeps an address near the
        // top of the range from wrapping round and passing the check below.
        const uint64_t at = uint64_t(p.addr) + uint64_t(p.pkno) * 16;
        if (at < FlashStart || at + 16 > uint64_t(FlashStart) + FlashSize) {
            violation("program outside the flash");
            break;
        }
        const size_t offset = size_t(at - FlashStart);
        if (programmed_[offset / 16])
            violation("chunk programmed twice");
        programmed_[offset / 16] = true;
        for (int i = 0; i < 16; ++i)
            flash_[offset + i] &= p.data[i];
        break;
    }
    default:
        break;
    }

    Reply reply;
    // A reply set for this occurrence wins over the standing reply, and the plain acknowledgement
    // comes last. Violations play no part in the choice.
    if (auto it = once_.find({command, occurrence}); it != once_.end())
        reply = it->second;
    else if (auto st = replies_.find(command); st != replies_.end())
        reply = st->second;
    else
        reply = Reply::ack();

    const uint8_t natural = command == Command::EndOfImage ? 'B' : 'A';
    const int extraMs = command == Command::Erase ? eraseDelayMs_ : 0;
    Clock::time_point last = now;
    for (const ReplyReport& rr : reply.reports) {
        Pending pending;
        // Each delay counts from the write, not from the previous report.
        pending.readyAt = now + std::chrono::milliseconds(rr.delayMs + extraMs);
        pending.bytes = replyReport(p, command, rr.status == Natural ? natural : uint8_t(rr.status));
        last = std::max(last, pending.readyAt);
        handle->queue.push_back(pending);
    }
    // read looks only at the front of the queue, so it must be in time order. The sort has to be
    // stable: zerosThenAck gives its reports equal times, and the acknowledgement must stay last.
    std::stable_sort(handle->queue.begin(), handle->queue.end(),
                     [](const Pending& a, const Pending& b) { return a.readyAt < b.readyAt; });

    if (command == Command::Erase)
        erasingUntil_ = last;

    // A silent reply to the end-of-image packet causes no restart and no dump.
    if (command == Command::EndOfImage && !reply.reports.empty()) {
        // The device answers, then restarts: its handles die and it cannot be
        // opened until the gap has passed.
        restartFrom_ = last;
        restartUntil_ = last + std::chrono::milliseconds(restartGapMs_);
        for (Handle* h : handles_)
            h->deadFrom = std::min(h->deadFrom, last);
        if (!dumpPath_.empty())
            writeFlashDump(dumpPath_);
    }
}

Device& device()
{
    // Built on the first call, so it is ready even when another file's static initialisation uses
    // it.
    static Device d;
    return d;
}

} // namespace hidsim

using hidsim::device;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) { return device().init(); }

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return device().exitLibrary(); }

hid_device* HID_API_EXPORT HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number)
{
    return hidsim::Device::token(device().open(vendor_id, product_id, serial_number));
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev)
{
    device().close(device().lookup(dev, "hid_close"));
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock)
{
    return device().setNonblocking(device().lookup(dev, "hid_set_nonblocking"), nonblock);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    return device().write(device().lookup(dev, "hid_write"), data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                                 int milliseconds)
{
    return device().read(device().lookup(dev, "hid_read_timeout"), data, length, milliseconds);
}

// Ignores the handle, so a null or closed one is fine, and returns a constant string that the
// caller must not free.
const wchar_t* HID_API_EXPORT HID_API_CALL hid_error(hid_device*) { return L"simulated device"; }

} // extern "C"
