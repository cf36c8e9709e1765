// The fault tables (fault_table.h) of the chip libraries on their calls (library_calls.h): the
// reads a table tries on a handle, and a handle of a library opened and selected on the adapter
// under test. A table keeps its own: which reads it tries in which order, and the codes it expects.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_table.h"
#include "support/library_calls.h"

namespace test_support::fault_table {

// ---- The reads the tables try, on the handle `h` as it is when a read runs ---------------------------

/// The chip's parameters into the image.
inline Export readParamsOf(const LibraryCalls& calls, const int& h) {
    return {"ReadParams", [&calls, &h] { return calls.readParams(h); }};
}
/// Four registers (GX: words) from 0 on.
inline Export readRegisterOf(const LibraryCalls& calls, const int& h) {
    return {"ReadRegister", [&calls, &h] {
                std::uint32_t count = 4;
                std::array<std::uint32_t, 4> values{};
                return calls.readRegisters(h, 0, &count, values.data());
            }};
}
/// The position read over a BiSS adapter; `mastersFirst` as the row has it (Export).
inline Export positionReadOf(const LibraryCalls& calls, const int& h, bool mastersFirst = false) {
    return {calls.readPositionName, [&calls, &h] { return calls.readSens(h); }, mastersFirst};
}
/// The GX HID adapter's position read.
inline Export ownPositionReadOf(const LibraryCalls& calls, const int& h) {
    return {"ReadPosition", [&calls, &h] {
                std::array<std::uint32_t, kMostPositionOutputs> outputs{};
                return calls.readOwnPosition(h, outputs.data());
            }};
}
/// The GX chips' version and their status and fault words.
inline Export readVersionOf(const LibraryCalls& calls, const int& h) {
    return {"ReadVersion", [&calls, &h] { return calls.readVersion(h); }};
}
inline Export readStatusAndFaultsOf(const LibraryCalls& calls, const int& h) {
    return {"ReadStatusAndFaults", [&calls, &h] { return calls.readStatusAndFaults(h); }};
}

/// The text of the handle's last failure.
inline std::string lastTextOf(const LibraryCalls& calls, int h) {
    std::vector<char> text(calls.errorTextSize + 1, '\0');
    int code = 0, type = 0;
    calls.getLastError(h, &code, &type, text.data());
    return text.data();
}

/// The chip of an RV-family library's table, on the handle `h` of its stand (rv_family_stand.h): its
/// parameter read, a register read and its position read (`positionMastersFirst`: RV16's, which
/// reads the line's frame), a read working where the library counts a parameter read as read.
inline Chip rvFamilyChip(const LibraryCalls& calls, const int& h, std::function<int()> select,
                         std::function<std::string()> lastText, int usbLinkCode, int chipAnswersCode,
                         bool positionMastersFirst) {
    return Chip{
        {readParamsOf(calls, h), readRegisterOf(calls, h), positionReadOf(calls, h, positionMastersFirst)},
        std::move(select),
        std::move(lastText),
        usbLinkCode,
        chipAnswersCode,
        [&calls](int code) { return calls.paramsRead(code); }};
}

/// A handle of the library, opened and selected on the adapter `select` picks; a GX handle with the
/// simulated chips' revision in use.
class CallsHandle {
protected:
    explicit CallsHandle(const LibraryCalls& calls) : calls(calls) {}

    void open(std::function<int()> select) {
        select_ = std::move(select);
        ASSERT_EQ(calls.open(&h), 0);
        ASSERT_EQ(select_(), 0) << lastText();
        if (calls.useRevision != nullptr) {
            ASSERT_EQ(calls.useRevision(h), 0) << lastText();
        }
    }
    void close() { EXPECT_EQ(calls.close(h), 0); }
    std::string lastText() const { return lastTextOf(calls, h); }
    /// The table's chip: `exports` tried on the handle, the adapter selected again as `open` did.
    Chip chip(std::vector<Export> exports, int usbLinkCode, int chipAnswersCode) const {
        return Chip{std::move(exports), select_, [this] { return lastText(); }, usbLinkCode, chipAnswersCode};
    }

    const LibraryCalls& calls;
    int h = 0;

private:
    std::function<int()> select_;
};

}  // namespace test_support::fault_table
