// An allocation-failure injector for a test program: the program's replacement of the global
// operator new (exported, so that libraries loaded at run time use it too) counts the
// allocations made on behalf of one library and, once armed, fails the n-th of them with
// std::bad_alloc (or null for the nothrow forms).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace test_support::allocation {

/// Counts only allocations with a frame of the library holding `library` on the stack and no
/// frame of a library holding one of `excluded` (the simulators) nearer to the allocation. A
/// later call scopes to another library.
void setScope(const void* library, std::initializer_list<const void*> excluded);

/// Allocations from now on are counted; the `failAt`-th of them (1 = the next) fails.
void arm(std::uint64_t failAt);
/// Allocations from now on are counted, none fails, and the site of each is recorded: a hash of
/// the return addresses of the library's frames on its stack (slower than counting alone).
void record();
/// The sites of the allocations counted since the last record(), in order.
const std::vector<std::uint64_t>& sites();
/// Counting stops; returns the number of allocations since arm() or record(), up to the failed one.
std::uint64_t disarm();
/// Whether the armed failure has happened.
bool failed();

}  // namespace test_support::allocation
