/*
 * Carries out library loading, time, waiting and locking in two branches, one on the Windows API
 * and one on dlopen and the standard library, chosen at compile time. Clock and sleep calls first
 * read one shared atomic pointer: a time source installed there takes the call, otherwise the
 * system does. On Windows both sleeps meet in one wait counted in microseconds, which a small
 * adapter connects to the timer template. The installed source is not owned here, so it must
 * outlive its use.
 */
#include "common/platform/platform.h"

#include <atomic>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <mmsystem.h>

#include "common/platform/fine_wait.h"

// Windows 10 1803 and later; older systems refuse the flag and the wait falls back.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#else
#include <dlfcn.h>

#include <mutex>
#endif

namespace platform {

// ---- Shared libraries -------------------------------------------------------------------------

#ifdef _WIN32

LibraryHandle loadLibrary(const std::filesystem::path& path) noexcept {
    return reinterpret_cast<LibraryHandle>(::LoadLibraryW(path.c_str()));
}

void* loadSymbol(LibraryHandle library, const char* name) noexcept {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool unloadLibrary(LibraryHandle library) noexcept {
    return library != nullptr && ::FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

std::filesystem::path currentModulePath() {
    HMODULE module = nullptr;
    // The function's own address picks the module that contains it, and the unchanged reference
    // count means that no release is owed afterwards.
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&currentModulePath), &module)) {
        return {};
    }
    // Grow the buffer until the whole path fits: long paths are never cut.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // For a cut path the call returns the full buffer size, so only a smaller count proves
        // that the path fitted; that count leaves out the terminator.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        // Doubling from 260 gives 520, 1040 and so on up to 33280; if even that is too small, the
        // search ends with an empty path.
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool processEnding() noexcept {
    using Query = BOOLEAN(WINAPI*)();
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Looked up at run time, so a system without this export gets the answer false instead of a
    // failed load.
    const auto query = ntdll != nullptr ? reinterpret_cast<Query>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                                        : nullptr;
    return query != nullptr && query() != 0;
}

#else

LibraryHandle loadLibrary(const std::filesystem::path& path) noexcept {
    // RTLD_NOW binds the symbols at once, so an unresolved function makes the load fail here and
    // not at a later call; RTLD_LOCAL keeps the library's symbols out of the lookups of libraries
    // loaded later.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* loadSymbol(LibraryHandle library, const char* name) noexcept {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return ::dlsym(library, name);
}

bool unloadLibrary(LibraryHandle library) noexcept {
    return library != nullptr && ::dlclose(library) == 0;
}

std::filesystem::path currentModulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&currentModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    // Made absolute but not resolved: the folder is where the library was loaded from.
    std::error_code ec;
    auto path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : path;
}

bool processEnding() noexcept {
    return false;
}

#endif

// ---- Time -----------------------------------------------------------------------------------

namespace {
std::atomic<TimeSource*> timeSource{nullptr};
}

TimeSource* setTimeSource(TimeSource* source) noexcept {
    return timeSource.exchange(source);
}

Clock::time_point now() {
    // One load serves both the test and the call, so a swap to null in between cannot lead to a
    // call through null.
    if (TimeSource* source = timeSource.load()) {
        return source->now();
    }
    return Clock::now();
}

#ifdef _WIN32
namespace {

struct WindowsWaits {
    HANDLE createTimer() {
        return ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
    }
    bool setTimer(HANDLE timer, std::int64_t due) {
        LARGE_INTEGER dueTime;
        dueTime.QuadPart = due;
        return ::SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE) != 0;
    }
    bool waitTimer(HANDLE timer) { return ::WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0; }
    void closeTimer(HANDLE timer) { ::CloseHandle(timer); }
    bool raisePeriod() { return ::timeBeginPeriod(1) == TIMERR_NOERROR; }
    void restorePeriod() { ::timeEndPeriod(1); }
    void sleep(std::uint32_t milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }
};

void windowsWait(std::uint64_t microseconds) {
    WindowsWaits system;
    detail::fineWait(system, microseconds);
}

}  // namespace
#endif

void sleepUs(std::uint32_t microseconds) {
    if (TimeSource* source = timeSource.load()) {
        source->sleepFor(std::chrono::microseconds(microseconds));
        return;
    }
#ifdef _WIN32
    windowsWait(microseconds);
#else
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
#endif
}

void sleepMs(std::uint32_t milliseconds) {
    if (TimeSource* source = timeSource.load()) {
        source->sleepFor(std::chrono::milliseconds(milliseconds));
        return;
    }
#ifdef _WIN32
    // Widened before the multiplication: 5,000,000 ms are 5,000,000,000 us, which no longer fit in
    // 32 bits.
    windowsWait(std::uint64_t{milliseconds} * 1000);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

// ---- Lock -----------------------------------------------------------------------------------

#ifdef _WIN32
struct Lock::Impl {
    CRITICAL_SECTION section;
    Impl() { ::InitializeCriticalSection(&section); }
    ~Impl() { ::DeleteCriticalSection(&section); }
};
void Lock::lock() {
    ::EnterCriticalSection(&impl_->section);
}
void Lock::unlock() {
    ::LeaveCriticalSection(&impl_->section);
}
#else
struct Lock::Impl {
    // Relocking by the owning thread is undefined for std::mutex, although a critical section
    // would allow it, so callers must keep to the stricter rule.
    std::mutex mutex;
};
void Lock::lock() {
    impl_->mutex.lock();
}
void Lock::unlock() {
    impl_->mutex.unlock();
}
#endif

Lock::Lock() : impl_(std::make_unique<Impl>()) {}
// Defined here because deleting the Impl needs its complete type, which the header only declares.
Lock::~Lock() = default;

}  // namespace platform
