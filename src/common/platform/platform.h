// The portable layer: the few operating-system services the libraries use.
// This folder is the only place that knows which system it runs on.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

// ---- Shared libraries -------------------------------------------------------------------------

/// Handle of a loaded shared library (an HMODULE on Windows, a dlopen handle elsewhere).
using LibraryHandle = void*;

/// Loads a shared library. A bare file name is searched in the system's default order.
/// Returns null when it cannot be loaded; never throws.
LibraryHandle loadLibrary(const std::filesystem::path& path) noexcept;

/// The address of an exported symbol, or null when the library has no such symbol.
void* loadSymbol(LibraryHandle library, const char* name) noexcept;

/// Releases a library handle; true on success.
bool unloadLibrary(LibraryHandle library) noexcept;

/// Full path of the shared library (or program) that holds this code: the module of the
/// caller, not of the host program. Wide on Windows, never cut. Empty if the system cannot tell.
std::filesystem::path currentModulePath();

// ---- Time -----------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

/// True while the process is ending and the system is unloading its libraries (Windows: the
/// loader's shutdown, in which libraries loaded later, such as a driver library, may already be
/// gone). Elsewhere libraries stay loaded until every exit handler has run: always false.
bool processEnding() noexcept;

/// Monotonic time.
Clock::time_point now();

/// Suspends the calling thread.
void sleepMs(std::uint32_t milliseconds);
void sleepUs(std::uint32_t microseconds);

/// A replacement for the clock and sleeping, so that tests can run time-outs without
/// real waiting. While one is installed, `now`, `sleepMs` and `sleepUs` go through it.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Clock::time_point now() = 0;
    virtual void sleepFor(std::chrono::microseconds duration) = 0;
};

/// Installs a time source (null restores the system's). Returns the previous one.
TimeSource* setTimeSource(TimeSource* source) noexcept;

// ---- Lock -----------------------------------------------------------------------------------

/// A non-recursive lock (a critical section on Windows). Meets BasicLockable.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
