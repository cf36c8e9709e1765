// A simulated GX chip (GX29, GX39) as a BiSS C slave personality over the GX word model.
//
// BiSS registers as the chip shows them:
//   0x00..0x3F  the selected bank (bank-capable chips; plain storage on a window-only chip):
//               banks 0..15 the register words of the bank table (word w of a bank at registers
//               2w (low byte) and 2w + 1), bank 16 the identification words 0xE000/0xE002 (read
//               only), bank 0x18 the I2C bridge (register 0x00 device address, 0x10/0x11 control;
//               the bridge works once bit 1 of both is set), banks 0x40..0x43 the 64-byte windows
//               onto offsets 64n..64n+63 of the I2C device; other banks read 0.
//               In the boot loader every byte written here is firmware text.
//   0x40        bank register (bank-capable chips; plain storage otherwise)
//   0x48..0x4B  chip id low, high, revision low, high (read only)
//   0x5C, 0x5D  word window address low, high
//   0x5E, 0x5F  word window data: reads give the addressed word's low and high byte; a write of
//               0x5E is held until a write of 0x5F stores the word
//   0x61        low byte of word 0x42
// With command registers (GX29):
//   0x75        commands 0x14 (ADC read: the next six reads give three values, high byte first)
//               and 0xFE (boot loader); any other value is only recorded
//   0x76        answers of register 0x77
//   0x77        commands (bank-capable chips only; a window-only chip refuses every access):
//               0xE0 detection word 0x0601 (0x76 reads 0x01, then 0x06), 0xE1 firmware revision,
//               0xC1 back from SSI to BiSS
// Without command registers (GX39) 0x75..0x77 are plain storage, and so is every other register. A write of a
// bank word or through the window changes the word at once, one byte at a time. In SSI mode (word 0x0018 bit
// 8) the chip sends SSI frames: it never answers a register read, but still takes writes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/biss/personalities/gx/word_model.h"
#include "sim/biss/personality.h"

namespace sim::biss {

class Bus;

class GxChip : public Personality {
public:
    /// What sets the chips apart on the link.
    struct Features {
        /// Bank register 0x40 (switchable later, as a GX29 may lack it).
        bool bankRegister = true;
        /// Command registers 0x75..0x77 and the I2C bridge bank.
        bool commandRegisters = true;
    };

    GxChip(std::shared_ptr<gx::WordModel> model, Features features);

    std::uint8_t readRegister(Slave& slave, std::uint8_t address) override;
    void writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) override;
    bool accepts(Slave& slave, std::uint8_t address, bool write) override;
    void frame(Slave& slave) override;

    gx::WordModel& model() { return *model_; }
    const std::shared_ptr<gx::WordModel>& sharedModel() const { return model_; }

    bool bankCapable = true;
    const bool commandRegisters;
    std::uint8_t firmwareRevision = 0x12;
    std::uint16_t adc[3] = {0, 0, 0};
    std::uint8_t i2cAddress = 0x50;
    std::uint8_t i2c[256] = {};

    /// Faults: register addresses refused for reads or writes; a window bank whose selection
    /// reads back the bank selected before; the boot loader refusing writes after that many chunks;
    /// position frames whose CRC is sent without its inversion (so it never checks).
    std::set<std::uint8_t> refusedReads;
    std::set<std::uint8_t> refusedWrites;
    std::optional<std::uint8_t> mismatchBank;
    std::optional<std::uint32_t> bootChunkLimit;
    bool frameCrcFault = false;

    std::uint8_t bank() const { return bank_; }
    bool bootLoader() const { return bootLoader_; }
    const std::string& firmwareText() const { return firmware_; }
    /// Values written to register 0x75 and 0x77, oldest first.
    const std::vector<std::uint8_t>& commands75() const { return commands75_; }
    const std::vector<std::uint8_t>& commands77() const { return commands77_; }

private:
    std::uint8_t readLow(std::uint8_t address) const;
    void writeLow(std::uint8_t address, std::uint8_t value);
    void takeFirmware(std::uint8_t address, std::uint8_t value);

    std::shared_ptr<gx::WordModel> model_;
    std::uint8_t plain_[128] = {};
    std::uint8_t bridge_[64] = {};
    std::uint8_t bank_ = 0;
    std::uint8_t previousBank_ = 0;
    std::uint16_t windowAddress_ = 0;
    std::uint8_t windowLow_ = 0;
    std::deque<std::uint8_t> answers76_;
    std::deque<std::uint8_t> adcBytes_;
    bool bootLoader_ = false;
    std::uint32_t chunks_ = 0;
    std::string firmware_;
    std::vector<std::uint8_t> commands75_;
    std::vector<std::uint8_t> commands77_;
};

/// Attaches a GX chip over a word model at a slave id (0..7) of the bus, replacing what was there.
GxChip& attachGx(Bus& bus, std::uint8_t id, std::shared_ptr<gx::WordModel> model, GxChip::Features features);
/// The GX chip at a slave id, or null when there is none.
GxChip* gxAt(const Bus& bus, std::uint8_t id);

}  // namespace sim::biss
