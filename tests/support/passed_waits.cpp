// The end-to-end programs' wait for the libraries they load (passed_waits.h): each library's
// imports of the system's sleep are pointed here when LoadedLibrary loads it.
#include "support/passed_waits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/loaded_library.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ctime>
#endif

namespace test_support::passed_waits {
namespace {

std::mutex mutex;
std::thread::id hostThread;
// The waits passed since the last takeAsked, the latest kKept of them. Kept without allocating:
// the allocation-failure tables count and fail the allocations made below a library's frames.
constexpr std::size_t kKept = 64;
std::array<std::chrono::microseconds, kKept> asked;
std::size_t askedCount = 0;

/// The simulated bridge's account of host time it did not see pass (sim/control_ftdi.h), where
/// the program has the simulated D2XX library: looked up by name, as a program that drives no
/// ZI3V need not link it.
using HostTimePassed = void (*)(double seconds);
HostTimePassed bridgeAccount() {
#ifdef _WIN32
    const HMODULE bridge = ::GetModuleHandleW(L"ftd2xx.dll");
    return bridge != nullptr ? reinterpret_cast<HostTimePassed>(reinterpret_cast<void*>(
                                   ::GetProcAddress(bridge, "sim_ftdi_host_time_passed")))
                             : nullptr;
#else
    return reinterpret_cast<HostTimePassed>(::dlsym(RTLD_DEFAULT, "sim_ftdi_host_time_passed"));
#endif
}

/// Whether a wait of `wait` asked for now passes at once: one longer than a poll's pace on the
/// host's thread, which is then recorded and counted as host time for the simulated bridge.
bool passesAtOnce(std::chrono::nanoseconds wait) {
    if (wait <= kPollPace) {
        return false;
    }
    {
        std::lock_guard lock(mutex);
        if (std::this_thread::get_id() != hostThread) {
            return false;
        }
        asked[askedCount % kKept] = std::chrono::duration_cast<std::chrono::microseconds>(wait);
        ++askedCount;
    }
    static const HostTimePassed account = bridgeAccount();
    if (account != nullptr) {
        account(std::chrono::duration<double>(wait).count());
    }
    return true;
}

#ifdef _WIN32

// ---- Windows: the waitable timer of the platform's wait, and Sleep where there is none --------

BOOL WINAPI passingSetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period,
                                    PTIMERAPCROUTINE routine, LPVOID argument, BOOL resume) {
    // A relative due time (negative, in 100 ns) of a timer that fires once.
    if (due != nullptr && due->QuadPart < 0 && period == 0 &&
        passesAtOnce(std::chrono::nanoseconds(-due->QuadPart * 100))) {
        LARGE_INTEGER atOnce;
        atOnce.QuadPart = -1;
        return ::SetWaitableTimer(timer, &atOnce, period, routine, argument, resume);
    }
    return ::SetWaitableTimer(timer, due, period, routine, argument, resume);
}

VOID WINAPI passingSleep(DWORD milliseconds) {
    if (milliseconds == INFINITE || !passesAtOnce(std::chrono::milliseconds(milliseconds))) {
        ::Sleep(milliseconds);
    }
}

/// Points each import of `module` named `name` (whatever DLL it comes from) at `replacement`;
/// the number of imports pointed.
int pointImport(HMODULE module, const char* name, void* replacement) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return 0;
    }
    int pointed = 0;
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         dll->Name != 0; ++dll) {
        // The names of the imports (the bound addresses where the DLL keeps no separate list).
        const DWORD namesAt = dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* import =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) != 0) {
                continue;
            }
            DWORD protection = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                  &protection)) {
                throw std::runtime_error(std::string("cannot write the import of ") + name);
            }
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            ++pointed;
        }
    }
    return pointed;
}

int pointSleeps(platform::LibraryHandle library) {
    const auto module = static_cast<HMODULE>(library);
    return pointImport(module, "SetWaitableTimer", reinterpret_cast<void*>(&passingSetWaitableTimer)) +
           pointImport(module, "Sleep", reinterpret_cast<void*>(&passingSleep));
}

#else

// ---- Linux: the C library's nanosleep, through which std::this_thread::sleep_for sleeps -------

int passingNanosleep(const timespec* request, timespec* remaining) {
    if (request != nullptr && request->tv_sec >= 0 && request->tv_nsec >= 0 &&
        request->tv_nsec < 1000000000 &&
        passesAtOnce(std::chrono::seconds(request->tv_sec) + std::chrono::nanoseconds(request->tv_nsec))) {
        return 0;
    }
    return ::nanosleep(request, remaining);
}

#if defined(__x86_64__)
constexpr std::uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr std::uint32_t kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr std::uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr std::uint32_t kGlobalData = R_AARCH64_GLOB_DAT;
#else
#error "the relocations of a symbol's address are known for x86-64 and AArch64 only (64-bit, RELA)"
#endif

ElfW(Addr) pageSize() {
    return static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
}

/// The whole pages of a loaded object that the loader made read-only once it had relocated it
/// (its RELRO segment, as glibc protects it: from the page it begins in up to the page it ends in).
struct ReadOnlyPages {
    ElfW(Addr) base;
    ElfW(Addr) begin = 0;
    ElfW(Addr) end = 0;
};

int findReadOnlyPages(dl_phdr_info* info, std::size_t, void* data) {
    auto* pages = static_cast<ReadOnlyPages*>(data);
    if (info->dlpi_addr != pages->base) {
        return 0;
    }
    const ElfW(Addr) mask = ~(pageSize() - 1);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_RELRO) {
            pages->begin = (info->dlpi_addr + segment.p_vaddr) & mask;
            pages->end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz) & mask;
        }
    }
    return 1;
}

/// Writes `value` into the address slot at `at` of a loaded object and leaves its page as the
/// loader left it: read-only again where it was.
void writeSlot(ElfW(Addr) at, void* value, const ReadOnlyPages& readOnly) {
    const ElfW(Addr) page = at & ~(pageSize() - 1);
    if (::mprotect(reinterpret_cast<void*>(page), pageSize(), PROT_READ | PROT_WRITE) != 0) {
        throw std::runtime_error("cannot write a relocated address of a loaded library");
    }
    std::memcpy(reinterpret_cast<void*>(at), &value, sizeof value);
    if (page >= readOnly.begin && page < readOnly.end) {
        ::mprotect(reinterpret_cast<void*>(page), pageSize(), PROT_READ);
    }
}

/// Points the addresses the loaded object `library` holds of the function `name` (its PLT slot,
/// and a GOT entry where the code takes the address) at `replacement`; the number of addresses
/// pointed.
int pointImport(void* library, const char* name, void* replacement) {
    link_map* map = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        throw std::runtime_error("cannot find the link map of a loaded library");
    }
    const ElfW(Addr) base = map->l_addr;
    // glibc's loader relocates the addresses of the dynamic section in place; an address below
    // the object's base has not been.
    const auto address = [base](ElfW(Addr) at) { return at < base ? at + base : at; };
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW(Rela) * tables[2] = {};
    std::size_t sizes[2] = {};
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
            case DT_SYMTAB:
                symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
                break;
            case DT_STRTAB:
                strings = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
                break;
            case DT_JMPREL:
                tables[0] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
                break;
            case DT_PLTRELSZ:
                sizes[0] = entry->d_un.d_val;
                break;
            case DT_RELA:
                tables[1] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
                break;
            case DT_RELASZ:
                sizes[1] = entry->d_un.d_val;
                break;
            default:
                break;
        }
    }
    if (symbols == nullptr || strings == nullptr) {
        return 0;
    }
    ReadOnlyPages readOnly{base};
    ::dl_iterate_phdr(&findReadOnlyPages, &readOnly);
    int pointed = 0;
    for (int t = 0; t < 2; ++t) {
        for (std::size_t i = 0; tables[t] != nullptr && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(relocation.r_info));
            if ((type != kJumpSlot && type != kGlobalData) ||
                std::strcmp(strings + symbols[ELF64_R_SYM(relocation.r_info)].st_name, name) != 0) {
                continue;
            }
            writeSlot(base + relocation.r_offset, replacement, readOnly);
            ++pointed;
        }
    }
    return pointed;
}

int pointSleeps(platform::LibraryHandle library) {
    return pointImport(library, "nanosleep", reinterpret_cast<void*>(&passingNanosleep));
}

#endif

// Every library a LoadedLibrary of this program loads.
[[maybe_unused]] const bool hooked = [] {
    onLibraryLoaded = &passLongWaitsOf;
    return true;
}();

}  // namespace

void passLongWaitsOf(platform::LibraryHandle library) {
    {
        std::lock_guard lock(mutex);
        hostThread = std::this_thread::get_id();
    }
    pointSleeps(library);
}

std::vector<std::chrono::microseconds> takeAsked() {
    std::lock_guard lock(mutex);
    std::vector<std::chrono::microseconds> waits;
    for (std::size_t i = askedCount > kKept ? askedCount - kKept : 0; i < askedCount; ++i) {
        waits.push_back(asked[i % kKept]);
    }
    askedCount = 0;
    return waits;
}

}  // namespace test_support::passed_waits
