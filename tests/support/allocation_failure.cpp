#include "support/allocation_failure.h"

#include <link.h>
#include <unwind.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace test_support::allocation {

namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> target{0};
std::atomic<bool> hit{false};
thread_local bool inside = false;

/// The address ranges of one loaded module's segments.
struct Module {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    bool contains(std::uintptr_t address) const {
        for (const auto& [begin, end] : ranges) {
            if (address >= begin && address < end) {
                return true;
            }
        }
        return false;
    }
};

/// The module holding `address`, found once: a stack walk then compares addresses only.
Module moduleOf(const void* address) {
    struct Search {
        std::uintptr_t address;
        Module found;
    } search{reinterpret_cast<std::uintptr_t>(address), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            Module module;
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) {
                    continue;
                }
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                const std::uintptr_t end = begin + segment.p_memsz;
                module.ranges.emplace_back(begin, end);
                holds = holds || (s->address >= begin && s->address < end);
            }
            if (!holds) {
                return 0;
            }
            s->found = std::move(module);
            return 1;
        },
        &search);
    return search.found;
}

Module* scopeModule = nullptr;                 // never freed: used until exit
std::vector<Module>* excludedModules = nullptr;  // never freed: used until exit

std::atomic<bool> recording{false};
std::vector<std::uint64_t>* recordedSites = nullptr;  // never freed: used until exit

/// Frames of the library that name an allocation's site.
constexpr int kSiteFrames = 4;

/// The stack walk of one allocation, from the allocation outwards.
struct Walk {
    int frames = 0;
    bool decided = false;
    bool counts = false;
    bool sign = false;  ///< goes on for the allocation's site
    int libraryFrames = 0;
    std::uint64_t site = 14695981039346656037ull;
};

_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
    auto* w = static_cast<Walk*>(data);
    const std::uintptr_t ip = _Unwind_GetIP(context);
    if (++w->frames > 64 || ip == 0) {
        return _URC_END_OF_STACK;
    }
    const bool inLibrary = scopeModule->contains(ip);
    if (inLibrary) {
        // The library's nearest frames name the site: a hash of their return addresses.
        w->decided = w->counts = true;
        w->site = (w->site ^ (ip - scopeModule->ranges.front().first)) * 1099511628211ull;
        return w->sign && ++w->libraryFrames < kSiteFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
    }
    if (w->decided) {
        return _URC_NO_REASON;
    }
    for (const Module& excluded : *excludedModules) {
        if (excluded.contains(ip)) {
            w->decided = true;
            return _URC_END_OF_STACK;
        }
    }
    return _URC_NO_REASON;
}

/// Counts one allocation; true when it is the one to fail. It counts when the first frame of
/// the library in scope comes before any frame of an excluded one.
bool failThis() {
    if (!armed.load(std::memory_order_relaxed) || inside || hit.load(std::memory_order_relaxed)) {
        return false;  // after the failure nothing more is counted: the stack walks are slow
    }
    inside = true;  // the stack walk and the record may allocate
    Walk walk;
    walk.sign = recording.load(std::memory_order_relaxed);
    if (scopeModule == nullptr) {
        walk.counts = true;
    } else {
        _Unwind_Backtrace(step, &walk);
    }
    if (walk.counts && walk.sign) {
        recordedSites->push_back(walk.site);
    }
    inside = false;
    if (!walk.counts) {
        return false;
    }
    if (counted.fetch_add(1) + 1 == target.load()) {
        hit = true;
        return true;
    }
    return false;
}

void* allocate(std::size_t size, std::size_t alignment) {
    if (failThis()) {
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

}  // namespace

void setScope(const void* library, std::initializer_list<const void*> excluded) {
    // Loads the unwinder before anything is counted.
    _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
    // Kept for the life of the program, renewed in place for another library.
    if (scopeModule == nullptr) {
        scopeModule = new Module();
        excludedModules = new std::vector<Module>();
    }
    *scopeModule = moduleOf(library);
    excludedModules->clear();
    for (const void* e : excluded) {
        excludedModules->push_back(moduleOf(e));
    }
}

void arm(std::uint64_t failAt) {
    counted = 0;
    hit = false;
    target = failAt;
    recording = false;
    armed = true;
}

void record() {
    if (recordedSites == nullptr) {
        recordedSites = new std::vector<std::uint64_t>();
    }
    recordedSites->clear();
    counted = 0;
    hit = false;
    target = 0;
    recording = true;
    armed = true;
}

const std::vector<std::uint64_t>& sites() {
    return *recordedSites;
}

std::uint64_t disarm() {
    armed = false;
    recording = false;
    return counted.load();
}

bool failed() {
    return hit.load();
}

}  // namespace test_support::allocation

using test_support::allocation::allocate;

// The replaceable global allocation functions, all over malloc and free so that every pair
// matches.
void* operator new(std::size_t size) {
    if (void* p = allocate(size, alignof(std::max_align_t))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocate(size, static_cast<std::size_t>(alignment))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
