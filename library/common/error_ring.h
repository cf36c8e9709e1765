// Result-code texts and the per-handle error ring of the chip libraries.
//
// Every chip library answers its exports with small result codes, each with a fixed text and a
// type (0 success, 2 notice, 3 wrong use, 4 error, 5 communication). A chip object keeps the last
// 4096 failures of its handle in a ring; the library's GetLastError export reads the newest one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace chip_library {

/// Standard text and type of one result code. A null text means the code has no text of its own.
struct ErrorText {
    const char* text;
    int type;
};

/// A chip library's fixed code table: entry i describes code i.
class ErrorTable {
public:
    /// `missingText` is what a code without a text of its own is given.
    constexpr ErrorTable(std::span<const ErrorText> entries, const char* missingText)
        : entries_(entries), missingText_(missingText) {}

    /// The code's standard text, or the missing-text fallback.
    const char* text(std::int64_t code) const {
        const ErrorText* e = find(code);
        return e != nullptr ? e->text : missingText_;
    }
    /// The code's type; none for a code without a text of its own.
    std::optional<int> type(std::int64_t code) const {
        const ErrorText* e = find(code);
        return e != nullptr ? std::optional<int>(e->type) : std::nullopt;
    }
    std::size_t size() const { return entries_.size(); }
    const char* missingText() const { return missingText_; }

private:
    const ErrorText* find(std::int64_t code) const {
        if (code < 0 || static_cast<std::uint64_t>(code) >= entries_.size() ||
            entries_[static_cast<std::size_t>(code)].text == nullptr) {
            return nullptr;
        }
        return &entries_[static_cast<std::size_t>(code)];
    }

    std::span<const ErrorText> entries_;
    const char* missingText_;
};

/// One entry of an error ring.
struct ErrorLogStruct {
    std::string text;
    int code = 0;
    int type = 0;
};

/// The last 4096 failures of one handle. Entry n (counting from 0) lives in slot n mod 4096;
/// a full ring overwrites its oldest entry. Code 0 is never recorded.
///
/// A slot is stored only once something is recorded in it; until then it reads as the one shared
/// initial entry. So a new handle costs a few hundred bytes, not 4096 texts.
class ErrorRing {
public:
    static constexpr std::size_t kSize = 4096;

    /// Every slot starts with `initialText`, code 0 and type 0.
    explicit ErrorRing(std::string_view initialText);

    /// Records `code` with the table's standard text followed by `suffix`, and the table's type; a
    /// code without a text of its own gets the fallback text and leaves the slot's type as it was.
    /// Returns `code`.
    int addStandard(int code, const ErrorTable& table, std::string_view suffix = {});

    /// Records `code` with a text and type of the caller's. Returns `code`.
    int addGiven(int code, int type, std::string_view text);

    /// The chip libraries' recording: with `useGivenText` the caller's text and type, else the
    /// table's text followed by `suffix` and the table's type. Returns `code`.
    int add(int code, bool useGivenText, int type, std::string_view text, const ErrorTable& table,
            std::string_view suffix = {}) {
        return useGivenText ? addGiven(code, type, text) : addStandard(code, table, suffix);
    }

    /// Copies the newest entry into the outputs given (null ones are skipped).
    template <class CodeT, class TypeT>
    void newestInto(CodeT* code, TypeT* type, std::string* text) const {
        const ErrorLogStruct& entry = newest();
        if (text != nullptr) {
            *text = entry.text;
        }
        if (code != nullptr) {
            *code = static_cast<CodeT>(entry.code);
        }
        if (type != nullptr) {
            *type = static_cast<TypeT>(entry.type);
        }
    }

    /// The newest entry; before anything was recorded the last slot, which holds the initial entry.
    const ErrorLogStruct& newest() const { return slot((count_ - 1u) % kSize); }

    /// Slot `index` (below kSize, else std::out_of_range).
    const ErrorLogStruct& slot(std::size_t index) const;

    /// Entries recorded since construction (wraps after 2^32).
    std::uint32_t count() const { return count_; }

private:
    ErrorLogStruct& next();

    ErrorLogStruct initial_;
    /// Slots 0 .. size-1, each recorded at least once; it only grows (by one at its end), so the
    /// references handed out stay valid.
    std::deque<ErrorLogStruct> slots_;
    std::uint32_t count_ = 0;
};

}  // namespace chip_library
