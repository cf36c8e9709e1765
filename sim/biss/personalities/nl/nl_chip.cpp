#include "sim/biss/personalities/nl/nl_chip.h"

#include <algorithm>

namespace sim::nl {

namespace {

/// Where a setting lives: the register holding its top bits, the top bit there and the width.
/// Wider settings continue from bit 7 of the next lower address, so multi-byte values lie least
/// significant byte first.
struct Field {
    unsigned number;
    std::uint8_t bank;
    std::uint8_t address;
    std::uint8_t msb;
    std::uint8_t width;
};

constexpr Field kFields[] = {
    // Multiturn interface: data length and the settings of the external stages.
    {18, 0, 9, 5, 6},
    {19, 0, 10, 2, 3},
    {20, 0, 10, 7, 5},
    {21, 0, 11, 3, 4},
    {22, 0, 11, 4, 1},
    {23, 0, 11, 7, 3},
    {25, 0, 12, 1, 1},
    {26, 0, 12, 2, 1},
    {27, 0, 12, 3, 1},
    {28, 0, 12, 4, 1},
    {29, 0, 12, 5, 1},
    {30, 0, 12, 6, 1},
    {31, 0, 12, 7, 1},
    {32, 0, 13, 0, 1},
    // BiSS frame.
    {75, 6, 8, 5, 6},
    {76, 6, 9, 5, 6},
    {77, 6, 10, 0, 1},
    {78, 6, 10, 1, 1},
    {79, 6, 10, 2, 1},
    {80, 6, 10, 4, 1},
    {81, 6, 10, 5, 1},
    {82, 6, 10, 6, 1},
    {83, 6, 11, 5, 6},
    // SPI frame.
    {87, 7, 8, 5, 6},
    {88, 7, 9, 5, 6},
    {89, 7, 10, 0, 1},
    {90, 7, 11, 5, 6},
    // Single-turn offset.
    {117, 11, 3, 7, 32},
};

const Field* findField(unsigned number) {
    for (const Field& field : kFields) {
        if (field.number == number) {
            return &field;
        }
    }
    return nullptr;
}

std::uint64_t lowMask(std::uint32_t bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

constexpr std::uint32_t kCrc6 = 0x43;
constexpr std::uint32_t kCrc16 = 0x190D9;

// Power-on frame settings: 19 single-turn and 12 multiturn bits, 6-bit CRC, BiSS.
constexpr std::uint8_t kPowerOnSingleturnBits = 19;
constexpr std::uint8_t kPowerOnMultiturnBits = 12;

/// Index of a stored bank in the EEPROM array.
std::size_t eepromIndex(std::uint8_t bank) {
    return bank == NlChip::kMultiturnBank ? NlChip::kStoredBanks : bank;
}

}  // namespace

NlChip::NlChip() {
    registers_.setBankRegister(kBankRegister);
    powerOn();
}

void NlChip::powerOn() {
    registers_.clear();
    setParam(75, kPowerOnSingleturnBits);
    setParam(76, kPowerOnMultiturnBits);
    setParam(87, kPowerOnSingleturnBits);
    setParam(88, kPowerOnMultiturnBits);
    // The EEPROM holds what the chip loaded at power-up.
    for (unsigned bank = 0; bank <= kMultiturnBank; ++bank) {
        if (storedBank(bank)) {
            for (std::uint8_t a = 0; a < 64; ++a) {
                eeprom_[eepromIndex(static_cast<std::uint8_t>(bank))][a] =
                    registers_.readBanked(static_cast<std::uint8_t>(bank), a);
            }
        }
    }
    commandBusyReads = 0;
    commandFault = false;
    commandNeverCompletes = false;
    detectAnswer = 1;
    sensor = SensorValues{};
    crcFault = false;
    raw = RawStages{};
    running_ = false;
    busyLeft_ = 0;
    outcome_ = 0;
    clearLog();
}

void NlChip::clearLog() {
    log_.clear();
    commands_.clear();
    counters = Counters{};
}

// ---- link side ----

std::uint8_t NlChip::read(std::uint8_t address, Front front) {
    const auto reg = static_cast<std::uint8_t>(address & 0x7F);
    const std::uint8_t value = reg == kCommandRegister ? readCommandRegister() : registers_.read(reg);
    ++counters.registerReads;
    log_.push_back({address, registers_.currentBank(), value, false, front});
    return value;
}

void NlChip::write(std::uint8_t address, std::uint8_t value, Front front) {
    const auto reg = static_cast<std::uint8_t>(address & 0x7F);
    ++counters.registerWrites;
    log_.push_back({address, registers_.currentBank(), value, true, front});
    if (reg == kCommandRegister) {
        runCommand(value);
    } else {
        registers_.write(reg, value);
    }
}

// ---- command engine ----
//
// How long a command runs is the simulation's choice: register 119 gives the code back for
// `commandBusyReads` reads and the outcome from then on. What a command does happens when it is
// written, so that commands the host does not poll (SSI, the ones that finish at once) still act.

void NlChip::runCommand(std::uint8_t code) {
    ++counters.commands;
    commands_.push_back(code);
    registers_.write(kCommandRegister, code);
    running_ = false;
    if (commandNeverCompletes) {
        return;  // register 119 keeps the code
    }
    const bool ok = !commandFault && execute(code);
    const std::uint8_t outcome = ok ? 0x00 : 0xFF;
    const bool atOnce = code == 0x10 || (code >= 0xB0 && code <= 0xB3) || code == 0xC1 || code == 0xC2;
    if (atOnce || commandBusyReads == 0) {
        registers_.write(kCommandRegister, outcome);
        return;
    }
    running_ = true;
    busyLeft_ = commandBusyReads;
    outcome_ = outcome;
}

std::uint8_t NlChip::readCommandRegister() {
    if (running_) {
        if (busyLeft_ > 0) {
            --busyLeft_;
        }
        if (busyLeft_ == 0) {
            running_ = false;
            registers_.write(kCommandRegister, outcome_);
            // The last busy read still shows the code.
            return commands_.empty() ? 0 : commands_.back();
        }
    }
    return registers_.read(kCommandRegister);
}

bool NlChip::execute(std::uint8_t code) {
    switch (code) {
        case 0x40:  // EEPROM into the registers
            for (unsigned bank = 0; bank <= kMultiturnBank; ++bank) {
                if (storedBank(bank)) {
                    for (std::uint8_t a = 0; a < 64; ++a) {
                        registers_.writeBanked(static_cast<std::uint8_t>(bank), a,
                                               eeprom_[eepromIndex(static_cast<std::uint8_t>(bank))][a]);
                    }
                }
            }
            return true;
        case 0x41:  // the registers into the EEPROM
            for (unsigned bank = 0; bank <= kMultiturnBank; ++bank) {
                if (storedBank(bank)) {
                    for (std::uint8_t a = 0; a < 64; ++a) {
                        eeprom_[eepromIndex(static_cast<std::uint8_t>(bank))][a] =
                            registers_.readBanked(static_cast<std::uint8_t>(bank), a);
                    }
                }
            }
            return true;
        case 0xA3:  // guarded: runs only after the unlock value was written
            return registers_.read(kUnlockRegister) == kUnlockValue;
        case 0xC1:
            setSsi(false);
            return true;
        case 0xC2:
            setSsi(true);
            return true;
        case 0xE0:
            registers_.write(kCommandStatus, detectAnswer);
            return true;
        default:
            return true;
    }
}

// ---- control side ----

std::uint8_t NlChip::registerAt(std::uint8_t bank, std::uint8_t address) const {
    return registers_.readBanked(bank, address);
}

void NlChip::setRegisterAt(std::uint8_t bank, std::uint8_t address, std::uint8_t value) {
    registers_.writeBanked(bank, address, value);
}

std::uint8_t NlChip::eeprom(std::uint8_t bank, std::uint8_t address) const {
    return eeprom_.at(eepromIndex(bank)).at(address);
}

void NlChip::setEeprom(std::uint8_t bank, std::uint8_t address, std::uint8_t value) {
    eeprom_.at(eepromIndex(bank)).at(address) = value;
}

bool NlChip::knownParam(unsigned number) {
    return findField(number) != nullptr;
}

namespace {

/// Calls `piece(address, bits, shift, below)` for each register piece of a field, top bits first:
/// `bits` of the register from bit `shift` upward hold the value bits just above the lowest `below`.
template <typename Piece>
void walkField(const Field& field, Piece piece) {
    std::uint32_t remaining = field.width;
    std::uint32_t top = field.msb;
    for (int address = field.address; remaining > 0 && address >= 0; --address) {
        const std::uint32_t n = std::min(top + 1, remaining);
        remaining -= n;
        piece(static_cast<std::uint8_t>(address), n, top + 1 - n, remaining);
        top = 7;
    }
}

}  // namespace

bool NlChip::setParam(unsigned number, std::uint64_t value) {
    const Field* field = findField(number);
    if (field == nullptr || value > lowMask(field->width)) {
        return false;
    }
    walkField(*field, [&](std::uint8_t address, std::uint32_t n, std::uint32_t shift, std::uint32_t below) {
        const auto bits = static_cast<std::uint32_t>((value >> below) & lowMask(n));
        const auto mask = static_cast<std::uint8_t>(lowMask(n) << shift);
        const std::uint8_t old = registers_.readBanked(field->bank, address);
        registers_.writeBanked(field->bank, address,
                               static_cast<std::uint8_t>((old & ~mask) | (bits << shift)));
    });
    return true;
}

std::uint64_t NlChip::param(unsigned number) const {
    const Field* field = findField(number);
    std::uint64_t value = 0;
    if (field != nullptr) {
        walkField(*field, [&](std::uint8_t address, std::uint32_t n, std::uint32_t shift, std::uint32_t) {
            value = (value << n) | ((registers_.readBanked(field->bank, address) >> shift) & lowMask(n));
        });
    }
    return value;
}

// ---- sensor frames ----

bool NlChip::rawDataMode() const {
    return param(23) == 0 && param(19) == 0 && param(21) == 0 && param(29) == 0 && param(32) == 0 &&
           param(27) == 1 && param(26) == 0;
}

// In raw-data mode the chip no longer decodes its external stages: the multiturn field carries the
// low MT_PDL bits of the stages' raw bits as they come in. Otherwise it carries the multiturn
// count the control surface set.
std::uint64_t NlChip::multiturnField() const {
    if (rawDataMode()) {
        return raw.compose() & lowMask(static_cast<std::uint32_t>(param(18)));
    }
    return sensor.multiturn;
}

// BiSS: multiturn, single-turn, error and warning bit, additional field, CRC. In SSI (parameter
// 82) the status bits, the additional field and the CRC are sent only with parameter 81 set.
// Parameter 80 (SSI option) changes nothing the chip sends here.
std::optional<BissFrame> NlChip::bissFrame() const {
    const std::uint64_t p76 = param(76);
    const std::uint64_t p75 = param(75);
    const bool ssiMode = param(82) == 1;
    const bool extras = !ssiMode || param(81) == 1;
    const std::uint32_t status = extras ? 1 : 0;
    const std::uint32_t additional = extras && param(77) == 1 ? 6 : 0;
    const std::uint32_t data = static_cast<std::uint32_t>(p76 + p75);
    if (data == 0 || data + 2 * status + additional > 64) {
        return std::nullopt;
    }
    BissFrame frame;
    frame.format.positionBits = data;
    frame.format.errorBit = extras;
    frame.format.warningBit = extras;
    frame.format.additionalBits = additional;
    frame.format.crcPolynomial = extras ? (param(78) == 1 ? kCrc16 : kCrc6) : 0;
    frame.format.crcStartValue = static_cast<std::uint16_t>(param(83));
    frame.format.crcInverted = !crcFault;
    frame.format.gray = false;
    frame.format.ssi = ssiMode;
    frame.format.ssiCrc = true;
    // Both lengths are 6-bit settings, so the shift stays below 64.
    const auto singleturnBits = static_cast<std::uint32_t>(p75);
    frame.position = ((multiturnField() & lowMask(static_cast<std::uint32_t>(p76))) << singleturnBits) |
                     (sensor.singleturn & lowMask(singleturnBits));
    frame.errorBit = sensor.error;
    frame.warningBit = sensor.warning;
    frame.additional = sensor.additional;
    return frame;
}

// SPI: multiturn (P88 bits), single-turn (P87), error and warning bit (always), the additional
// field (with P89), CRC (16 bits with P89, else 6; start value P90; sent inverted), then zeros up to
// the byte.
std::uint32_t NlChip::spiFrameBits() const {
    const bool long16 = param(89) == 1;
    return static_cast<std::uint32_t>(param(88) + param(87)) + 2 + (long16 ? 6 + 16 : 6);
}

std::vector<std::uint8_t> NlChip::spiFrame() const {
    const std::uint32_t length = spiFrameBits();
    std::vector<std::uint8_t> bytes((length + 7) / 8, 0);
    const auto m = static_cast<std::uint32_t>(param(88));
    const auto s = static_cast<std::uint32_t>(param(87));
    const bool long16 = param(89) == 1;
    biss::ScdFormat format;
    format.positionBits = m + s;
    format.errorBit = true;
    format.warningBit = true;
    format.additionalBits = long16 ? 6 : 0;
    format.crcPolynomial = long16 ? kCrc16 : kCrc6;
    format.crcStartValue = static_cast<std::uint16_t>(param(90));
    format.crcInverted = !crcFault;
    if (m + s == 0 || m + s + 2 + format.additionalBits > 64) {
        return bytes;
    }
    const std::uint64_t position = ((multiturnField() & lowMask(m)) << s) | (sensor.singleturn & lowMask(s));
    // The encoder sends active-low status bits: an error bit of 1 is an inactive error.
    const biss::ScdWord word =
        biss::encodeScd(format, position, !sensor.error, !sensor.warning, sensor.additional);
    const std::vector<std::uint8_t> bits = word.bits();
    for (std::size_t i = 0; i < bits.size() && i / 8 < bytes.size(); ++i) {
        if (bits[i] != 0) {
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (0x80u >> (i % 8)));
        }
    }
    return bytes;
}

}  // namespace sim::nl
