// What decodes the position of each chip of an RV-family line, as the chip holds it: whether it
// sends SSI (register 5 bit 7) and its resolution (register 6, and on RV16 register 7 beside it),
// kept per slave position as last read from that chip or written into it, and whether the chip
// answered a register read.
//
// The image is the host's: a value set in it alone, a parameter file loaded into it, or another
// chip's settings read into it say nothing of what a chip sends, and a position read decodes each
// chip by this record alone. It is filled by every register read and write of a chip, whatever
// call made it (the register and parameter reads and writes, one-parameter writes, the count's
// probes, the procedures' reads and writes): the chip object's BiSS calls go through `Calls`,
// which records what each slave register access moved. A write that gets no good answer may have
// landed or not, so its registers are known no more; but a chip sending SSI takes no write made in
// BiSS frames (RV16's and RV8's), and the registers of such a write into a chip the record knows
// sends SSI stay as the record holds them. A move to another adapter's line forgets
// everything. Where the record does not know what decodes a chip, the position read reads those
// registers from the chip first (`learn`): the only access a position read adds, made only on a
// chip nothing was read from or written into.
//
// A chip that answers a register read sends BiSS (one sending SSI answers none), so a count tells
// that of every chip it finds without reading register 5. A chip sending SSI answers no read: the
// record knows it by the write that switched it to SSI, or by a read made while it sent BiSS. One
// that nothing read from or wrote into (it sends SSI from power-up, or the handle moved to its line)
// cannot be told from a chip busy for a moment or gone: where the image says it sends SSI, the
// image (the host's word) is all there is and decodes it, as a host of such a chip has always told
// the library; where the image says BiSS, a frame read carries its CRC, and the read goes on where
// the frame needs nothing more (RV8, RV) and gives the code of the read that got no answer where
// the chip's resolution decodes it (RV16).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "library/common/biss_calls.h"

namespace chip_library {

class RvDecodingRecord {
public:
    static constexpr std::uint32_t kSlaves = 8;
    /// Register 5 bit 7: the chip sends SSI.
    static constexpr std::uint32_t kOutputRegister = 5;
    static constexpr std::uint32_t kSsiBit = 0x80;
    static constexpr std::uint32_t kFirstResolutionRegister = 6;

    /// A run of registers to read from a chip: none when `count` is 0.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    /// `lastResolutionRegister`: 7 where the resolution spans registers 6 and 7 (RV16), 6 where it
    /// is register 6 alone (RV8, RV). `bissUsesResolution`: whether a BiSS position is decoded with
    /// the resolution too (RV16), or only an SSI word is (RV8, RV).
    RvDecodingRecord(std::uint32_t lastResolutionRegister, bool bissUsesResolution)
        : last_(lastResolutionRegister), bissUsesResolution_(bissUsesResolution) {}

    // ---- Filled by the link ------------------------------------------------------------------
    /// `count` registers from `first` delivered by a read of the chip at `slave` (also when the
    /// read failed after them): the chip holds those values, and it answered.
    void read(std::uint32_t slave, std::uint32_t first, std::uint32_t count, const std::uint32_t* values) {
        if (slave >= kSlaves || count == 0 || values == nullptr) {
            return;
        }
        chips_[slave].answered = true;
        each(first, count, [&](std::uint32_t address, std::uint32_t k) { keep(slave, address, values[k]); });
    }
    /// A write of `count` registers from `first` into the chip at `slave` ended with BiSS status
    /// `status`, sent in SSI frames or (`ssiFrames` false) BiSS frames: taken, the chip holds them;
    /// with no good answer it holds them or what it held, and they are known no more, unless it was
    /// a write in BiSS frames into a chip the record knows sends SSI, which takes none.
    void wrote(std::uint32_t slave, std::uint32_t first, std::uint32_t count, const std::uint32_t* values,
               int status, bool ssiFrames) {
        if (slave >= kSlaves || values == nullptr) {
            return;
        }
        const Chip& c = chips_[slave];
        if (status != 0 && !ssiFrames && c.known[0] && (c.registers[0] & kSsiBit) != 0) {
            return;
        }
        each(first, count, [&](std::uint32_t address, std::uint32_t k) {
            if (status == 0) {
                keep(slave, address, values[k]);
            } else {
                forget(slave, address);
            }
        });
    }
    /// The chip at `slave` holds `value` in register `address`: a write the library takes as done
    /// although the chip did not answer it (RV16's switch to SSI output, whose answer the switch
    /// ends).
    void took(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
        if (slave < kSlaves) {
            each(address, 1, [&](std::uint32_t a, std::uint32_t) { keep(slave, a, value); });
        }
    }
    /// The handle moved to another adapter's line: nothing of its chips is known.
    void clear() { chips_ = {}; }

    // ---- What decodes a chip -----------------------------------------------------------------
    /// Whether the chip at `slave` sends SSI: register 5 as last read from or written into it; else
    /// BiSS where it answered a register read; else (nothing tells) what the image's register 5,
    /// `imageOutput`, says.
    bool sendsSsi(std::uint32_t slave, std::uint32_t imageOutput) const {
        if (slave < kSlaves) {
            const Chip& c = chips_[slave];
            if (c.known[0]) {
                return (c.registers[0] & kSsiBit) != 0;
            }
            if (c.answered) {
                return false;
            }
        }
        return (imageOutput & kSsiBit) != 0;
    }
    /// Register `address` (5 to 7) of the chip at `slave` as the record holds it, else
    /// `imageValue`, the image's (where `learn` did not fail: for a register that decodes nothing
    /// of that chip's read, or for a chip sending SSI by the image that answered no read).
    std::uint32_t value(std::uint32_t slave, std::uint32_t address, std::uint32_t imageValue) const {
        if (slave >= kSlaves || address < kOutputRegister || address > kLastKept) {
            return imageValue;
        }
        const std::uint32_t k = address - kOutputRegister;
        return chips_[slave].known[k] ? chips_[slave].registers[k] : imageValue;
    }
    /// Whether the record holds register `address` (5 to 7) of the chip at `slave`.
    bool knows(std::uint32_t slave, std::uint32_t address) const {
        return slave < kSlaves && address >= kOutputRegister && address <= kLastKept &&
               chips_[slave].known[address - kOutputRegister];
    }
    /// Whether the chip at `slave` answered a register read since the record last forgot it.
    bool answered(std::uint32_t slave) const { return slave < kSlaves && chips_[slave].answered; }

    /// The registers to read from the chip at `slave` before its position can be decoded by what
    /// it holds: with `output`, whether it sends SSI (register 5, where it neither told that nor
    /// answered a read) with its resolution beside it; then its resolution where the position is
    /// decoded with one. None where the record knows all of that.
    Run missing(std::uint32_t slave, bool output) const {
        if (slave >= kSlaves) {
            return {};
        }
        const Chip& c = chips_[slave];
        if (output && !c.known[0] && !c.answered) {
            return {kOutputRegister, last_ - kOutputRegister + 1};
        }
        const bool ssi = c.known[0] && (c.registers[0] & kSsiBit) != 0;
        if (!ssi && !bissUsesResolution_) {
            return {};
        }
        for (std::uint32_t a = kFirstResolutionRegister; a <= last_; ++a) {
            if (!c.known[a - kOutputRegister]) {
                return {kFirstResolutionRegister, last_ - kFirstResolutionRegister + 1};
            }
        }
        return {};
    }

    /// Makes the record hold what decodes the chip at `slave` (`output`: its output as well as its
    /// resolution, see `missing`): where it does not, `read(Run)` reads the registers missing from
    /// that chip, one read whose registers the record takes through the link, and gives its BiSS
    /// status. 0, or that status where the read failed before it delivered them, unless the chip
    /// sends SSI (by the record, or by `imageOutput` where nothing tells): it answers no read, and
    /// what the record lacks is the image's; or unless it sends BiSS by the image and only its
    /// output was missing (RV8, RV): a BiSS frame carries its own CRC and needs no resolution.
    template <class Read>
    int learn(std::uint32_t slave, bool output, std::uint32_t imageOutput, Read read) {
        const Run run = missing(slave, output);
        if (run.count == 0) {
            return 0;
        }
        const int status = read(run);
        if (status == 0 || missing(slave, output).count == 0) {
            return 0;
        }
        const bool ssi = sendsSsi(slave, imageOutput);
        return (output && ssi) || (!ssi && !bissUsesResolution_) ? 0 : status;
    }

    /// The BiSS calls of a chip object, each slave register read and write recorded in `record` on
    /// its way back.
    class Calls;
    /// `calls` with every slave register access recorded here (the record outlives them).
    std::unique_ptr<BissCalls> recording(std::unique_ptr<BissCalls> calls);

private:
    static constexpr std::uint32_t kLastKept = 7;
    static constexpr std::uint32_t kKept = kLastKept - kOutputRegister + 1;

    struct Chip {
        std::array<std::uint8_t, kKept> registers{};
        std::array<bool, kKept> known{};
        bool answered = false;
    };

    /// f(address, k) for each of registers 5 to 7 among `count` from `first` (k: its index there).
    template <class F>
    static void each(std::uint32_t first, std::uint32_t count, F f) {
        for (std::uint32_t a = kOutputRegister; a <= kLastKept; ++a) {
            if (a >= first && a - first < count) {
                f(a, a - first);
            }
        }
    }
    void keep(std::uint32_t slave, std::uint32_t address, std::uint32_t value) {
        chips_[slave].registers[address - kOutputRegister] = static_cast<std::uint8_t>(value);
        chips_[slave].known[address - kOutputRegister] = true;
    }
    void forget(std::uint32_t slave, std::uint32_t address) {
        chips_[slave].known[address - kOutputRegister] = false;
    }

    std::uint32_t last_;
    bool bissUsesResolution_;
    std::array<Chip, kSlaves> chips_{};
};

class RvDecodingRecord::Calls final : public RegisterAccessCalls {
public:
    Calls(std::unique_ptr<BissCalls> calls, RvDecodingRecord& record)
        : RegisterAccessCalls(std::move(calls)), record_(record) {}

    /// The protocol of the frames: the register-access set-up sets it last before a register
    /// access (a sensor set-up in between leaves that set-up to be made again).
    int SetComParam(int handle, std::uint32_t id, std::uint32_t value) override {
        const int status = ForwardingBissCalls::SetComParam(handle, id, value);
        if (id == biss_id::kProtocol && status == 0) {
            ssiFrames_ = value == kSsiProtocol;
        }
        return status;
    }

private:
    void accessed(std::uint32_t slave, bool write, std::uint32_t address, std::uint32_t count,
                  const std::uint32_t* values, int status) override {
        if (write) {
            record_.wrote(slave, address, count, values, status, ssiFrames_);
        } else {
            record_.read(slave, address, count, values);
        }
    }

    static constexpr std::uint32_t kSsiProtocol = 2;
    RvDecodingRecord& record_;
    bool ssiFrames_ = false;
};

inline std::unique_ptr<BissCalls> RvDecodingRecord::recording(std::unique_ptr<BissCalls> calls) {
    return std::make_unique<Calls>(std::move(calls), *this);
}

}  // namespace chip_library
