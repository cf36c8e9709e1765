// The register words and the measurement of a simulated GX chip (GX29, GX39), shared by the chip's
// two ways onto the link: the BiSS personality and the sensor behind a GX HID adapter channel.
//
// Words: 16-bit at even addresses 0x0000..0x40FE, and the identification words 0xE000 (chip id)
// and 0xE002 (revision), which only the control surface changes. The chip stores what it is given:
// checking values is the host's business.
//
// The words that shape the position frame (bit numbers within the word):
//   0x0018  bits 0..3 multiturn width in nibbles (4 bits each), bit 6 counting direction,
//           bit 8 SSI mode
//   0x001A  bits 2..3 frame variant (0: none, 1: one extra bit, 2: six extra bits), bit 4 16-bit CRC
//           and a 6-bit field at the bottom of the data
//   0x001C, 0x001E  steps per revolution N (26 bits: 0x001E bits 0..9 above the 16 bits of 0x001C;
//           N = 0 means 2^26), the singleturn field has ceil(log2 N) bits
//   0x0028  bits 0..5 data length - 1
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace sim::gx {

/// The data bits of one position frame, lowest bit first on the value, sent MSB first.
struct PositionFrame {
    std::uint64_t data = 0;
    std::uint32_t length = 1;
    std::uint32_t crcPolynomial = 0;  // 0x43 or 0x190D9, 0 in SSI
    bool ssi = false;
};

class WordModel {
public:
    static constexpr std::uint16_t kLastWord = 0x40FE;
    static constexpr std::uint16_t kIdWord = 0xE000;
    static constexpr std::uint16_t kRevisionWord = 0xE002;

    WordModel(std::uint16_t id, std::uint16_t revision);

    /// An even address of the image or an identification word.
    static bool exists(std::uint16_t address);
    /// 0 for an address that does not exist.
    std::uint16_t word(std::uint16_t address) const;
    /// Any word, identification words included; other addresses are ignored.
    void setWord(std::uint16_t address, std::uint16_t value);
    /// A write over the link: identification words and kept words are read-only.
    void writeWord(std::uint16_t address, std::uint16_t value);
    /// A word that keeps its value whatever the link writes (a fault of the control surface).
    void keepWord(std::uint16_t address, bool keep);

    bool ssi() const { return (word(0x0018) & 0x0100) != 0; }
    void setSsi(bool on);

    /// Steps per revolution (2^26 when the words hold 0) and the width of the singleturn field.
    std::uint32_t stepsPerRevolution() const;
    std::uint32_t singleturnBits() const;
    std::uint32_t multiturnBits() const { return 4u * (word(0x0018) & 0xFu); }

    /// The turning position: singleturn step (below N) and multiturn count, moving by
    /// `stepsPerFrame` (singleturn steps, may be negative) at every frame.
    void setPosition(std::uint32_t singleturn, std::uint32_t multiturn);
    void setSpeed(std::int64_t stepsPerFrame) { speed_ = stepsPerFrame; }
    void advance();
    std::uint32_t singleturn() const;
    std::uint32_t multiturn() const;
    /// The singleturn position scaled to 2^26 (and 2^32) steps per revolution.
    std::uint32_t angle26() const;
    std::uint32_t angle32() const;

    /// Error and warning (sent active low), the 6-bit field and the frame-variant bits.
    void setFlags(bool error, bool warning) {
        error_ = error;
        warning_ = warning;
    }
    bool error() const { return error_; }
    bool warning() const { return warning_; }
    void setField6(std::uint8_t value) { field6_ = value & 0x3F; }
    std::uint8_t field6() const { return field6_; }
    void setVariantBits(std::uint8_t value) { variantBits_ = value & 0x3F; }

    PositionFrame frame() const;

    /// Signed values of the HID adapter's command 24 (three signed, one unsigned).
    std::array<std::int32_t, 4> signedValues{};

private:
    std::vector<std::uint16_t> words_;
    std::set<std::uint16_t> kept_;
    std::uint16_t id_;
    std::uint16_t revision_;
    std::uint64_t position_ = 0;  // total steps: multiturn * N + singleturn, modulo the frame's range
    std::int64_t speed_ = 0;
    bool error_ = false;
    bool warning_ = false;
    std::uint8_t field6_ = 0;
    std::uint8_t variantBits_ = 0;
};

}  // namespace sim::gx
