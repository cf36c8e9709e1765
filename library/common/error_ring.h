// Result-code texts and the per-handle error ring of the chip libraries.
//
// Every chip library answers its exports with small result codes, each with a fixed text and a
// type (0 success, 2 notice, 3 wrong use, 4 error, 5 communication). A chip object keeps the last
// 4096 failures of its handle in a ring; the library's GetLastError export reads the newest one.
#pragma once

#include <array>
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

/// How the corrected-registers notice lists one flagged register: `prefix`, the register's
/// address in `digits` upper-case hexadecimal digits, `suffix`. Flag i names address i * `step`.
struct CorrectedLine {
    std::string_view prefix;
    int digits;
    std::string_view suffix;
    std::uint32_t step = 1;
};

/// One line per set flag of `flags` (anything with size() and an operator[] whose element tests
/// as nonzero for a corrected register), in address order.
template <class Flags>
std::string correctedRegisterList(const Flags& flags, const CorrectedLine& line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!static_cast<bool>(flags[i])) {
            continue;
        }
        const auto address = static_cast<std::uint64_t>(i) * line.step;
        list.append(line.prefix);
        for (int d = line.digits - 1; d >= 0; --d) {
            list.push_back(kHex[(address >> (4 * d)) & 0xFu]);
        }
        list.append(line.suffix);
    }
    return list;
}

/// The standard text and type of a code into the outputs given (null ones are skipped); a code
/// without a text of its own gets the table's fallback text and leaves *type alone. Always 0.
template <class Code, class Type>
int standardError(const ErrorTable& table, Code code, Type* type, std::string* text) {
    if (text != nullptr) {
        *text = table.text(code);
    }
    if (const auto t = table.type(code); t && type != nullptr) {
        *type = static_cast<Type>(*t);
    }
    return 0;
}

/// The error log of one chip object over the library's result-code enum `Code` and error-type
/// enum `Type`: its ring, its code table, and the register list its corrected-registers notice
/// carries.
template <class Code, class Type>
class ChipErrorLog {
public:
    ChipErrorLog(const ErrorTable& table, std::string_view initialText, Code correctedCode,
                 const CorrectedLine& correctedLine)
        : table_(table), correctedCode_(correctedCode), correctedLine_(correctedLine), ring_(initialText) {}

    /// Records a failure and returns `code` (code 0 records nothing). With `useGivenText` the
    /// entry takes `text` and `type`; otherwise the code's standard text and type, and for the
    /// corrected-registers notice one line per flagged register of `corrected` after it.
    template <class Flags>
    Code record(Code code, bool useGivenText, Type type, std::string_view text, const Flags& corrected) {
        if (static_cast<int>(code) == 0) {
            return code;
        }
        std::string suffix;
        if (code == correctedCode_ && !useGivenText) {
            suffix = correctedRegisterList(corrected, correctedLine_);
        }
        ring_.add(static_cast<int>(code), useGivenText, static_cast<int>(type), text, table_, suffix);
        return code;
    }
    Code eSetErrorLog(Code code, bool useGivenText, Type type, const std::string& text,
                      std::span<const std::uint32_t> corrected) {
        return record(code, useGivenText, type, text, corrected);
    }
    /// As above, the flags taken from a data class that copies them out.
    template <class Image>
    requires requires(const Image& image, std::uint32_t* flags) { image.eGetCorrectedRegisters(flags); }
    Code eSetErrorLog(Code code, bool useGivenText, Type type, const std::string& text, const Image& image) {
        std::array<std::uint32_t, Image::iDATA_MAX> flags{};
        if (code == correctedCode_ && !useGivenText) {
            image.eGetCorrectedRegisters(flags.data());
        }
        return record(code, useGivenText, type, text, flags);
    }

    /// The newest entry; always 0.
    int eGetErrorLog(Code* code, Type* type, std::string* text) const {
        ring_.newestInto(code, type, text);
        return 0;
    }
    const ErrorLogStruct& newest() const { return ring_.newest(); }
    const ErrorRing& ring() const { return ring_; }
    const ErrorTable& table() const { return table_; }

private:
    const ErrorTable& table_;
    Code correctedCode_;
    CorrectedLine correctedLine_;
    ErrorRing ring_;
};

}  // namespace chip_library
