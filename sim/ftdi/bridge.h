// The simulated USB bridge: open state, queues, bit mode, latency timer, the MPSSE interpreter
// with the devices on its bus, counters, logs and fault knobs. Hosts reach it through two doors:
// the D2XX entry points of the simulated libftd2xx.so (the D2XX side below, with its time-outs),
// and the simulated libusb's USB-level bridge, which drives the device side below from its
// control requests and bulk transfers.
//
// Thread-safe: the linked-list SPI transfers read from one thread while another writes.
// A read that finds too few bytes waits (up to the read time-out) only when it comes from
// another thread than the last write, since only a write can bring answer bytes and the
// bridge answers a write before it returns; a thread that reads its own answers never waits,
// so time-outs cost no real time. Nor does a reader wait for answers that cannot come: after
// a failed or short write, or while answers are being lost. A short read (a fault knob) hands out
// fewer bytes than it could and leaves the rest in the receive queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interface/usb/ftdi/d2xx.h"
#include "mpsse_interpreter.h"
#include "sim/control_ftdi.h"

namespace sim::ftdi {

class SIM_FTDI_CXX_API Bridge {
public:
    /// The one bridge of the simulation.
    static Bridge& instance();

    void reset();

    // ---- D2XX side ----
    FT_STATUS openEx(void* arg, FT_DWORD flags, FT_HANDLE* handle);
    FT_STATUS close(FT_HANDLE handle);
    FT_STATUS read(FT_HANDLE handle, void* buffer, FT_DWORD count, FT_DWORD* returned);
    FT_STATUS write(FT_HANDLE handle, const void* buffer, FT_DWORD count, FT_DWORD* written);
    FT_STATUS purge(FT_HANDLE handle, FT_ULONG mask);
    FT_STATUS setTimeouts(FT_HANDLE handle, FT_ULONG readMs, FT_ULONG writeMs);
    FT_STATUS getQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes);
    FT_STATUS setLatencyTimer(FT_HANDLE handle, FT_UCHAR ms);
    FT_STATUS setBitMode(FT_HANDLE handle, FT_UCHAR mask, FT_UCHAR mode);
    FT_STATUS getBitMode(FT_HANDLE handle, FT_UCHAR* mode);
    FT_STATUS getDeviceInfo(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id, char* serial, char* description);
    FT_STATUS getDriverVersion(FT_HANDLE handle, FT_DWORD* version);
    FT_STATUS resetDevice(FT_HANDLE handle);
    FT_STATUS getStatus(FT_HANDLE handle, FT_DWORD* rx, FT_DWORD* tx, FT_DWORD* events);
    FT_STATUS getLibraryVersion(FT_DWORD* version);
    /// The serial-port calls that the MPSSE path does not use: accepted on an open handle.
    FT_STATUS plainCall(const char* name, FT_HANDLE handle);

    // ---- device side: what the bridge does, whichever door the host came through ----
    /// A host opened channel A: engine afresh, queues empty (but for injected stale bytes).
    /// False while it is open already.
    bool connect();
    void disconnect();
    /// Bytes from the host (a bulk OUT transfer); answers of the MPSSE engine are queued.
    void take(const std::uint8_t* bytes, std::size_t count);
    /// Moves up to `capacity` answer bytes that are ready now to `out`; returns their number.
    std::size_t give(std::uint8_t* out, std::size_t capacity);
    void purgeReceive();
    void purgeTransmit();
    /// A bit-mode change: the engine starts afresh.
    void enterMode(std::uint8_t mode);
    void setLatency(std::uint8_t ms);
    /// The port's reset: bit mode reset, latency 16 ms, engine afresh, queues empty.
    void resetPort();
    std::uint8_t pins() const;
    std::string description() const;
    std::string serial() const;

    // ---- control side ----
    void setPresent(bool present);
    /// The device leaves the bus: not found, and the handle open on it gone for good.
    void unplug();
    /// The device is back, to be opened anew.
    void plug();
    /// Leaves the bus right before the FT_Write after the next `writes` ones (-1: never).
    void unplugAfter(long writes);
    void setDescription(const std::string& text);
    void setSerial(const std::string& text);
    void setVersions(std::uint32_t library, std::uint32_t driver);
    void setStrictSendImmediate(bool strict);
    void setInputs(std::uint8_t low, std::uint8_t high);
    void setStaleBytes(std::vector<std::uint8_t> bytes);
    void failOpen(unsigned times);
    void failCall(const std::string& function, unsigned skip, unsigned times, std::uint32_t status);
    void shortWrite(unsigned skip, unsigned times, std::uint32_t accepted);
    void shortRead(unsigned skip, unsigned times, std::uint32_t handed);
    void dropAnswers(bool drop);
    void followHostClock(bool follow);
    void hostTimePassed(double seconds);
    void attach(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow);
    void detachAll();

    sim_ftdi_counters counters() const;
    void clearCounters();
    std::vector<std::string> callLog() const;
    std::vector<std::vector<std::uint8_t>> writeLog() const;
    /// A device on the bus notes a byte for the FT_Write that it is taking part in (none outside
    /// one: the USB-level door keeps no write log).
    void noteForWrite(std::uint8_t note);
    /// The notes of write `index` of the write log (none past its end).
    std::vector<std::uint8_t> writeNotes(std::size_t index) const;
    /// The number of writes in the log, and one of them, without copying the whole log.
    std::size_t writeLogCount() const;
    std::vector<std::uint8_t> writeLogEntry(std::size_t index) const;
    sim_ftdi_state state() const;
    std::uint64_t busClocks() const;
    double busSeconds() const;

private:
    Bridge();

    struct Fault {
        unsigned skip = 0;
        unsigned times = 0;
        std::uint32_t status = 0;
    };

    /// Logs the call; returns the injected status for it, or FT_OK. `name` is a literal: the log
    /// keeps the pointer.
    FT_STATUS enter(const char* name);
    bool valid(FT_HANDLE handle) const { return open_ && handle == handleValue(); }
    /// Leaves the bus: the device is no longer found, and a handle open on it is gone.
    void leaveBus();
    FT_HANDLE handleValue() const { return const_cast<Bridge*>(this); }
    /// Moves answers that the host may read now to the receive queue.
    void release(bool hostAsks);

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any arrived_;

    // Identity and presence.
    bool present_ = true;
    /// The handle open belongs to a device that left the bus: every call on it but FT_Close fails.
    bool gone_ = false;
    /// FT_Write calls still taken before the device leaves the bus, else -1.
    long unplugAfter_ = -1;
    std::string description_;
    std::string serial_;
    std::uint32_t libraryVersion_ = 0;
    std::uint32_t driverVersion_ = 0;

    // Device state.
    bool open_ = false;
    std::uint8_t bitMode_ = 0;
    std::uint8_t latencyMs_ = 16;
    std::uint32_t readTimeoutMs_ = 0;
    std::uint32_t writeTimeoutMs_ = 0;
    bool strict_ = false;
    MpsseInterpreter mpsse_;
    std::deque<std::uint8_t> readable_;
    std::vector<std::uint8_t> held_;
    std::thread::id lastWriter_;
    bool lastWriteFailed_ = false;

    // Faults.
    std::vector<std::uint8_t> staleBytes_;
    unsigned openFailures_ = 0;
    std::map<std::string, Fault, std::less<>> callFaults_;
    Fault shortWrite_;
    Fault shortRead_;
    bool dropAnswers_ = false;

    // Host time between transfers, let pass for the devices when following the host's clock.
    bool followHostClock_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastTransferEnd_;

    // Counters and logs. A long session writes hundreds of thousands of times, so the logs keep
    // the calls' names and all bytes written in one piece each, and each write's end in it.
    sim_ftdi_counters counters_{};
    bool writtenSinceRead_ = false;
    std::vector<const char*> calls_;
    std::vector<std::uint8_t> written_;
    std::vector<std::size_t> writeEnds_;
    // The answers of the write being taken (kept for its capacity).
    std::vector<std::uint8_t> answers_;
    /// Beside each write of the log: what the devices noted while it ran.
    std::vector<std::vector<std::uint8_t>> writeNotes_;
    bool takingWrite_ = false;
};

/// Attaches a device to the bus of the simulated bridge, selected by `selectPin` (0-15).
SIM_FTDI_CXX_API void attachSpiDevice(std::shared_ptr<SpiDevice> device, int selectPin, bool activeLow);
SIM_FTDI_CXX_API void detachSpiDevices();

}  // namespace sim::ftdi
