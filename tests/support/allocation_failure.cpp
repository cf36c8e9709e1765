#include "support/allocation_failure.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace test_support::allocation {

namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> target{0};
std::atomic<bool> hit{false};
const void* scopeBase = nullptr;
std::vector<const void*>* excludedBases = nullptr;  // never freed: used until exit
thread_local bool inside = false;

const void* moduleOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

bool inScope() {
    if (scopeBase == nullptr) {
        return true;
    }
    void* frames[64];
    const int depth = backtrace(frames, 64);
    for (int i = 1; i < depth; ++i) {
        const void* module = moduleOf(frames[i]);
        if (module == scopeBase) {
            return true;
        }
        for (const void* excluded : *excludedBases) {
            if (module == excluded) {
                return false;
            }
        }
    }
    return false;
}

/// Counts one allocation; true when it is the one to fail.
bool failThis() {
    if (!armed.load(std::memory_order_relaxed) || inside || hit.load(std::memory_order_relaxed)) {
        return false;  // after the failure nothing more is counted: the stack walks are slow
    }
    inside = true;  // the stack walk may allocate
    const bool counts = inScope();
    inside = false;
    if (!counts) {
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
    void* warmUp[4];
    backtrace(warmUp, 4);  // loads the unwinder before anything is counted
    scopeBase = moduleOf(library);
    excludedBases = new std::vector<const void*>();
    for (const void* e : excluded) {
        excludedBases->push_back(moduleOf(e));
    }
}

void arm(std::uint64_t failAt) {
    counted = 0;
    hit = false;
    target = failAt;
    armed = true;
}

std::uint64_t disarm() {
    armed = false;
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
