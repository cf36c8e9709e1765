// What decodes each NL chip's position, as the chip holds it: its BiSS frame (bank 6 registers 8
// to 11, image 456 to 459: parameters 75 to 83, among them P82, the protocol it speaks) and its SPI
// frame (bank 7 registers 8 to 11, image 520 to 523: parameters 87 to 90), kept per slave position
// as last read from that chip or written into it.
//
// A slave position's image is the host's: a value set in it alone, or a parameter file loaded
// into it, says nothing of what the chip sends, and the sensor reads decode each chip (and set up
// each chip's data channel) by this record. It is filled by every register transfer of the
// handle, whatever call made it: `Calls` records the BiSS ones, and the handle's SPI road tells
// `access` of its own. The chip's bank register (64) decides which bank a transfer of addresses 0
// to 63 reaches; the record follows it per slave position as the transfers write it, and where it
// does not know it a write there leaves those registers unknown. A write that gets no good answer
// may have landed or not: its registers are known no more. The switching commands (0xC1, 0xC2) set
// the chip's protocol as the library sets its image's. A move to another adapter's line forgets
// everything.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "library/common/biss_calls.h"
#include "library/nl_1sl/nl_data_class.h"

namespace nl_1sl {

class FrameRecord {
public:
    static constexpr std::uint32_t kSlots = 8;
    /// The frame registers: bank 6 (BiSS) and bank 7 (SPI), registers 8 to 11.
    static constexpr std::uint32_t kBissBank = 6;
    static constexpr std::uint32_t kSpiBank = 7;
    static constexpr std::uint32_t kFirstRegister = 8;
    static constexpr std::uint32_t kRegisters = 4;
    static constexpr std::uint32_t kBankRegister = 64;
    static constexpr std::uint32_t kCommandRegister = 119;
    /// The frame registers of `bank` in the image: (bank + 1) * 64 + 8 on.
    static constexpr std::uint32_t imageIndex(std::uint32_t bank) { return (bank + 1) * 64 + kFirstRegister; }

    /// A register transfer of the chip at slave position `slot` (chip addresses from `address`,
    /// `count` of them) went as `ok` tells: a write taken (or, not `ok`, with no good answer), a
    /// read that delivered `count` registers.
    void access(std::uint32_t slot, bool write, std::uint32_t address, std::uint32_t count,
                const std::uint32_t* values, bool ok) {
        if (slot >= kSlots || values == nullptr) {
            return;
        }
        Chip& c = chips_[slot];
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t a = address + k;
            const std::uint32_t v = values[k] & 0xFFu;
            if (a == kBankRegister) {
                c.bankKnown = ok || !write;
                c.bank = v;
            } else if (a == kCommandRegister && write && ok && (v == kToBiss || v == kToSsi)) {
                switched(c, v == kToSsi);
            } else if (a < kBankRegister) {
                banked(c, write, a, v, ok);
            }
        }
    }
    /// The handle moved to another adapter's line: nothing of its chips is known.
    void clear() { chips_ = {}; }

    /// Whether the record holds the frame registers of `bank` (6 or 7) of the chip at `slot`.
    bool knows(std::uint32_t slot, std::uint32_t bank) const {
        if (slot >= kSlots) {
            return false;
        }
        const Frame* f = frame(chips_[slot], bank);
        return f != nullptr && f->known == kAllKnown;
    }
    /// The chip's bank register, where the record knows it.
    bool bankKnown(std::uint32_t slot, std::uint32_t* bank) const {
        if (slot >= kSlots || !chips_[slot].bankKnown) {
            return false;
        }
        *bank = chips_[slot].bank;
        return true;
    }
    /// `image` with the frame registers of both banks as the chip at `slot` holds them, where the
    /// record knows them: what its sensor reads decode by.
    NL_DataClass decoding(std::uint32_t slot, const NL_DataClass& image) const {
        NL_DataClass chip = image;
        if (slot < kSlots) {
            for (const std::uint32_t bank : {kBissBank, kSpiBank}) {
                const Frame& f = *frame(chips_[slot], bank);
                for (std::uint32_t k = 0; k < kRegisters; ++k) {
                    if ((f.known >> k) & 1u) {
                        chip.eSetRegister(imageIndex(bank) + k, f.registers[k]);
                    }
                }
            }
        }
        return chip;
    }

    /// The BiSS calls of a handle, each slave register access recorded on its way back.
    class Calls;
    /// `calls` with every slave register access recorded here (the record outlives them).
    std::unique_ptr<chip_library::BissCalls> recording(std::unique_ptr<chip_library::BissCalls> calls);

private:
    static constexpr std::uint32_t kToBiss = 0xC1;
    static constexpr std::uint32_t kToSsi = 0xC2;
    static constexpr std::uint8_t kAllKnown = 0x0F;
    /// P82, the protocol: bit 6 of the third frame register (image 458).
    static constexpr std::uint32_t kProtocolRegister = 2;
    static constexpr std::uint8_t kProtocolBit = 0x40;

    struct Frame {
        std::array<std::uint8_t, kRegisters> registers{};
        std::uint8_t known = 0;
    };
    struct Chip {
        Frame biss;
        Frame spi;
        std::uint32_t bank = 0;
        bool bankKnown = false;
    };

    static Frame* frame(Chip& c, std::uint32_t bank) {
        return bank == kBissBank ? &c.biss : bank == kSpiBank ? &c.spi : nullptr;
    }
    static const Frame* frame(const Chip& c, std::uint32_t bank) { return frame(const_cast<Chip&>(c), bank); }
    static void banked(Chip& c, bool write, std::uint32_t address, std::uint32_t value, bool ok) {
        if (address < kFirstRegister || address >= kFirstRegister + kRegisters) {
            return;
        }
        const std::uint32_t k = address - kFirstRegister;
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
        if (!c.bankKnown) {
            // Which bank it reached is not known: a write may have changed either frame.
            if (write) {
                c.biss.known &= static_cast<std::uint8_t>(~bit);
                c.spi.known &= static_cast<std::uint8_t>(~bit);
            }
            return;
        }
        Frame* f = frame(c, c.bank);
        if (f == nullptr) {
            return;
        }
        if (write && !ok) {
            f->known &= static_cast<std::uint8_t>(~bit);
            return;
        }
        f->registers[k] = static_cast<std::uint8_t>(value);
        f->known |= bit;
    }
    /// A switching command the chip took: it speaks SSI (or BiSS) from here.
    static void switched(Chip& c, bool ssi) {
        if ((c.biss.known >> kProtocolRegister) & 1u) {
            std::uint8_t& r = c.biss.registers[kProtocolRegister];
            r = static_cast<std::uint8_t>(ssi ? (r | kProtocolBit) : (r & ~kProtocolBit));
        }
    }

    std::array<Chip, kSlots> chips_{};
};

class FrameRecord::Calls final : public chip_library::RegisterAccessCalls {
public:
    Calls(std::unique_ptr<chip_library::BissCalls> calls, FrameRecord& record)
        : chip_library::RegisterAccessCalls(std::move(calls)), record_(record) {}

private:
    void accessed(std::uint32_t slave, bool write, std::uint32_t address, std::uint32_t count,
                  const std::uint32_t* values, int status) override {
        record_.access(slave, write, address, count, values, status == 0);
    }

    FrameRecord& record_;
};

inline std::unique_ptr<chip_library::BissCalls> FrameRecord::recording(
    std::unique_ptr<chip_library::BissCalls> calls) {
    return std::make_unique<Calls>(std::move(calls), *this);
}

}  // namespace nl_1sl
