/*
 * Simulates the host library's FT_ calls and the USB bridge behind them, with an MPSSE interpreter
 * that drives attached SPI devices. A host call takes the lock, passes enter(), where the call is
 * logged and injected faults strike, checks its arguments and then uses the device-side methods.
 * Written bytes run at once inside write(): take() feeds them to mpsse_, and the answers wait in
 * held_ until they are released into readable_, from which read() serves them. The control side
 * changes faults, identity and logs under the same lock. Locked methods call other locking
 * methods, so mutex_ has to allow recursive locking.
 */
#include "bridge.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace sim::ftdi {

namespace {
// Identity of the simulated bridge: a dual-channel high-speed part (type 6), vendor 0x0403.
constexpr std::uint32_t kDeviceType = 6;
constexpr std::uint32_t kDeviceId = 0x04036010;
// Stands for "nothing released" in take(). Zero can't serve, because a release point of 0 still
// frees the answers held from earlier writes.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Cuts the text to fit and ends it with a zero byte: with size 16, a text of 20 characters gives
// 15 and the terminator. The caller's buffer must really hold `size` bytes.
void copyText(char* out, std::size_t size, const std::string& text) {
    if (out == nullptr || size == 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
}  // namespace

Bridge& Bridge::instance() {
    // Never destroyed: a host may still close its adapters from its own exit handlers, after
    // this library's statics would have gone.
    static Bridge& bridge = *new Bridge;
    return bridge;
}

Bridge::Bridge() {
    reset();
}

// Back to power-up state, faults, logs and attached devices included. State added to the class
// belongs here too, or it leaks from one test into the next.
void Bridge::reset() {
    std::lock_guard lock(mutex_);
    present_ = true;
    gone_ = false;
    unplugAfter_ = -1;
    description_ = "ZI3V A";
    serial_ = "ZI3V0001";
    libraryVersion_ = 0x00030215;
    driverVersion_ = 0x00021214;
    open_ = false;
    bitMode_ = 0;
    latencyMs_ = 16;
    readTimeoutMs_ = 0;
    writeTimeoutMs_ = 0;
    strict_ = false;
    mpsse_.detachAll();
    mpsse_ = MpsseInterpreter();
    readable_.clear();
    held_.clear();
    // A default thread id matches no running thread, so a read before the first write counts as
    // coming from another thread and may wait.
    lastWriter_ = {};
    lastWriteFailed_ = false;
    staleBytes_.clear();
    openFailures_ = 0;
    callFaults_.clear();
    shortWrite_ = {};
    shortRead_ = {};
    dropAnswers_ = false;
    followHostClock_ = false;
    lastTransferEnd_.reset();
    counters_ = {};
    writtenSinceRead_ = false;
    calls_.clear();
    written_.clear();
    writeEnds_.clear();
    writeNotes_.clear();
}

// Gate at the start of each host call: logs the name, then returns FT_OK to let the call go on or
// the status it must return at once. The order matters: a due unplug comes first, so the write
// that triggers it already fails, and a device gone hides injected faults. The caller holds
// mutex_.
FT_STATUS Bridge::enter(const char* name) {
    calls_.push_back(name);
    const std::string_view call(name);
    // Counts down on writes alone. With unplugAfter_ at 2, two writes pass (2 to 1, 1 to 0) and
    // the third finds 0 and takes the device off the bus. A negative value means no unplug is
    // planned.
    if (unplugAfter_ >= 0 && call == "FT_Write" && unplugAfter_-- == 0) {
        leaveBus();
    }
    // A real D2XX library answers the handle of a device gone with an I/O error; the open and the
    // library version need no device, and the handle can still be closed.
    if (gone_ && call != "FT_OpenEx" && call != "FT_Close" && call != "FT_GetLibraryVersion") {
        return FT_IO_ERROR;
    }
    if (callFaults_.empty()) {
        return FT_OK;
    }
    auto it = callFaults_.find(std::string_view(name));
    if (it == callFaults_.end()) {
        return FT_OK;
    }
    // With skip 2 and times 1, the first two calls pass, the third returns the status and later
    // ones pass again. The used-up entry stays in the map with times 0.
    Fault& fault = it->second;
    if (fault.skip > 0) {
        --fault.skip;
        return FT_OK;
    }
    if (fault.times == 0) {
        return FT_OK;
    }
    --fault.times;
    return fault.status;
}

// Makes the held answers readable when the host asks for data, behind those already readable so
// that the byte order is kept. In strict mode asking doesn't help: only a release point reported
// by the interpreter in take() frees them.
void Bridge::release(bool hostAsks) {
    if (!strict_ && hostAsks) {
        readable_.insert(readable_.end(), held_.begin(), held_.end());
        held_.clear();
    }
}

FT_STATUS Bridge::openEx(void* arg, FT_DWORD flags, FT_HANDLE* handle) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_OpenEx"); injected != FT_OK) {
        return injected;
    }
    if (handle == nullptr || arg == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // Read as a zero-terminated string before the flags are looked at, so `arg` must point to text
    // whatever the flags say.
    const std::string name(static_cast<const char*>(arg));
    const bool matches = (flags == FT_OPEN_BY_DESCRIPTION && name == description_) ||
                         (flags == FT_OPEN_BY_SERIAL_NUMBER && name == serial_);
    if (!present_ || !matches) {
        return FT_DEVICE_NOT_FOUND;
    }
    // Reached when the device was plugged in again while the old handle was never closed. Without
    // this, open_ would still be set and the open below would be refused.
    if (gone_) {
        disconnect();  // the handle of before went with the device
    }
    // An injected open failure is used up only when the bridge is closed. An open refused because
    // the bridge is already open leaves the count alone.
    if (open_ || openFailures_ > 0) {
        if (!open_) {
            --openFailures_;
        }
        return FT_DEVICE_NOT_OPENED;
    }
    connect();
    *handle = handleValue();
    return FT_OK;
}

FT_STATUS Bridge::close(FT_HANDLE handle) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_Close"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    // Also clears gone_, so closing the handle of an unplugged device ends its I/O errors.
    disconnect();
    return FT_OK;
}

// Returns up to `count` bytes. Running out of time is no error: the call gives FT_OK with fewer
// bytes, and the host has to compare `returned` with what it asked for.
FT_STATUS Bridge::read(FT_HANDLE handle, void* buffer, FT_DWORD count, FT_DWORD* returned) {
    std::unique_lock lock(mutex_);
    if (returned != nullptr) {
        *returned = 0;
    }
    if (const FT_STATUS injected = enter("FT_Read"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (returned == nullptr || (buffer == nullptr && count > 0)) {
        return FT_INVALID_PARAMETER;
    }
    ++counters_.reads;
    // A round trip is a read that follows at least one write. Three writes and then two reads
    // count as one.
    if (writtenSinceRead_) {
        ++counters_.round_trips;
        writtenSinceRead_ = false;
    }
    release(true);
    // Waiting makes sense only when another thread may still write. The answers to this thread's
    // own write were complete when write() returned, and after a failed write or with answers
    // dropped none are expected, so those cases return at once instead of sitting out the timeout.
    if (readable_.size() < count && readTimeoutMs_ > 0 && std::this_thread::get_id() != lastWriter_ &&
        !lastWriteFailed_ && !dropAnswers_) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
        // The wait gives up one level of the lock so that a writer can get in; read() must
        // therefore not be entered with mutex_ already held. Each wake-up releases held answers
        // again, since a write may have added some.
        arrived_.wait_until(lock, deadline, [&] {
            release(true);
            return !open_ || gone_ || readable_.size() >= count || lastWriteFailed_;
        });
        // The handle may have been closed or the device unplugged during the wait, so the check
        // made before it no longer holds.
        if (!open_) {
            return FT_INVALID_HANDLE;
        }
        if (gone_) {
            return FT_IO_ERROR;
        }
    }
    // For short reads the fault's `status` field carries a byte limit, not a status. With count 10
    // and a limit of 4, the host gets at most 4 bytes and the rest stay in readable_ for the next
    // read.
    FT_DWORD handed = count;
    if (shortRead_.skip > 0) {
        --shortRead_.skip;
    } else if (shortRead_.times > 0) {
        --shortRead_.times;
        handed = std::min(count, shortRead_.status);
    }
    const std::size_t n = give(static_cast<std::uint8_t*>(buffer), handed);
    counters_.bytes_read += n;
    *returned = static_cast<FT_DWORD>(n);
    return FT_OK;
}

// Takes the bytes and runs them before returning, with the lock held throughout. Answers are
// therefore in held_ or readable_ by the time the host sees FT_OK.
FT_STATUS Bridge::write(FT_HANDLE handle, const void* buffer, FT_DWORD count, FT_DWORD* written) {
    std::lock_guard lock(mutex_);
    if (written != nullptr) {
        *written = 0;
    }
    if (const FT_STATUS injected = enter("FT_Write"); injected != FT_OK) {
        // Wakes a reader in another thread, which would otherwise wait until its deadline for
        // answers that this write will not bring.
        lastWriteFailed_ = true;
        arrived_.notify_all();
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (written == nullptr || (buffer == nullptr && count > 0)) {
        return FT_INVALID_PARAMETER;
    }
    // As in read(), `status` is a byte limit here. With count 10 and a limit of 4, the first 4
    // bytes are logged and run, and the call returns FT_OK with 4 written.
    FT_DWORD accepted = count;
    if (shortWrite_.skip > 0) {
        --shortWrite_.skip;
    } else if (shortWrite_.times > 0) {
        --shortWrite_.times;
        accepted = std::min(count, shortWrite_.status);
    }
    // A cut write counts as failed for waiting readers, since the commands that would have
    // answered may be among the bytes left out.
    lastWriteFailed_ = accepted < count;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    ++counters_.writes;
    counters_.bytes_written += accepted;
    writtenSinceRead_ = true;
    lastWriter_ = std::this_thread::get_id();
    const std::size_t logged = written_.size();
    written_.resize(logged + accepted);
    // An empty write may come with a null buffer, which memcpy must not be given.
    if (accepted > 0) {
        std::memcpy(written_.data() + logged, bytes, accepted);
    }
    // Keeps the end offset of this write in the joined log, and an empty note list at the same
    // index. Both grow on every accepted call, even one of no bytes, so that the indexes stay in
    // step.
    writeEnds_.push_back(written_.size());
    writeNotes_.emplace_back();
    // Opens the window in which noteForWrite() accepts notes. They land on the entry just added,
    // so that entry has to exist before take() runs.
    takingWrite_ = true;
    take(bytes, accepted);
    takingWrite_ = false;
    *written = accepted;
    arrived_.notify_all();
    return FT_OK;
}

FT_STATUS Bridge::purge(FT_HANDLE handle, FT_ULONG mask) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_Purge"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    // The mask may name both directions. Receive drops answers, held ones included; transmit drops
    // a command of which only a part has arrived.
    if ((mask & FT_PURGE_RX) != 0) {
        purgeReceive();
    }
    if ((mask & FT_PURGE_TX) != 0) {
        purgeTransmit();
    }
    return FT_OK;
}

FT_STATUS Bridge::setTimeouts(FT_HANDLE handle, FT_ULONG readMs, FT_ULONG writeMs) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_SetTimeouts"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    // A read timeout of 0 makes read() return at once with what is there. The write timeout is
    // stored and shown in state(), but write() never waits.
    readTimeoutMs_ = readMs;
    writeTimeoutMs_ = writeMs;
    return FT_OK;
}

FT_STATUS Bridge::getQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetQueueStatus"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (rxBytes == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // Asking for the count releases held answers just as reading does. In strict mode, answers
    // still held are not counted.
    release(true);
    *rxBytes = static_cast<FT_DWORD>(readable_.size());
    return FT_OK;
}

FT_STATUS Bridge::setLatencyTimer(FT_HANDLE handle, FT_UCHAR ms) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_SetLatencyTimer"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    setLatency(ms);
    return FT_OK;
}

FT_STATUS Bridge::setBitMode(FT_HANDLE handle, FT_UCHAR /*mask*/, FT_UCHAR mode) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_SetBitMode"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    enterMode(mode);
    return FT_OK;
}

// Gives the present levels of the low pins, not the mode that was set, as the D2XX call does.
FT_STATUS Bridge::getBitMode(FT_HANDLE handle, FT_UCHAR* mode) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetBitMode"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (mode == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *mode = pins();
    return FT_OK;
}

// Each output may be null and is then left out. The text buffers must have room for the full
// library sizes, since the caller passes no length.
FT_STATUS Bridge::getDeviceInfo(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id, char* serial,
                                char* description) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetDeviceInfo"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (type != nullptr) {
        *type = kDeviceType;
    }
    if (id != nullptr) {
        *id = kDeviceId;
    }
    copyText(serial, FT_SERIAL_NUMBER_SIZE, serial_);
    copyText(description, FT_DESCRIPTION_SIZE, description_);
    return FT_OK;
}

FT_STATUS Bridge::getDriverVersion(FT_HANDLE handle, FT_DWORD* version) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetDriverVersion"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (version == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *version = driverVersion_;
    return FT_OK;
}

FT_STATUS Bridge::resetDevice(FT_HANDLE handle) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_ResetDevice"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    resetPort();
    return FT_OK;
}

FT_STATUS Bridge::getStatus(FT_HANDLE handle, FT_DWORD* rx, FT_DWORD* tx, FT_DWORD* events) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetStatus"); injected != FT_OK) {
        return injected;
    }
    if (!valid(handle)) {
        return FT_INVALID_HANDLE;
    }
    if (rx == nullptr || tx == nullptr || events == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // Counts the answers as getQueueStatus() does. The transmit count is always 0 because write()
    // has run its bytes before it returns.
    release(true);
    *rx = static_cast<FT_DWORD>(readable_.size());
    *tx = 0;
    *events = 0;
    return FT_OK;
}

FT_STATUS Bridge::getLibraryVersion(FT_DWORD* version) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter("FT_GetLibraryVersion"); injected != FT_OK) {
        return injected;
    }
    if (version == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *version = libraryVersion_;
    return FT_OK;
}

// Serves library calls that need no more than a valid handle. The name goes to enter(), so such
// calls are logged and can be made to fail like the others.
FT_STATUS Bridge::plainCall(const char* name, FT_HANDLE handle) {
    std::lock_guard lock(mutex_);
    if (const FT_STATUS injected = enter(name); injected != FT_OK) {
        return injected;
    }
    return valid(handle) ? FT_OK : FT_INVALID_HANDLE;
}

// ---- device side ----

bool Bridge::connect() {
    // Returns false and changes nothing when already open. Otherwise the engine starts afresh,
    // while latency and timeouts stay as they were.
    std::lock_guard lock(mutex_);
    if (open_) {
        return false;
    }
    open_ = true;
    bitMode_ = FT_BITMODE_RESET;
    mpsse_.reset();
    // Stale bytes stand before any answer of the new session, and once only: the list is emptied,
    // so a later open starts without them.
    readable_.assign(staleBytes_.begin(), staleBytes_.end());
    staleBytes_.clear();
    held_.clear();
    return true;
}

// Ends the session and drops unread answers. A reader still waiting is woken, finds open_ false
// and returns FT_INVALID_HANDLE.
void Bridge::disconnect() {
    std::lock_guard lock(mutex_);
    open_ = false;
    gone_ = false;
    readable_.clear();
    held_.clear();
    arrived_.notify_all();
}

// Runs the written bytes through the interpreter and queues the answers. Outside MPSSE mode
// nothing runs and no time passes for the devices.
void Bridge::take(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (bitMode_ != FT_BITMODE_MPSSE) {
        // The bytes go out of the serial port and nothing answers.
        return;
    }
    if (followHostClock_) {
        // The devices ran on while the host was away; the bridge ran each earlier transfer at
        // once, so the host's time since then (its sleeps among it) passes for them now.
        const auto now = std::chrono::steady_clock::now();
        if (lastTransferEnd_) {
            mpsse_.idle(std::chrono::duration<double>(now - *lastTransferEnd_).count());
        }
    }
    // A member serves as the scratch list, so its memory is kept from one transfer to the next.
    std::vector<std::uint8_t>& answers = answers_;
    answers.clear();
    std::size_t releasedUpTo = kNone;
    mpsse_.feed(bytes, count, answers, releasedUpTo);
    if (followHostClock_) {
        // Taken after the feed, so the time spent simulating the transfer is not later counted as
        // time the host was away.
        lastTransferEnd_ = std::chrono::steady_clock::now();
    }
    // Dropped only after the feed: the devices have seen the transfer and changed state, just the
    // host hears nothing.
    if (dropAnswers_) {
        return;
    }
    // `releasedUpTo` counts within this transfer's answers, so the earlier held bytes are added.
    // With 3 bytes held, 5 new ones and a release point of 4, the first 7 become readable and 1
    // stays held.
    const std::size_t before = held_.size();
    held_.insert(held_.end(), answers.begin(), answers.end());
    if (releasedUpTo != kNone) {
        const auto end = held_.begin() + static_cast<std::ptrdiff_t>(before + releasedUpTo);
        readable_.insert(readable_.end(), held_.begin(), end);
        held_.erase(held_.begin(), end);
    }
}

// Hands out the oldest readable bytes, at most `capacity`, and removes them; the others keep their
// order for the next call.
std::size_t Bridge::give(std::uint8_t* out, std::size_t capacity) {
    std::lock_guard lock(mutex_);
    release(true);
    const std::size_t n = std::min(capacity, readable_.size());
    std::copy_n(readable_.begin(), n, out);
    readable_.erase(readable_.begin(), readable_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void Bridge::purgeReceive() {
    std::lock_guard lock(mutex_);
    readable_.clear();
    held_.clear();
}

// Commands already complete have run inside take(), so an unfinished one is all there is to drop.
void Bridge::purgeTransmit() {
    std::lock_guard lock(mutex_);
    mpsse_.dropPartialCommand();
}

void Bridge::enterMode(std::uint8_t mode) {
    std::lock_guard lock(mutex_);
    // Entering or leaving a mode starts the engine afresh: pins inputs, divisor 0.
    bitMode_ = mode;
    mpsse_.reset();
}

// The value is kept for state() alone. Neither take() nor read() delays anything by it.
void Bridge::setLatency(std::uint8_t ms) {
    std::lock_guard lock(mutex_);
    latencyMs_ = ms;
}

// Leaves the bridge open and keeps the timeouts. The host has to set the MPSSE mode again, or
// take() ignores its writes.
void Bridge::resetPort() {
    std::lock_guard lock(mutex_);
    bitMode_ = FT_BITMODE_RESET;
    latencyMs_ = 16;
    mpsse_.reset();
    readable_.clear();
    held_.clear();
}

std::uint8_t Bridge::pins() const {
    std::lock_guard lock(mutex_);
    return mpsse_.lowPins();
}

std::string Bridge::description() const {
    std::lock_guard lock(mutex_);
    return description_;
}

std::string Bridge::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

// ---- control side ----

void Bridge::setPresent(bool present) {
    std::lock_guard lock(mutex_);
    present_ = present;
}

void Bridge::unplug() {
    std::lock_guard lock(mutex_);
    leaveBus();
}

// The device can be found again, but gone_ stays set: an old handle keeps failing until it is
// closed or a new open replaces it.
void Bridge::plug() {
    std::lock_guard lock(mutex_);
    present_ = true;
    unplugAfter_ = -1;
}

// Lets that many more writes through and unplugs at the next one; 0 strikes at the very next
// write. A negative number cancels the plan.
void Bridge::unplugAfter(long writes) {
    std::lock_guard lock(mutex_);
    unplugAfter_ = writes < 0 ? -1 : writes;
}

// Takes no lock itself: enter() and unplug() call it with mutex_ held. Only an open handle can
// become gone; with the bridge closed, later opens just find no device. The notification lets a
// waiting read return FT_IO_ERROR.
void Bridge::leaveBus() {
    present_ = false;
    unplugAfter_ = -1;
    if (open_) {
        gone_ = true;
        readable_.clear();
        held_.clear();
        arrived_.notify_all();
    }
}

void Bridge::setDescription(const std::string& text) {
    std::lock_guard lock(mutex_);
    description_ = text;
}

void Bridge::setSerial(const std::string& text) {
    std::lock_guard lock(mutex_);
    serial_ = text;
}

void Bridge::setVersions(std::uint32_t library, std::uint32_t driver) {
    std::lock_guard lock(mutex_);
    libraryVersion_ = library;
    driverVersion_ = driver;
}

void Bridge::setStrictSendImmediate(bool strict) {
    std::lock_guard lock(mutex_);
    strict_ = strict;
}

void Bridge::setInputs(std::uint8_t low, std::uint8_t high) {
    std::lock_guard lock(mutex_);
    mpsse_.setInputs(low, high);
}

// The bytes wait for the next successful open; a session that is already running does not see
// them.
void Bridge::setStaleBytes(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    staleBytes_ = std::move(bytes);
}

void Bridge::failOpen(unsigned times) {
    std::lock_guard lock(mutex_);
    openFailures_ = times;
}

// `function` is the exact name passed to enter(), such as FT_Read. A second call for the same name
// replaces the earlier fault along with its remaining counts.
void Bridge::failCall(const std::string& function, unsigned skip, unsigned times, std::uint32_t status) {
    std::lock_guard lock(mutex_);
    callFaults_[function] = Fault{skip, times, status};
}

void Bridge::shortWrite(unsigned skip, unsigned times, std::uint32_t accepted) {
    std::lock_guard lock(mutex_);
    shortWrite_ = Fault{skip, times, accepted};
}

// Cuts reads short without losing data: the bytes beyond `handed` remain queued.
void Bridge::shortRead(unsigned skip, unsigned times, std::uint32_t handed) {
    std::lock_guard lock(mutex_);
    shortRead_ = Fault{skip, times, handed};
}

void Bridge::dropAnswers(bool drop) {
    std::lock_guard lock(mutex_);
    dropAnswers_ = drop;
}

void Bridge::followHostClock(bool follow) {
    std::lock_guard lock(mutex_);
    followHostClock_ = follow;
    // Forgets the last transfer, so that time from before the switch is never charged to the
    // devices.
    lastTransferEnd_.reset();
}

// Lets a caller pass time on to the devices without the host really sleeping. lastTransferEnd_ is
// not moved, so real time since the last transfer still counts in take() as well.
void Bridge::hostTimePassed(double seconds) {
    std::lock_guard lock(mutex_);
    // As the host's time between two transfers passes in take(): not before the first one.
    if (followHostClock_ && lastTransferEnd_ && seconds > 0.0) {
        mpsse_.idle(seconds);
    }
}

void Bridge::attach(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow) {
    std::lock_guard lock(mutex_);
    mpsse_.attach(std::move(device), selectPin, activeLow);
}

void Bridge::detachAll() {
    std::lock_guard lock(mutex_);
    mpsse_.detachAll();
}

sim_ftdi_counters Bridge::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

void Bridge::clearCounters() {
    std::lock_guard lock(mutex_);
    counters_ = {};
    // A write from before the clearing must not make the next read count as a round trip.
    writtenSinceRead_ = false;
    calls_.clear();
    // These three belong together: writeEnds_ holds offsets into written_, and writeNotes_ has one
    // entry per write. Clearing one alone would break writeLogEntry().
    written_.clear();
    writeEnds_.clear();
    writeNotes_.clear();
}

std::vector<std::string> Bridge::callLog() const {
    std::lock_guard lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

std::vector<std::vector<std::uint8_t>> Bridge::writeLog() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> log;
    log.reserve(writeEnds_.size());
    for (std::size_t i = 0; i < writeEnds_.size(); ++i) {
        log.push_back(writeLogEntry(i));
    }
    return log;
}

std::size_t Bridge::writeLogCount() const {
    std::lock_guard lock(mutex_);
    return writeEnds_.size();
}

// Cuts one write out of the joined bytes. After writes of 3 and 2 bytes the ends are 3 and 5, so
// entry 1 covers offsets 3 to 4. An index past the end gives an empty list, as an empty write
// does; writeLogCount() tells them apart.
std::vector<std::uint8_t> Bridge::writeLogEntry(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= writeEnds_.size()) {
        return {};
    }
    const std::size_t begin = index == 0 ? 0 : writeEnds_[index - 1];
    const auto first = written_.begin() + static_cast<std::ptrdiff_t>(begin);
    return {first, written_.begin() + static_cast<std::ptrdiff_t>(writeEnds_[index])};
}

// Attaches a note to the write being run. Outside take() as called from write(), the note is
// dropped, as no entry would fit it.
void Bridge::noteForWrite(std::uint8_t note) {
    std::lock_guard lock(mutex_);
    if (takingWrite_ && !writeNotes_.empty()) {
        writeNotes_.back().push_back(note);
    }
}

std::vector<std::uint8_t> Bridge::writeNotes(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < writeNotes_.size() ? writeNotes_[index] : std::vector<std::uint8_t>{};
}

// A consistent snapshot taken under one lock. It moves no bytes, so `held` shows answers that a
// host call would release. `open` stays 1 after an unplug until the handle is closed or replaced.
sim_ftdi_state Bridge::state() const {
    std::lock_guard lock(mutex_);
    sim_ftdi_state s{};
    s.open = open_ ? 1 : 0;
    s.bit_mode = bitMode_;
    s.latency_ms = latencyMs_;
    s.read_timeout_ms = readTimeoutMs_;
    s.write_timeout_ms = writeTimeoutMs_;
    s.clock_divisor = mpsse_.divisor();
    s.loopback = mpsse_.loopback() ? 1 : 0;
    s.low_value = mpsse_.lowValue();
    s.low_direction = mpsse_.lowDirection();
    s.high_value = mpsse_.highValue();
    s.high_direction = mpsse_.highDirection();
    s.readable = static_cast<std::uint32_t>(readable_.size());
    s.held = static_cast<std::uint32_t>(held_.size());
    return s;
}

std::uint64_t Bridge::busClocks() const {
    std::lock_guard lock(mutex_);
    return mpsse_.busClocks();
}

double Bridge::busSeconds() const {
    std::lock_guard lock(mutex_);
    return mpsse_.busSeconds();
}

// Works on the one shared bridge, so a device attached here stays until detachSpiDevices() or a
// reset.
void attachSpiDevice(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow) {
    Bridge::instance().attach(std::move(device), selectPin, activeLow);
}

void detachSpiDevices() {
    Bridge::instance().detachAll();
}

}  // namespace sim::ftdi
