// The library-wide handle table of a chip library and the check-call-log pattern of its exports.
//
// Handles run from 1 to 256 (index = handle − 1). Open hands out the next number above the highest
// one in use; closing the highest handle gives its number back, closing any other leaves its number
// unused while a higher one stays counted. Every export that takes a handle goes through `run`:
// check the handle, run one operation of the chip object, turn any exception into a result code
// (none crosses an export), record a nonzero result in the handle's error ring, return it.
//
// A chip library describes itself by a traits type:
//
//   struct Traits {
//       using Chip = ...;                                 // the chip object behind a handle
//       static constexpr int kOpenRefused = ...;          // Open with no free slot or no output
//       static int convertStatus(std::uint32_t status);   // BISS_ status id -> result code
//       static void logFailure(Chip&, int code);          // records a nonzero code in the ring
//       static void callStarts(Chip&);       // optional: before each export's operation
//       static const ErrorLogStruct& newestError(const Chip&);
//       using Owner = std::shared_ptr<Chip>;              // optional: shared ownership
//       static int giveBackHeld(Chip&);      // the addressed chip's held settings back
//       static int giveBackLineHeld(Chip&);  // those of every chip of the counted line (line
//                                            // calls): a chip the last count did not find is
//                                            // left as it is
//       static int giveBackAllHeld(Chip&);   // every chip's, found or not (before a count)
//       static int giveBackOnLeaving(Chip&);  // optional: all that is owed to every chip of the
//                                             // line, before a selection and at Close (else
//                                             // giveBackAllHeld)
//       static constexpr std::span<const CallRow> kCalls = ...;  // the library's call table
//   };
//
// Which chips a call reaches, and so whose held settings go back before it runs, is decided once
// per export, in the library's call table beside its handle table (`CallRow`: the export's name
// and its `CallKind`): an export runs through `run<"NAME">` (or `runByMode`, `runCounted`,
// `runSelection`, `close`), which takes the kind from the row of that name. An export without a row
// does not compile.
//
// A chip that stays gone never takes the handle: what could not go back to it stays held for it,
// and a count of the line still runs and gives the line it finds; calls that reach the line then
// leave a chip the count did not find as it is (what it is owed goes back when a count finds it
// again, or is dropped at Close); a selection of the adapter the handle is on still selects it.
//
// A slot owns its chip object alone (std::unique_ptr) unless the traits name `Owner`
// std::shared_ptr<Chip>: then objects made from a chip object may keep it alive after Close
// (`share`).
//
// Nothing here is locked: a host that calls one library from several threads serialises the calls.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>

#include "common/vt_exception.h"
#include "library/common/error_ring.h"
#include "library/common/out_of_memory_seen.h"
#include "library/common/text_copy.h"

namespace chip_library {

/// Result of every export for a handle that is not open.
inline constexpr int kInvalidHandleCode = 1;
inline constexpr int kInvalidHandleType = 3;
inline constexpr const char* kInvalidHandleText = "Use the handle returned by the Open function.";

/// Status ids of the BiSS call interface that an escaped exception is reported as.
inline constexpr std::uint32_t kStatusUnhandledException = 15;

/// Which chips a call reaches, and so whose held settings go back before it runs.
enum class CallKind : std::uint8_t {
    noHandle,    ///< takes no handle (Open, the version)
    handleOnly,  ///< reaches no chip: the image, files, configuration values, the error ring
    chip,        ///< reaches the addressed chip: what is held for it goes back first
    chipByMode,  ///< as `chip` where its write mode writes the chip, else as `handleOnly`
    /// as `chip`, for a register read or write that tells in `*count` how many registers it read
    /// or wrote: one whose give-back failed has read or written nothing, and `*count` becomes 0
    chipCounted,
    /// reaches every chip of the line (a frame that passes every chip): what is held for every chip
    /// of the counted line goes back first (`Traits::giveBackLineHeld`)
    line,
    /// counts the line (and may read the addressed chip after): what is held for every chip, found
    /// by the last count or not, goes back first (`Traits::giveBackAllHeld`); what does not go back
    /// stays held, and the count runs all the same, so that it shows the line as it is. The count
    /// itself gives back what is still held for the chips it found before anything else reaches
    /// them (the library's count does that)
    count,
    /// leaves the line (a selection of an adapter): all that is owed to every chip of the line
    /// goes back first (`Traits::giveBackOnLeaving`: what is held, and what the chip object keeps
    /// for its chips beside it, such as an active calibration's settings), so that nothing owed to
    /// one line's chips reaches another line's. Where that fails, a selection of another adapter
    /// is refused with its code; one of the adapter the handle is on (after a re-plug it is the
    /// same line) selects it all the same, and what could not go back stays held
    leave,
    close,  ///< Close: as `leave`, and the handle closes all the same
};

/// One row of a library's call table: an export, by its name in the public header, and its kind.
struct CallRow {
    const char* name;
    CallKind kind;
};

/// The name of an export as a template argument: `run<"RV16_ReadParams">(...)`.
template <std::size_t N>
struct ExportName {
    char text[N]{};
    constexpr ExportName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

/// The kind of the export `name` in `calls`. An export without a row is no constant: a call of it
/// through the handle table does not compile.
constexpr CallKind callKind(std::span<const CallRow> calls, std::string_view name) {
    for (const CallRow& row : calls) {
        if (name == row.name) {
            return row.kind;
        }
    }
    throw "an export without a row in its library's call table";
}

namespace detail {
template <class Traits, class = void>
struct OwnerOf {
    using type = std::unique_ptr<typename Traits::Chip>;
};
template <class Traits>
struct OwnerOf<Traits, std::void_t<typename Traits::Owner>> {
    using type = typename Traits::Owner;
};
}  // namespace detail

template <class Traits>
class HandleTable {
public:
    using Chip = typename Traits::Chip;
    using Owner = typename detail::OwnerOf<Traits>::type;
    static constexpr int kSlots = 256;

    HandleTable() : chips_{} {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    // Chip objects still open when the library is unloaded are deliberately not destroyed: their
    // destructors would talk to a BiSS layer that may already be gone. The slots (a union member)
    // are left as they are, so their objects stay reachable.
    ~HandleTable() {}

    /// Creates a chip object with `make()` (returning std::unique_ptr<Chip>) in the next slot and
    /// writes its handle. With every slot used up, or no output, nothing is created, 0 is written
    /// to a given output and the result is Traits::kOpenRefused. A failing construction takes no
    /// slot and gives its mapped code.
    template <class Make>
    int open(int* handle, Make&& make) {
        if (handle == nullptr) {
            return Traits::kOpenRefused;
        }
        *handle = 0;
        if (count_ == 0) {
            valid_.fill(false);
        }
        if (count_ >= static_cast<std::uint32_t>(kSlots)) {
            return Traits::kOpenRefused;
        }
        Owner chip;
        try {
            chip = Owner(make());
        } catch (...) {
            return failureCode();
        }
        if (chip == nullptr) {
            return Traits::convertStatus(kStatusOutOfMemory);
        }
        chips_[count_] = std::move(chip);
        valid_[count_] = true;
        ++count_;
        *handle = static_cast<int>(count_);
        return 0;
    }

    /// Releases the handle's chip object (destroyed unless shared elsewhere): 0, or
    /// kInvalidHandleCode. All that is owed to every chip goes back first (`giveBackOnLeaving`);
    /// the handle closes all the same, and a give-back that failed is the result (recorded in the
    /// ring of a chip object that lives on). For the export `Name`, of kind `close`.
    template <ExportName Name>
    int close(int handle) {
        static_assert(kindOf<Name>() == CallKind::close, "the export's row names another kind");
        Chip* chip = find(handle);
        if (chip == nullptr) {
            return kInvalidHandleCode;
        }
        const int code = guarded(*chip, [](Chip& c) { return giveBackOnLeaving(c); });
        const std::size_t index = static_cast<std::size_t>(handle - 1);
        valid_[index] = false;
        Owner released = std::move(chips_[index]);
        chips_[index] = nullptr;
        released.reset();
        if (static_cast<std::uint32_t>(handle) == count_) {
            --count_;
        }
        return code;
    }

    /// The chip object of an open handle, else null.
    Chip* find(int handle) const {
        const auto index = static_cast<std::uint32_t>(handle) - 1u;
        if (index >= static_cast<std::uint32_t>(kSlots) || !valid_[index]) {
            return nullptr;
        }
        return chips_[index].get();
    }

    /// A shared reference to the chip object of an open handle, else null (shared ownership only).
    Owner share(int handle) const requires std::is_copy_constructible_v<Owner> {
        return find(handle) != nullptr ? chips_[static_cast<std::size_t>(handle - 1)] : Owner();
    }

    /// True when every handle number is counted: Open refuses.
    bool full() const { return count_ >= static_cast<std::uint32_t>(kSlots); }

    /// The kind of the export `Name` in the library's call table.
    template <ExportName Name>
    static constexpr CallKind kindOf() {
        constexpr CallKind kind = callKind(Traits::kCalls, Name.view());
        return kind;
    }

    /// The export `Name`, of kind `handleOnly`, `chip`, `line` or `count` (or `noHandle`, for the
    /// handle an Open has just made): the check-call-log pattern (`call`), with the give-back its
    /// kind asks for first (`chipCall`, `lineCall`, `countCall`).
    template <ExportName Name, class Operation>
    int run(int handle, Operation&& operation) {
        constexpr CallKind kind = kindOf<Name>();
        static_assert(kind == CallKind::handleOnly || kind == CallKind::chip || kind == CallKind::line ||
                          kind == CallKind::count || kind == CallKind::noHandle,
                      "the export's row names another kind");
        if constexpr (kind == CallKind::chip) {
            return chipCall(handle, operation);
        } else if constexpr (kind == CallKind::line) {
            return lineCall(handle, operation);
        } else if constexpr (kind == CallKind::count) {
            return countCall(handle, operation);
        } else {
            return call(handle, operation);
        }
    }

    /// The export `Name`, of kind `leave` (a selection): all that is owed to every chip goes back
    /// first (`giveBackOnLeaving`). Where that fails, the selection runs all the same where
    /// `staysOnLine(chip)` says it selects the adapter the handle is on (what could not go back
    /// stays held, for the next call that reaches the chip; the give-back's failure is logged
    /// before the selection runs, so that the chip object sees it as any call's), and is otherwise
    /// refused with the give-back's code. `operation(chip, owedLeft)` is told whether something
    /// owed stayed behind.
    template <ExportName Name, class StaysOnLine, class Operation>
    int runSelection(int handle, StaysOnLine&& staysOnLine, Operation&& operation) {
        static_assert(kindOf<Name>() == CallKind::leave, "the export's row names another kind");
        return call(handle, [&](Chip& chip) {
            const int owed = giveBackOnLeaving(chip);
            if (owed == 0) {
                return static_cast<int>(operation(chip, false));
            }
            if (!staysOnLine(static_cast<const Chip&>(chip))) {
                return owed;
            }
            logged(chip, owed);
            return static_cast<int>(operation(chip, true));
        });
    }

    /// The export `Name`, of kind `chipByMode`: as a chip call where `writesChip` (its write mode
    /// writes the chip), else as a call that reaches no chip.
    template <ExportName Name, class Operation>
    int runByMode(int handle, bool writesChip, Operation&& operation) {
        static_assert(kindOf<Name>() == CallKind::chipByMode, "the export's row names another kind");
        return writesChip ? chipCall(handle, operation) : call(handle, operation);
    }

    /// The export `Name`, of kind `chipCounted` (`chipReadCall`).
    template <ExportName Name, class Count, class Operation>
    int runCounted(int handle, Count* count, Operation&& operation) {
        static_assert(kindOf<Name>() == CallKind::chipCounted, "the export's row names another kind");
        return chipReadCall(handle, count, operation);
    }

    /// The newest ring entry of the handle: its text (cut to `capacity` bytes with the terminating
    /// zero), type and code, result 0. For a handle that is not open: code 1, type 3 and the
    /// invalid-handle text, result 1. Null outputs are skipped.
    template <class CodeT, class TypeT>
    int lastError(int handle, CodeT* code, TypeT* type, char* text, std::size_t capacity) const {
        const Chip* chip = find(handle);
        if (chip == nullptr) {
            write(code, kInvalidHandleCode);
            write(type, kInvalidHandleType);
            copyText(text, capacity, kInvalidHandleText);
            return kInvalidHandleCode;
        }
        const ErrorLogStruct& entry = Traits::newestError(*chip);
        copyText(text, capacity, entry.text);
        write(type, entry.type);
        write(code, entry.code);
        return 0;
    }

    /// Number of the highest handle handed out and not given back from the top.
    std::uint32_t handleCount() const { return count_; }

private:
    /// The check-call-log pattern: kInvalidHandleCode for a handle that is not open (nothing
    /// logged); else `operation(chip)` (returning an int code, argument checks included), any
    /// exception turned into a code, a nonzero code recorded in the chip's ring and returned.
    template <class Operation>
    int call(int handle, Operation&& operation) {
        Chip* chip = find(handle);
        if (chip == nullptr) {
            return kInvalidHandleCode;
        }
        return guarded(*chip, operation);
    }

    /// As `call`, for an operation that reaches the chip the handle addresses: first
    /// `Traits::giveBackHeld(chip)` gives that chip the host's settings that earlier procedures
    /// could not give back; its failure is the result, and the operation does not run.
    template <class Operation>
    int chipCall(int handle, Operation&& operation) {
        return call(handle, [&operation](Chip& chip) {
            const int held = static_cast<int>(Traits::giveBackHeld(chip));
            return held != 0 ? held : static_cast<int>(operation(chip));
        });
    }

    /// As `chipCall`, for a register read or write that tells in `*count` how many registers it read
    /// or wrote, also when it fails: a call whose held settings could not go back has read or written
    /// nothing, and `*count` (when given) becomes 0.
    template <class Count, class Operation>
    int chipReadCall(int handle, Count* count, Operation&& operation) {
        return call(handle, [&](Chip& chip) {
            const int held = static_cast<int>(Traits::giveBackHeld(chip));
            if (held != 0 && count != nullptr) {
                *count = 0;
            }
            return held != 0 ? held : static_cast<int>(operation(chip));
        });
    }

    /// As `chipCall`, for an operation that reaches every chip of the handle's line (a position
    /// read, whose frame passes every chip): first `Traits::giveBackLineHeld(chip)` gives every chip
    /// of the counted line what is held for it; its failure is the result, and the operation does
    /// not run.
    template <class Operation>
    int lineCall(int handle, Operation&& operation) {
        return call(handle, [&operation](Chip& chip) {
            const int held = static_cast<int>(Traits::giveBackLineHeld(chip));
            return held != 0 ? held : static_cast<int>(operation(chip));
        });
    }

    /// As `call`, for an operation that counts the line: first `Traits::giveBackAllHeld(chip)` gives
    /// every chip what is held for it; what fails stays held, and the count runs all the same.
    template <class Operation>
    int countCall(int handle, Operation&& operation) {
        return call(handle, [&operation](Chip& chip) {
            Traits::giveBackAllHeld(chip);
            return static_cast<int>(operation(chip));
        });
    }

    /// All that is owed to every chip of the line: `Traits::giveBackOnLeaving` where the traits
    /// name one, else what is held (`Traits::giveBackAllHeld`).
    static int giveBackOnLeaving(Chip& chip) {
        if constexpr (requires { Traits::giveBackOnLeaving(chip); }) {
            return static_cast<int>(Traits::giveBackOnLeaving(chip));
        } else {
            return static_cast<int>(Traits::giveBackAllHeld(chip));
        }
    }

    /// `operation(chip)` with any exception turned into a code; a nonzero code is recorded in the
    /// chip's ring.
    template <class Operation>
    static int guarded(Chip& chip, Operation&& operation) {
        int code = 0;
        outOfMemorySeen = false;
        if constexpr (requires { Traits::callStarts(chip); }) {
            Traits::callStarts(chip);
        }
        try {
            code = static_cast<int>(operation(chip));
        } catch (...) {
            code = failureCode();
        }
        if (code == 0 && outOfMemorySeen) {
            code = Traits::convertStatus(kStatusOutOfMemory);  // a step of the work was not done
        }
        if (code != 0) {
            logged(chip, code);
        }
        return code;
    }

    /// The failure `code` recorded in the chip's ring.
    static void logged(Chip& chip, int code) {
        try {
            Traits::logFailure(chip, code);
        } catch (...) {  // the ring cannot grow; losing one entry is better than escaping
        }
    }

    template <class T>
    static void write(T* out, int value) {
        if (out != nullptr) {
            *out = static_cast<T>(value);
        }
    }

    /// The code of the exception being handled, as the BiSS dispatcher would report it.
    static int failureCode() {
        try {
            throw;
        } catch (const zemo::VtException& e) {
            return Traits::convertStatus(e.Id());
        } catch (const std::bad_alloc&) {
            return Traits::convertStatus(kStatusOutOfMemory);
        } catch (...) {
            return Traits::convertStatus(kStatusUnhandledException);
        }
    }

    union {
        std::array<Owner, kSlots> chips_;
    };
    std::array<bool, kSlots> valid_{};
    std::uint32_t count_ = 0;
};

}  // namespace chip_library
