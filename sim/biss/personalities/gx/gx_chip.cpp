/*
 * Answers register accesses and builds position frames for a simulated GX chip. An access is first
 * judged by accepts(); readRegister and writeRegister then split the addresses at 0x40, below
 * which readLow and writeLow follow the selected bank. Register words live in the shared word
 * model, while bank selection, bridge, window, command answers and boot loader text are state of
 * the chip itself. Order matters: a bank is selected before its registers are used, the window's
 * low byte is written before its high byte, and a command is written before its answer is read.
 */
#include "sim/biss/personalities/gx/gx_chip.h"

#include <string_view>

#include "sim/biss/bus.h"

namespace sim::biss {

namespace {

// Both ends are included. Word addresses count bytes, so neighbouring words are two apart and an
// odd `last` is the high byte of the final word.
struct Bank {
    std::uint16_t first;
    std::uint16_t last;
};

// Banks 0..15 of register words; bank 16 holds the identification words.
constexpr Bank kBanks[] = {{0x0000, 0x0007}, {0x0008, 0x0011}, {0x0012, 0x0017}, {0x0018, 0x0043},
                           {0x0054, 0x005D}, {0x0100, 0x011B}, {0x0200, 0x0203}, {0x0400, 0x0415},
                           {0x0508, 0x050D}, {0x0700, 0x0717}, {0x4000, 0x4009}, {0x400A, 0x4039},
                           {0x403C, 0x4041}, {0x4048, 0x4069}, {0x406A, 0x4093}, {0x4094, 0x40A1},
                           {0xE000, 0xE003}};
constexpr std::uint8_t kIdBank = 16;
constexpr std::uint8_t kBridgeBank = 0x18;
constexpr std::uint8_t kFirstWindowBank = 0x40;
constexpr std::uint8_t kLastWindowBank = 0x43;

constexpr std::uint8_t kBankRegister = 0x40;
constexpr std::uint8_t kIdRegister = 0x48;
constexpr std::uint8_t kWindowAddressLow = 0x5C;
constexpr std::uint8_t kWindowAddressHigh = 0x5D;
constexpr std::uint8_t kWindowDataLow = 0x5E;
constexpr std::uint8_t kWindowDataHigh = 0x5F;
constexpr std::uint8_t kAccessRegister = 0x61;
constexpr std::uint8_t kCommand75 = 0x75;
constexpr std::uint8_t kAnswer76 = 0x76;
constexpr std::uint8_t kCommand77 = 0x77;

constexpr std::string_view kEndRecord = ":00000001FF";

/// Whether the text ends with the end record, its hex digits in either case.
bool endsWithEndRecord(std::string_view text) {
    if (text.size() < kEndRecord.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - kEndRecord.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // Only a to f are raised to upper case, so ":00000001ff" matches too.
        const char c = tail[i] >= 'a' && tail[i] <= 'f' ? static_cast<char>(tail[i] - 'a' + 'A') : tail[i];
        if (c != kEndRecord[i]) {
            return false;
        }
    }
    return true;
}

/// The word a bank register reaches, or nothing outside the bank.
std::optional<std::uint16_t> bankWord(std::uint8_t bank, std::uint8_t address) {
    // Keeps the index inside the table of 17 banks.
    if (bank > kIdBank) {
        return std::nullopt;
    }
    // Clearing bit 0 makes both byte registers of a word reach the same word. In bank 3, register
    // 0x2B gives 0x0018 + 0x2A = 0x0042; register 0x2C gives 0x0044, past the last address 0x0043,
    // so nothing.
    const std::uint32_t word = kBanks[bank].first + (address & ~1u);
    if (word > kBanks[bank].last) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(word);
}

// Even addresses take the low byte and odd ones the high byte: of 0x1234, address 4 gives 0x34 and
// address 5 gives 0x12.
std::uint8_t byteOf(std::uint16_t word, std::uint8_t address) {
    return static_cast<std::uint8_t>((address & 1u) != 0 ? word >> 8 : word);
}

// The counterpart of byteOf: putting 0xAB at an odd address turns 0x1234 into 0xAB34.
std::uint16_t withByte(std::uint16_t word, std::uint8_t address, std::uint8_t value) {
    return (address & 1u) != 0 ? static_cast<std::uint16_t>((word & 0x00FF) | (value << 8))
                               : static_cast<std::uint16_t>((word & 0xFF00) | value);
}

/// The next byte of an answer (0 once it is used up).
std::uint8_t takeFront(std::deque<std::uint8_t>& bytes) {
    // Popping an empty deque is undefined, so reading past the answer must stop here.
    if (bytes.empty()) {
        return 0;
    }
    const std::uint8_t byte = bytes.front();
    bytes.pop_front();
    return byte;
}

}  // namespace

GxChip::GxChip(std::shared_ptr<gx::WordModel> model, Features features)
    : bankCapable(features.bankRegister),
      commandRegisters(features.commandRegisters),
      model_(std::move(model)) {}

bool GxChip::accepts(Slave&, std::uint8_t address, bool write) {
    if ((write ? refusedWrites : refusedReads).count(address) != 0) {
        return false;
    }
    // bankCapable is tested at each access, so switching it later also opens or closes these two
    // registers. Register 0x75 stays open either way.
    if (commandRegisters && !bankCapable && (address == kCommand77 || address == kAnswer76)) {
        return false;
    }
    // Only writes at register 0x00 are refused, because that is where takeFirmware counts a chunk.
    // With a limit of 2, the counts 0 and 1 pass and the third chunk is refused.
    if (write && bootLoader_ && address < kBankRegister && bootChunkLimit && address == 0 &&
        chunks_ >= *bootChunkLimit) {
        return false;
    }
    return true;
}

// The address must be below 0x40, since bridge_ has 64 entries and a window is 64 bytes long.
std::uint8_t GxChip::readLow(std::uint8_t address) const {
    if (!bankCapable) {
        return plain_[address];
    }
    if (bank_ == kBridgeBank) {
        return bridge_[address];
    }
    if (bank_ >= kFirstWindowBank && bank_ <= kLastWindowBank) {
        // No device answers at another address, or with the bridge off: the bus reads all ones.
        const bool on = (bridge_[0x10] & 0x02) != 0 && (bridge_[0x11] & 0x02) != 0;
        if (!on || (bridge_[0x00] & 0x7F) != i2cAddress) {
            return 0xFF;
        }
        // Bank 0x41, register 0x05 gives offset 1 * 64 + 5 = 69; bank 0x43, register 0x3F gives
        // 255, the last byte.
        return i2c[(bank_ - kFirstWindowBank) * 64 + address];
    }
    const auto word = bankWord(bank_, address);
    // Registers past the end of a bank and banks outside the table both read 0.
    return word ? byteOf(model_->word(*word), address) : 0;
}

void GxChip::writeLow(std::uint8_t address, std::uint8_t value) {
    // Tested before anything else, so firmware text is taken whatever bank is selected.
    if (bootLoader_) {
        takeFirmware(address, value);
        return;
    }
    if (!bankCapable) {
        plain_[address] = value;
        return;
    }
    if (bank_ == kBridgeBank) {
        bridge_[address] = value;
        return;
    }
    if (bank_ >= kFirstWindowBank && bank_ <= kLastWindowBank) {
        const bool on = (bridge_[0x10] & 0x02) != 0 && (bridge_[0x11] & 0x02) != 0;
        // With the bridge off or another device address set, the byte is dropped, matching the
        // 0xFF that readLow gives.
        if (on && (bridge_[0x00] & 0x7F) == i2cAddress) {
            i2c[(bank_ - kFirstWindowBank) * 64 + address] = value;
        }
        return;
    }
    // Must come before bankWord, which resolves bank 16 as well because reads need it.
    if (bank_ >= kIdBank) {
        return;  // identification words are read only; other banks hold nothing
    }
    if (const auto word = bankWord(bank_, address)) {
        // Each byte is merged into the current word and stored, so the model sees a state in
        // between: writing 0x1234 low byte first over 0xFFFF gives 0xFF34, then 0x1234.
        model_->writeWord(*word, withByte(model_->word(*word), address, value));
    }
}

// The boot loader takes every byte written below register 0x40 as firmware text (a write that
// starts at register 0x00 is one chunk) and returns to normal operation once the text holds a
// whole end record (hex digits of either case) at the start of a line.
void GxChip::takeFirmware(std::uint8_t address, std::uint8_t value) {
    if (address == 0) {
        ++chunks_;
    }
    firmware_.push_back(static_cast<char>(value));
    // Checked after every byte, so the loader ends on the final F itself. Bytes that follow, such
    // as a line end, are ordinary register writes again.
    if (endsWithEndRecord(firmware_)) {
        const std::size_t start = firmware_.size() - kEndRecord.size();
        // Testing for 0 first keeps the index from going below the start of the text. A record in
        // the middle of a line leaves the loader running.
        if (start == 0 || firmware_[start - 1] == '\n' || firmware_[start - 1] == '\r') {
            bootLoader_ = false;
        }
    }
}

std::uint8_t GxChip::readRegister(Slave&, std::uint8_t address) {
    if (address < kBankRegister) {
        return readLow(address);
    }
    // Must come before the switch, whose cases would treat these addresses as command registers.
    if (!commandRegisters && address >= kCommand75 && address <= kCommand77) {
        return plain_[address];
    }
    switch (address) {
        case kBankRegister:
            if (!bankCapable) {
                return plain_[address];
            }
            // Only the readback is false; accesses below 0x40 still use the new bank. With the
            // fault on 0x41, selecting 0x18 and then 0x41 reads back 0x18.
            return mismatchBank && bank_ == *mismatchBank ? previousBank_ : bank_;
        case kIdRegister:
        case kIdRegister + 1:
        case kIdRegister + 2:
        case kIdRegister + 3: {
            const std::uint16_t word = model_->word(address < kIdRegister + 2 ? gx::WordModel::kIdWord
                                                                              : gx::WordModel::kRevisionWord);
            // The offset from 0x48 keeps the parity, so 0x4B, offset 3, gives the high byte of the
            // revision word.
            return byteOf(word, static_cast<std::uint8_t>(address - kIdRegister));
        }
        case kWindowAddressLow:
            return static_cast<std::uint8_t>(windowAddress_);
        case kWindowAddressHigh:
            return static_cast<std::uint8_t>(windowAddress_ >> 8);
        case kWindowDataLow:
        case kWindowDataHigh:
            // Reads come from the model, so 0x5E does not show a low byte still held for a write.
            return byteOf(model_->word(windowAddress_), static_cast<std::uint8_t>(address - kWindowDataLow));
        case kAccessRegister:
            return static_cast<std::uint8_t>(model_->word(0x0042));
        case kCommand75:
            // Each read uses up one byte of the answer, so reading twice does not give the same
            // byte.
            return takeFront(adcBytes_);
        case kAnswer76:
            return takeFront(answers76_);
        default:
            return plain_[address];
    }
}

void GxChip::writeRegister(Slave&, std::uint8_t address, std::uint8_t value) {
    if (address < kBankRegister) {
        writeLow(address, value);
        return;
    }
    if (!commandRegisters && address >= kCommand75 && address <= kCommand77) {
        plain_[address] = value;
        return;
    }
    switch (address) {
        case kBankRegister:
            if (bankCapable) {
                // Selecting the same bank twice makes both values equal, and the mismatch fault
                // then no longer shows.
                previousBank_ = bank_;
                bank_ = value;
            } else {
                plain_[address] = value;
            }
            return;
        case kIdRegister:
        case kIdRegister + 1:
        case kIdRegister + 2:
        case kIdRegister + 3:
            return;  // read only
        case kWindowAddressLow:
            windowAddress_ = static_cast<std::uint16_t>((windowAddress_ & 0xFF00) | value);
            return;
        case kWindowAddressHigh:
            windowAddress_ = static_cast<std::uint16_t>((windowAddress_ & 0x00FF) | (value << 8));
            return;
        case kWindowDataLow:
            windowLow_ = value;
            return;
        case kWindowDataHigh:
            // The held low byte is not cleared, so another write of 0x5F alone uses it again. The
            // window address does not move on after a write.
            model_->writeWord(windowAddress_, static_cast<std::uint16_t>((value << 8) | windowLow_));
            return;
        case kAccessRegister:
            model_->writeWord(0x0042, withByte(model_->word(0x0042), 0, value));
            return;
        case kCommand75:
            // Recorded before it is interpreted, so values without an effect appear in the list
            // too.
            commands75_.push_back(value);
            if (value == 0x14) {
                // A new request discards unread bytes. The values are copied now, so 0x0102 is
                // queued as 0x01, then 0x02.
                adcBytes_.clear();
                for (const std::uint16_t v : adc) {
                    adcBytes_.push_back(static_cast<std::uint8_t>(v >> 8));
                    adcBytes_.push_back(static_cast<std::uint8_t>(v));
                }
            } else if (value == 0xFE) {
                // Entering the loader starts a fresh text and chunk count. The text stays readable
                // after the loader ends, until the next 0xFE.
                bootLoader_ = true;
                chunks_ = 0;
                firmware_.clear();
            }
            return;
        case kCommand77:
            commands77_.push_back(value);
            // Every command drops the previous answer, so 0x76 reads 0 after a command that gives
            // none.
            answers76_.clear();
            if (value == 0xE0) {
                answers76_ = {0x01, 0x06};
            } else if (value == 0xE1) {
                answers76_ = {firmwareRevision};
            } else if (value == 0xC1 && model_->ssi()) {
                model_->setSsi(false);
            }
            return;
        default:
            plain_[address] = value;
            return;
    }
}

// Every frame the position moves on and the frame is built from the chip's words as they are now.
void GxChip::frame(Slave& slave) {
    // Advancing comes first, so the frame carries the new position.
    model_->advance();
    const gx::PositionFrame frame = model_->frame();
    ScdFormat format;
    format.positionBits = frame.length;
    format.errorBit = false;
    format.warningBit = false;
    format.crcPolynomial = frame.crcPolynomial;
    format.crcStartValue = 0;
    // The CRC is inverted only in BiSS frames without the fault; in SSI mode the fault changes
    // nothing.
    format.crcInverted = !frame.ssi && !frameCrcFault;
    format.ssi = frame.ssi;
    // The format is set for every frame because a word write may have changed the length or
    // switched to SSI.
    slave.setScdFormat(format);
    slave.setPosition(frame.data);
}

GxChip& attachGx(Bus& bus, std::uint8_t id, std::shared_ptr<gx::WordModel> model, GxChip::Features features) {
    Slave& slave = bus.attach(id);
    auto chip = std::make_unique<GxChip>(std::move(model), features);
    // The reference is taken before the move, which leaves `chip` null; the slave owns the object
    // from then on.
    GxChip& ref = *chip;
    slave.setPersonality(std::move(chip));
    // Gives the slave a format and position at once. This first frame also advances the model.
    ref.frame(slave);
    return ref;
}

GxChip* gxAt(const Bus& bus, std::uint8_t id) {
    Slave* slave = bus.slave(id);
    // The cast gives null when the slave has no personality or one of another kind.
    return slave ? dynamic_cast<GxChip*>(slave->personality()) : nullptr;
}

}  // namespace sim::biss
