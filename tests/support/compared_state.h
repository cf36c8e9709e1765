// What a table compares after an operation: named values read from the chips, the library's image,
// the link and a saved file, side by side with the same values after a run that went right.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/control.h"
#include "support/library_calls.h"
#include "support/line_chip.h"

namespace test_support {

/// One value of what a table compares: a number, or a text (a line of a file) with the value 0.
struct Value {
    /// What the value belongs to: a chip, the image, the link, a file.
    std::string group;
    std::string what;
    std::int64_t value;
    std::string text;
};

struct State {
    std::vector<Value> values;
    /// The group of the values added next.
    std::string group;

    void add(std::string what, std::int64_t value) { values.push_back({group, std::move(what), value, {}}); }
    void addText(std::string what, std::string text) {
        values.push_back({group, std::move(what), 0, std::move(text)});
    }
};

/// Every parameter of a GX library's image, as the host reads it: "parameter <p>".
inline void addImageParams(State& state, const LibraryCalls& calls, int h) {
    for (std::uint32_t p = 0; p < calls.paramCount; ++p) {
        std::uint64_t value = 0;
        calls.getParam(h, p, &value);
        state.add("parameter " + std::to_string(p), static_cast<std::int64_t>(value));
    }
}

/// Every register of the RV-family chip at `slave` but those the chip changes itself
/// (`changesItself`), as the group "chip <slave>": "register <address>".
inline void addRvChip(State& state, unsigned slave) {
    state.group = "chip " + std::to_string(slave);
    for (unsigned address = 0; address < 128; ++address) {
        if (changesItself(address)) {
            continue;
        }
        std::uint8_t value = 0;
        sim_biss_get_register(slave, static_cast<std::uint8_t>(address), &value);
        state.add("register " + std::to_string(address), value);
    }
}

/// Each chip of a line of `chips` RV-family chips on its own (`addRvChip`), by slave.
inline std::vector<State> rvLineChips(unsigned chips) {
    std::vector<State> line(chips);
    for (unsigned slave = 0; slave < chips; ++slave) {
        addRvChip(line[slave], slave);
    }
    return line;
}

/// Every register of an RV-family library's image but those its chips change themselves
/// (`changesItself`), as the group "image": "register <address>". Without `otpCopy`, also without
/// the image's copy of the OTP (16 to 32), which the procedures read from the chip into it.
inline void addRvImage(State& state, const LibraryCalls& calls, int h, bool otpCopy = true) {
    state.group = "image";
    for (std::uint32_t address = 0; address < 128; ++address) {
        if (changesItself(address) || (!otpCopy && address >= 16 && address <= 32)) {
            continue;
        }
        std::uint32_t value = 0xDEAD;
        calls.getRegister(h, address, &value);
        state.add("register " + std::to_string(address), value);
    }
}

/// The OTP cells of an RV-family chip: RV16's 17 (zap register index 0 to 16); RV8's and RV's 16.
inline constexpr unsigned kRvOtpCells = 17;

/// The OTP cells of the chip at `slave` of an RV-family library, each at the low and the high read
/// level (`kRvOtpCells` of them, 0 for a cell the chip does not have).
inline std::vector<std::uint8_t> rvOtpCells(const LibraryCalls& calls, unsigned slave) {
    const std::string name = calls.name;
    std::vector<std::uint8_t> cells;
    for (unsigned index = 0; index < kRvOtpCells; ++index) {
        for (int level = 0; level < 2; ++level) {
            std::uint8_t value = 0;
            if (name == "RV16") {
                sim_rv16_get_otp(slave, index, level, &value);
            } else if (name == "RV8" && index < 16) {
                sim_rv8_get_otp(slave, index, level, &value);
            } else if (name == "RV" && index < 16) {
                sim_rv_get_otp(slave, index, level, &value);
            }
            cells.push_back(value);
        }
    }
    return cells;
}

/// Whether two values agree.
inline bool same(const Value& a, const Value& b) {
    return a.value == b.value && a.text == b.text;
}

/// A value for a failure message: its number in hexadecimal, or its text.
inline std::string shown(const Value& value) {
    if (!value.text.empty()) {
        return "\"" + value.text + "\"";
    }
    std::ostringstream out;
    out << "0x" << std::hex << value.value;
    return out.str();
}

/// Whether two states agree; a failure names the values that differ (the first 24 of them).
inline testing::AssertionResult sameState(const State& got, const State& wanted) {
    if (got.values.size() != wanted.values.size()) {
        return testing::AssertionFailure() << got.values.size() << " values, not " << wanted.values.size();
    }
    testing::Message wrong;
    int differences = 0;
    for (std::size_t i = 0; i < got.values.size(); ++i) {
        const Value& g = got.values[i];
        if (!same(g, wanted.values[i]) && ++differences <= 24) {
            wrong << "\n"
                  << (g.group.empty() ? "" : g.group + ", ") << g.what << ": " << shown(g) << ", not "
                  << shown(wanted.values[i]);
        }
    }
    if (differences == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << differences << " values differ:" << wrong;
}

}  // namespace test_support
