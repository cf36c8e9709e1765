#include "usb/qz4_model.h"

#include <algorithm>

#include "sim/biss/slave.h"

namespace sim::usb {

namespace {

using namespace qz4reg;

constexpr std::uint32_t kLeadInFrames = 14;
constexpr std::uint8_t kRevisionBissC = 0x40;  // REGVERS: 1 BiSS C, 0 BiSS B
constexpr std::uint8_t kCts = 0x80;
constexpr std::uint8_t kCdmTimeout = 0x80;
constexpr std::uint8_t kIdleLine = 0x01;  // SL1: the slave line rests high
constexpr std::uint8_t kCds1 = 0x02;
constexpr std::uint8_t kProtocolSsi = 2;

bool bit(std::uint32_t value, unsigned index) {
    return ((value >> index) & 1u) != 0;
}

/// The CRC polynomial (with its top term) that a channel whose CRC is given by its length
/// checks: the usual BiSS polynomial of that length; 0 for a length without one.
std::uint32_t polynomialOfLength(std::uint32_t length) {
    switch (length) {
        case 3:
            return 0xB;
        case 4:
            return 0x13;
        case 5:
            return 0x25;
        case 6:
            return 0x43;
        case 7:
            return 0x89;
        case 8:
            return 0x12F;
        case 16:
            return 0x190D9;
        default:
            return 0;
    }
}

std::uint64_t fromGray(std::uint64_t gray) {
    for (unsigned shift = 1; shift < 64; shift <<= 1) {
        gray ^= gray >> shift;
    }
    return gray;
}

std::uint64_t lowBits(std::uint32_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

/// Master clock of the FREQS code in Hz; 0 for code 16, which selects no clock.
double masterClock(std::uint8_t code) {
    if (code <= 15) {
        return 10e6 / (code + 1);
    }
    if (code == 16) {
        return 0;
    }
    if (code == 17) {
        return 500e3;
    }
    return 1e6 / (code - 15);
}

}  // namespace

Qz4Model::Qz4Model(sim::biss::Bus& bus) : bus_(bus) {
    registers_[kStatus] = kNErr | kErrorFlags | kEot;
    registers_[kSlaveLines] = kIdleLine;
    setIdentity(kDefaultVersion, kDefaultRevision);
}

void Qz4Model::setIdentity(std::uint8_t version, std::uint8_t revision) {
    registers_[kVersion] = version;
    registers_[kRevision] = revision;
}

void Qz4Model::forceErrors(std::uint8_t flags, std::uint32_t jobs) {
    forcedFlags_ = flags & kErrorFlags;
    forcedJobs_ = jobs;
}

void Qz4Model::setStuckBits(std::uint8_t address, std::uint8_t mask, std::uint8_t level) {
    stuckMask_[address] = mask;
    stuckLevel_[address] = level;
}

std::uint8_t Qz4Model::readRegister(std::uint8_t address) {
    if (address != kInstruction) {
        const std::uint8_t mask = stuckMask_[address];
        return static_cast<std::uint8_t>((registers_[address] & ~mask) | (stuckLevel_[address] & mask));
    }
    // A job that a knob held back ends once its reads are done, or at once when the hang is over.
    if (job_ != Job::None && !hang_ && (readsLeft_ == 0 || --readsLeft_ == 0)) {
        complete();
    }
    std::uint8_t value = instructionBits_;
    if (job_ == Job::Init) {
        value |= kInit;
    } else if (job_ != Job::None) {
        value |= static_cast<std::uint8_t>(jobInstr_ << 1);
    }
    return value;
}

void Qz4Model::writeRegister(std::uint8_t address, std::uint8_t value) {
    if (address == kInstruction) {
        writeInstruction(value);
        return;
    }
    // Results, identity and status belong to the chip.
    const bool readOnly = address < kRdata || address == kMoBusy || address == kRevision ||
                          address == kVersion || (address >= kStatus && address <= kRegStatus) ||
                          address == kSlaveLines || address == kBankFails;
    if (!readOnly) {
        registers_[address] = value;
    }
}

void Qz4Model::writeInstruction(std::uint8_t value) {
    instructionBits_ = value & static_cast<std::uint8_t>(0x60 | kAgs);
    if ((value & kBreak) != 0) {
        // Stops whatever runs; the master is idle again.
        job_ = Job::None;
        ++counters_.breaks;
        registers_[kStatus] |= kEot;
        return;
    }
    if (job_ != Job::None) {
        return;  // busy: a new instruction is not taken
    }
    const std::uint8_t instr = static_cast<std::uint8_t>((value & kInstrMask) >> 1);
    if ((value & kInit) != 0) {
        start(Job::Init, 0);
    } else if (instr >= 1 && instr <= 3) {
        start(Job::Frame, instr);
    } else if (instr == 4) {
        start(Job::Access, instr);
    }
    // INSTR 5 to 7 are no instructions.
}

void Qz4Model::start(Job job, std::uint8_t instr) {
    registers_[kStatus] &= static_cast<std::uint8_t>(~kEot);
    if (job == Job::Access) {
        registers_[kStatus] &= static_cast<std::uint8_t>(~kRegEnd);
    }
    job_ = job;
    jobInstr_ = instr;
    readsLeft_ = busyReads_;
    if (!hang_ && readsLeft_ == 0) {
        complete();
    }
}

void Qz4Model::complete() {
    const Job job = job_;
    job_ = Job::None;
    cdmTrace_.clear();
    switch (job) {
        case Job::Init:
            finish(runInit(), false);
            break;
        case Job::Frame:
            finish(runSingleFrame(jobInstr_), false);
            break;
        case Job::Access:
            finish((registers_[kRegControl] & kCts) != 0 ? runRegisterAccess() : runCommand(), true);
            break;
        case Job::None:
            break;
    }
}

void Qz4Model::finish(std::uint8_t flags, bool registerEnd) {
    flags &= kErrorFlags;
    if (forcedJobs_ > 0) {
        --forcedJobs_;
        flags &= static_cast<std::uint8_t>(~forcedFlags_);
    }
    const bool registerEnded = registerEnd || (registers_[kStatus] & kRegEnd) != 0;
    registers_[kStatus] = static_cast<std::uint8_t>(flags | (flags == kErrorFlags ? kNErr : 0) |
                                                    (registerEnded ? kRegEnd : 0) | kEot);
}

bool Qz4Model::controlFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    const bool cds = bus_.controlFrame(cdmIfCdsLow, cdmIfCdsHigh);
    sent(cds ? cdmIfCdsHigh : cdmIfCdsLow);
    return cds;
}

sim::biss::FrameResult Qz4Model::dataFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh) {
    sim::biss::FrameResult frame = bus_.frame(cdmIfCdsLow, cdmIfCdsHigh);
    sent(frame.cdm);
    return frame;
}

void Qz4Model::sent(bool cdm) {
    ++counters_.frames;
    cdmTrace_ += cdm ? '1' : '0';
}

void Qz4Model::leadIn() {
    // Always the whole lead-in: a slave may have come onto the line since the last frame.
    for (std::uint32_t k = 0; k < kLeadInFrames; ++k) {
        controlFrame(false, false);
    }
}

std::uint32_t Qz4Model::sendHeader(std::uint32_t header) {
    leadIn();
    controlFrame(true, true);  // start bit
    const std::uint8_t crc = sim::biss::controlCrc(header, 11);
    std::uint32_t idl = 0;
    for (unsigned k = 0; k < 15; ++k) {
        const bool cdm = k < 11 ? bit(header, 10 - k) : bit(crc, 14 - k);
        if (controlFrame(cdm, cdm) && k < 9) {
            idl |= 1u << k;
        }
    }
    return idl;
}

std::uint8_t Qz4Model::runInit() {
    // One frame with CDM 0 that also measures the line delay.
    const sim::biss::FrameResult frame = dataFrame(false, false);
    ++counters_.inits;
    registers_[kScdata] = lineDelay_;
    return frame.slaves.empty() ? static_cast<std::uint8_t>(kErrorFlags & ~kNDelayErr) : kErrorFlags;
}

std::uint8_t Qz4Model::runSingleFrame(std::uint8_t instr) {
    // INSTR 1: CDM 1; 2: CDM 0; 3: CDM the inverse of the CDS of the same frame.
    const bool low = instr != 2;
    const bool high = instr == 1;
    const sim::biss::FrameResult frame = dataFrame(low, high);
    ++counters_.singleFrames;
    // A frame driven by the host is outside any register access of the chip: it ends the count
    // of the last one.
    registers_[kRegStatus] = 0;
    return takeSingleCycleData(frame);
}

void Qz4Model::runCycle() {
    if ((instructionBits_ & kAgs) == 0 || job_ != Job::None) {
        return;
    }
    const std::uint8_t rate = registers_[kFrameRate];
    if (rate >= 125 && rate <= 127) {
        // A frame rate of 0: no automatic frame comes.
        finish(kErrorFlags & ~kNAgsErr, false);
        return;
    }
    cdmTrace_.clear();
    const sim::biss::FrameResult frame = dataFrame(false, false);
    ++counters_.automaticFrames;
    std::uint8_t flags = takeSingleCycleData(frame);
    // Acknowledge, start and CDS around every slave's data, plus the gap to the next frame.
    std::uint32_t lineBits = 5;
    for (const auto& slave : frame.slaves) {
        lineBits += 1 + slave.scd.dataLength + slave.scd.crcLength;
    }
    if (!fitsFramePeriod(lineBits)) {
        flags &= static_cast<std::uint8_t>(~kNAgsErr);
    }
    finish(flags, false);
}

bool Qz4Model::fitsFramePeriod(std::uint32_t lineBits) const {
    const double clock = masterClock(registers_[kClocks] & 0x1F);
    if (clock <= 0) {
        return false;
    }
    const std::uint8_t rate = registers_[kFrameRate];
    if (rate == 124) {
        return true;  // frames back to back
    }
    const double hertz = rate <= 123 ? 1e6 / (rate + 1) : 32e3 / (rate - 127);
    return lineBits / clock <= 1.0 / hertz;
}

std::uint8_t Qz4Model::takeSingleCycleData(const sim::biss::FrameResult& frame) {
    const bool ssi = (registers_[kProtocol] & 0x3) == kProtocolSsi;
    sim::biss::FrameBitReader line(frame.slaves);

    std::uint8_t valid[2] = {0, 0};
    for (unsigned n = 1; n <= 8; ++n) {
        const std::uint8_t config = registers_[kChannelConfig + 4 * (n - 1)];
        if ((config & 0x40) == 0) {
            continue;
        }
        std::uint8_t* block = &registers_[kScdata + 8 * (n - 1)];
        const std::uint8_t validBit = static_cast<std::uint8_t>(1u << (2 * ((n - 1) % 4) + 1));
        if (bit(registers_[kActuators], n - 1)) {
            // The master sends an actuator channel's data; nothing is received for it.
            std::fill(block, block + 8, 0);
            valid[(n - 1) / 4] |= validBit;
            continue;
        }
        const std::uint32_t length = (config & 0x3F) + 1u;
        const std::uint8_t crcConfig = registers_[kChannelConfig + 4 * (n - 1) + 1];
        const bool byPolynomial = (crcConfig & 0x80) != 0;
        std::uint32_t polynomial = 0;
        std::uint32_t crcLength = 0;
        if (byPolynomial) {
            // Bit 0 of a polynomial is always 1 and not stored.
            polynomial = static_cast<std::uint32_t>((crcConfig & 0x7F) << 1 | 1u);
            crcLength = sim::biss::crcLength(polynomial);
        } else {
            crcLength = crcConfig & 0x7Fu;
            polynomial = polynomialOfLength(crcLength);
        }
        const std::uint16_t startValue = static_cast<std::uint16_t>(
            registers_[kChannelConfig + 4 * (n - 1) + 3] << 8 | registers_[kChannelConfig + 4 * (n - 1) + 2]);

        const std::uint64_t data = line.take(length);
        const std::uint64_t crc = line.take(std::min<std::uint32_t>(crcLength, 64));
        std::uint64_t value = data;
        if (ssi && (config & 0x80) != 0) {
            value = fromGray(data) & lowBits(length);
        }
        for (unsigned k = 0; k < 8; ++k) {
            block[k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
        bool crcOk = true;
        if (crcLength > 0) {
            // The received CRC sits in the last bytes of the channel's block.
            const unsigned bytes = byPolynomial ? 1u : std::min(8u, (crcLength + 7) / 8);
            for (unsigned k = 0; k < bytes; ++k) {
                block[8 - bytes + k] = static_cast<std::uint8_t>(crc >> (8 * k));
            }
            // The master checks BiSS CRCs, which are sent inverted.
            crcOk =
                polynomial != 0 && crcLength <= 16 &&
                ((sim::biss::crcOfBits(polynomial, startValue, data, length) ^ lowBits(crcLength)) == crc);
        }
        if (crcOk) {
            valid[(n - 1) / 4] |= validBit;
        }
    }
    registers_[kValid14] = valid[0];
    registers_[kValid58] = valid[1];
    registers_[kSlaveLines] = static_cast<std::uint8_t>(kIdleLine | (frame.cds && !ssi ? kCds1 : 0));

    std::uint8_t flags = kErrorFlags;
    if (frame.slaves.empty()) {
        // No slave answered: no start bit within the time-out.
        flags &= static_cast<std::uint8_t>(~(kNDelayErr | kNScdErr));
    } else if (line.ranOut() && !ssi) {
        // An SSI frame has no end the master could check: it clocks the bits of its channels and
        // takes what the line holds, so only a BiSS frame can come short.
        flags &= static_cast<std::uint8_t>(~kNScdErr);
    }
    return flags;
}

std::uint8_t Qz4Model::runRegisterAccess() {
    ++counters_.registerAccesses;
    std::uint8_t& regStatus = registers_[kRegStatus];
    regStatus = 0;
    if ((registers_[kRegControl] & kRevisionBissC) == 0) {
        // BiSS B register communication: the simulated slaves speak BiSS C only, so nobody answers.
        return kErrorFlags & ~kNRegErr;
    }
    const bool write = (registers_[kRegAddress] & 0x80) != 0;
    const std::uint8_t address = registers_[kRegAddress] & 0x7F;
    const std::uint32_t count = (registers_[kRegCount] & 0x3Fu) + 1;
    const std::uint8_t slaveId = (registers_[kRegControl] >> 3) & 0x7;

    // With the SSI protocol no CDS comes back: a write goes out blind, as if the slave answered
    // every bit and started every byte at once.
    const bool blind = write && (registers_[kProtocol] & 0x3) == kProtocolSsi;

    // CTS 1, slave id, address.
    const std::uint32_t idl = sendHeader(1u << 10 | static_cast<std::uint32_t>(slaveId) << 7 | address);
    if (!bit(idl, slaveId) && !blind) {
        return kErrorFlags & ~kNRegErr;  // no slave at that position
    }
    // Read bit, write bit (each echoed in the next frame), then the start of the first byte.
    controlFrame(!write, !write);
    const bool readEcho = controlFrame(write, write);
    const bool writeEcho = controlFrame(true, true);
    if ((readEcho != !write || writeEcho != write) && !blind) {
        // The slave refused the access.
        return kErrorFlags & ~(kNRegErr | kNDelayErr);
    }

    std::uint32_t done = 0;
    std::uint8_t flags = kErrorFlags;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t& buffer = registers_[kRdata + i];
        if (i > 0 && controlFrame(true, true) && !blind) {
            break;  // the slave ended the access
        }
        const bool first = bit(buffer, 7);
        bool started = false;
        for (std::uint32_t wait = 0; wait < kStartBitFrames && !started; ++wait) {
            // CDM 1 while the slave is busy; with its start bit a write's first data bit, a read's 0.
            started = blind ? (controlFrame(first, first), true) : controlFrame(true, write && first);
        }
        if (!started) {
            regStatus |= kCdmTimeout;
            flags &= static_cast<std::uint8_t>(~(kNRegErr | kNDelayErr));
            break;
        }
        if (!write) {
            std::uint32_t received = 0;
            for (unsigned k = 0; k < 12; ++k) {
                received = received << 1 | (controlFrame(false, false) ? 1u : 0u);
            }
            const std::uint8_t value = static_cast<std::uint8_t>(received >> 4);
            if (sim::biss::controlCrc(value, 8) != (received & 0xF)) {
                flags &= static_cast<std::uint8_t>(~kNRegErr);
                break;
            }
            buffer = value;
        } else {
            // Data bits 6 to 0, CRC bits 3 to 0 and a 0; the slave echoes each bit one frame later.
            const std::uint32_t sent =
                static_cast<std::uint32_t>(buffer) << 4 | sim::biss::controlCrc(buffer, 8);
            bool echoed = true;
            for (int k = 10; k >= -1; --k) {
                const bool cdm = k >= 0 && bit(sent, static_cast<unsigned>(k));
                echoed = controlFrame(cdm, cdm) == bit(sent, static_cast<unsigned>(k + 1)) && echoed;
            }
            if (!echoed && !blind) {
                flags &= static_cast<std::uint8_t>(~kNRegErr);
                break;
            }
        }
        ++done;
    }
    if (!write && done == count && !controlFrame(false, false)) {
        controlFrame(false, false);
    }
    regStatus |= static_cast<std::uint8_t>(done & 0x3F);
    return flags;
}

std::uint8_t Qz4Model::runCommand() {
    ++counters_.commands;
    if ((registers_[kRegControl] & kRevisionBissC) == 0) {
        return kErrorFlags & ~kNRegErr;  // BiSS B: see runRegisterAccess
    }
    // IDS holds the IDA in reverse bit order, so it goes out IDA bit 0 first.
    const std::uint8_t ids = registers_[kRdata];
    std::uint8_t ida = 0;
    for (unsigned k = 0; k < 8; ++k) {
        ida = static_cast<std::uint8_t>(ida | (bit(ids, 7 - k) ? 1u << k : 0u));
    }
    const std::uint8_t command = (registers_[kRegControl] >> 4) & 0x3;

    const std::uint32_t idl = sendHeader(static_cast<std::uint32_t>(ids) << 2 | command);  // CTS 0
    controlFrame(true, true);
    if (ida == 0) {
        controlFrame(true, true);
        controlFrame(false, false);
        // Addressed to all: at least one slave must have shown itself.
        return idl == 0 ? static_cast<std::uint8_t>(kErrorFlags & ~kNRegErr) : kErrorFlags;
    }
    std::uint8_t answered = 0;
    for (unsigned k = 0; k < 8; ++k) {
        if (controlFrame(k == 7, k == 7)) {
            answered = static_cast<std::uint8_t>(answered | 1u << k);
        }
    }
    controlFrame(false, false);
    // Every selected slave answers its own IDA bit.
    return (answered & ida) == ida ? kErrorFlags : static_cast<std::uint8_t>(kErrorFlags & ~kNRegErr);
}

}  // namespace sim::usb
