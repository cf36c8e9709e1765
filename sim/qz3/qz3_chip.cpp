#include "sim/qz3/qz3_chip.h"

#include <algorithm>

#include "sim/biss/personality.h"
#include "sim/biss/single_cycle_data.h"

namespace sim::qz3 {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// A BiSS frame ends with the slaves' timeout after their last bit; the chip waits this long.
constexpr double kFrameTimeout = 10e-6;
// Start-up for BiSS B (INIT) and its line-delay result: 4 counts, one master-clock period.
constexpr double kInitDuration = 20e-6;
constexpr std::uint8_t kLineDelayCounts = 4;
// A BiSS B register access: a fixed part and a part per byte (the chip runs it by itself).
constexpr double kAccessDuration = 50e-6;
constexpr double kAccessDurationPerByte = 20e-6;

bool isReadOnly(std::uint8_t address) {
    return address <= 0x17 || address == reg::kRevision || address == reg::kVersion ||
           address == reg::kStatus || address == reg::kValid || address == reg::kRegStatus ||
           address == reg::kSlaveLine;
}

sim::biss::Personality& personalityOf(sim::biss::Slave& slave) {
    static sim::biss::Personality& plain = *new sim::biss::Personality;  // never destroyed, as the chip
    return slave.personality() ? *slave.personality() : plain;
}

}  // namespace

Chip::Chip(sim::biss::Bus& bus) : bus_(bus) {}

void Chip::reset() {
    ram_.fill(0);
    stuckMask_.fill(0);
    stuckLevel_.fill(0);
    version_ = kDefaultVersion;
    revision_ = kDefaultRevision;
    selected_ = false;
    byteIndex_ = 0;
    running_.reset();
    pending_.clear();
    frame_ = {};
    ags_ = false;
    swRamBank_ = false;
    nextAutoFrame_ = 0.0;
    eot_ = true;
    nSensErr_ = true;
    nRegErr_ = true;
    nWdErr_ = true;
    valid_ = 0;
    cds_ = false;
    regBytes_ = 0;
    newData_ = false;
    maLevel_ = true;
    maPulses_ = 0;
    maHold_.reset();
    hang_ = false;
    lineStuck_ = false;
    now_ = 0.0;
    frames_ = 0;
    reducedFrames_ = 0;
    lastCdm_ = false;
}

void Chip::setIdentity(std::uint8_t version, std::uint8_t revision) {
    version_ = version;
    revision_ = revision;
}

void Chip::setStuckBits(std::uint8_t address, std::uint8_t mask, std::uint8_t level) {
    stuckMask_[address] = mask;
    stuckLevel_[address] = level;
}

std::uint8_t Chip::peek(std::uint8_t address) {
    settle();
    return readRegister(address);
}

// ---- SPI frames ----

void Chip::select(bool selected) {
    selected_ = selected;
    byteIndex_ = 0;
}

std::uint8_t Chip::exchange(std::uint8_t mosi) {
    if (!selected_) {
        return 0;
    }
    settle();
    const unsigned index = byteIndex_++;
    if (index == 0) {
        opcode_ = mosi;
        return 0;
    }
    switch (opcode_) {
        case 0x02:  // write data: address, then values to consecutive registers
            if (index == 1) {
                address_ = mosi;
            } else {
                writeRegister(address_++, mosi);
            }
            return 0;
        case 0x03:  // read data: address, then the values while zeros come in
            if (index == 1) {
                address_ = mosi;
                return 0;
            }
            return readRegister(address_++);
        case 0x05:  // read status: bit 0, new single-cycle data since the last status read
            if (index == 1) {
                const std::uint8_t status = newData_ ? 0x01 : 0x00;
                newData_ = false;
                return status;
            }
            return 0;
        case 0x07:  // instruction: the byte goes to the instruction register
            if (index == 1) {
                instruction(mosi);
            }
            return 0;
        default:  // unknown frames are ignored
            return 0;
    }
}

void Chip::clocked(std::uint64_t clocks, double hertz) {
    if (hertz > 0.0) {
        now_ += static_cast<double>(clocks) / hertz;
    }
    settle();
}

void Chip::advance(double seconds) {
    if (seconds > 0.0) {
        now_ += seconds;
    }
    settle();
}

// ---- registers ----

void Chip::writeRegister(std::uint8_t address, std::uint8_t value) {
    if (address == reg::kInstruction) {
        instruction(value);
        return;
    }
    if (isReadOnly(address)) {
        return;
    }
    ram_[address] = value;
    if (address == reg::kLine) {
        forceLine(value);
    }
}

std::uint8_t Chip::readRegister(std::uint8_t address) {
    const std::uint8_t mask = stuckMask_[address];
    return static_cast<std::uint8_t>((registerValue(address) & ~mask) | (stuckLevel_[address] & mask));
}

std::uint8_t Chip::registerValue(std::uint8_t address) {
    switch (address) {
        case reg::kRevision:
            return revision_;
        case reg::kVersion:
            return version_;
        case reg::kStatus: {
            const bool nErr = nWdErr_ && nSensErr_ && nRegErr_;
            return static_cast<std::uint8_t>((nErr ? 0x80 : 0) | (nWdErr_ ? 0x40 : 0) |
                                             (nSensErr_ ? 0x10 : 0) | (nRegErr_ ? 0x08 : 0) |
                                             (eot_ ? 0x01 : 0));
        }
        case reg::kValid:
            return valid_;
        case reg::kRegStatus:
            return static_cast<std::uint8_t>((cds_ ? 0x40 : 0) | (regBytes_ & 0x1F));
        case reg::kInstruction: {
            // Each instruction bit reads 1 while its instruction waits or runs.
            std::uint8_t value =
                static_cast<std::uint8_t>((swRamBank_ ? instr::kSwRamBank : 0) | (ags_ ? instr::kAgs : 0));
            auto add = [&value](const Job& job) {
                switch (job.kind) {
                    case JobKind::Frame:
                        if (!job.cdmIfCdsLow || !job.cdmIfCdsHigh) {
                            value |= instr::kGetSens0;
                        }
                        if (job.cdmIfCdsLow) {
                            value |= instr::kGetSens1;
                        }
                        break;
                    case JobKind::Init:
                        value |= instr::kInit;
                        break;
                    case JobKind::RegisterAccess:
                        value |= instr::kRegCmd;
                        break;
                    case JobKind::AutoFrame:
                        break;
                }
            };
            if (running_) {
                add(*running_);
            }
            for (const Job& job : pending_) {
                add(job);
            }
            return value;
        }
        case reg::kSlaveLine:
            return (anySlavePresent() && !lineStuck_) ? 0x01 : 0x00;
        default:
            return ram_[address];
    }
}

// ---- instructions ----

void Chip::instruction(std::uint8_t value) {
    if ((value & instr::kBreak) != 0) {
        stopAll();
        return;
    }
    const bool wasAgs = ags_;
    ags_ = (value & instr::kAgs) != 0;
    swRamBank_ = (value & instr::kSwRamBank) != 0;
    if (ags_ && !wasAgs) {
        nextAutoFrame_ = now_;
    }
    // Writing 0 to a one-shot instruction bit does not cancel it; only BREAK does.
    if ((value & instr::kInit) != 0) {
        pending_.push_back(Job{JobKind::Init});
    }
    if ((value & instr::kRegCmd) != 0) {
        pending_.push_back(Job{JobKind::RegisterAccess});
    }
    const bool g0 = (value & instr::kGetSens0) != 0;
    const bool g1 = (value & instr::kGetSens1) != 0;
    if (g0 || g1) {
        // GETSENS0 alone: CDM 0; GETSENS1 alone: CDM 1; both: the inverse of the frame's CDS.
        Job job{JobKind::Frame};
        job.cdmIfCdsLow = g1;
        job.cdmIfCdsHigh = g1 && !g0;
        pending_.push_back(job);
    }
    settle();
}

void Chip::stopAll() {
    running_.reset();
    pending_.clear();
    ags_ = false;
    swRamBank_ = false;
    eot_ = true;
}

void Chip::settle() {
    for (;;) {
        if (running_) {
            if (running_->end > now_) {
                return;
            }
            const Job done = *running_;  // a few numbers: the frame's answers stay in frame_
            running_.reset();
            finish(done);
            startNext(done.end);
            continue;
        }
        if (!pending_.empty()) {
            startNext(now_);
            continue;
        }
        if (ags_ && nextAutoFrame_ <= now_) {
            const double at = nextAutoFrame_;
            startFrame(Job{JobKind::AutoFrame}, at);
            const double period = frameRate() > 0.0 ? 1.0 / frameRate() : 0.0;
            nextAutoFrame_ = std::max(at + period, running_ ? running_->end : at);
            if (nextAutoFrame_ <= at) {  // a frame that never ends: no further frames
                return;
            }
            continue;
        }
        return;
    }
}

void Chip::startNext(double at) {
    if (running_ || pending_.empty()) {
        return;
    }
    Job job = pending_.front();
    pending_.erase(pending_.begin());
    switch (job.kind) {
        case JobKind::Frame:
        case JobKind::AutoFrame:
            startFrame(job, at);
            return;
        case JobKind::Init:
            job.start = at;
            job.end = hang_ ? kNever : at + kInitDuration;
            break;
        case JobKind::RegisterAccess: {
            const unsigned count = (ram_[reg::kRegCount] & 0x1Fu) + 1u;
            job.start = at;
            job.end = hang_ ? kNever : at + kAccessDuration + kAccessDurationPerByte * count;
            break;
        }
    }
    eot_ = false;
    running_ = job;
}

void Chip::startFrame(Job job, double at) {
    job.start = at;
    if (hang_ || lineStuck_) {
        // No clock edge is answered: the frame waits for the slave until BREAK.
        job.end = kNever;
    } else {
        frame_ = bus_.frame(job.cdmIfCdsLow, job.cdmIfCdsHigh);
        lastCdm_ = frame_.cdm;
        ++frames_;
        job.end = at + frameDuration();
    }
    eot_ = false;
    running_ = job;
}

void Chip::finish(const Job& job) {
    switch (job.kind) {
        case JobKind::Frame:
        case JobKind::AutoFrame:
            finishFrame();
            newData_ = true;
            break;
        case JobKind::Init:
            ram_[0x00] = kLineDelayCounts;
            break;
        case JobKind::RegisterAccess:
            runRegisterAccess();
            break;
    }
    eot_ = true;
}

void Chip::finishFrame() {
    const sim::biss::FrameResult& result = frame_;
    cds_ = result.cds;
    std::fill(ram_.begin(), ram_.begin() + 0x18, std::uint8_t{0});
    if (result.slaves.empty()) {
        // No start bit: nothing received, every channel invalid.
        valid_ = 0;
        nSensErr_ = false;
        return;
    }
    // The bits of the frame as they arrive: each slave's data then CRC, highest id first. The
    // CDS bits are taken apart by the chip and do not reach the data channels.
    sim::biss::FrameBitReader line(result.slaves);
    std::uint8_t valid = 0;
    bool allGood = true;
    for (unsigned h = 0; h < 3; ++h) {
        const std::uint8_t config = ram_[reg::kChannelConfig + 4 * h];
        if ((config & 0x40) == 0) {
            continue;
        }
        const unsigned length = (config & 0x3Fu) + 1u;
        const std::uint64_t value = line.take(length);
        // Right-aligned, least significant byte at the channel's first register.
        for (unsigned b = 0; b < 8; ++b) {
            ram_[8 * h + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
        const std::uint8_t crcConfig = ram_[reg::kChannelConfig + 4 * h + 1];
        bool good = true;
        if ((crcConfig & 0x7F) != 0) {
            // The register keeps bits 7 to 1 of the polynomial; the chip checks odd ones only.
            const std::uint32_t polynomial = ((crcConfig & 0x7Fu) << 1) | 1u;
            const std::uint32_t c = sim::biss::crcLength(polynomial);
            const std::uint32_t mask = (1u << c) - 1u;
            const auto received = static_cast<std::uint32_t>(line.take(c));
            const std::uint32_t computed = sim::biss::crcOfBits(polynomial, 0, value, length);
            const std::uint32_t expected = (crcConfig & 0x80) != 0 ? (~computed & mask) : computed;
            good = received == expected;
            // The received CRC, as it came, left-aligned in the channel's last register. With
            // more than 56 data bits that register also holds data; the CRC wins there.
            ram_[8 * h + 7] = static_cast<std::uint8_t>(received << ((8 - c % 8) % 8));
        }
        if (good) {
            valid = static_cast<std::uint8_t>(valid | (1u << (2 * h + 1)));
        } else {
            allGood = false;
        }
    }
    valid_ = valid;
    nSensErr_ = allGood;
}

void Chip::runRegisterAccess() {
    // BiSS B register communication, carried by the chip itself. The simulation reaches the
    // slave's registers directly and turns the slave's fault knobs into the chip's outcome: a
    // slave that is missing or never starts gives no reaction (nWDERR and nREGERR 0); one that
    // stops early or sends a bad CRC ends the access with a register error after the good bytes.
    const bool write = (ram_[reg::kRegAddress] & 0x80) != 0;
    const std::uint8_t address = ram_[reg::kRegAddress] & 0x7F;
    const unsigned count = (ram_[reg::kRegCount] & 0x1Fu) + 1u;
    const std::uint8_t id = (ram_[reg::kRegSlave] >> 3) & 0x07;
    sim::biss::Slave* slave = bus_.slave(id);
    if (slave == nullptr || slave->absent() || slave->faults().busyFrames == sim::biss::SlaveFaults::kNever ||
        (write ? slave->faults().invertWriteBitEcho : slave->faults().invertReadBitEcho)) {
        regBytes_ = 0;
        nRegErr_ = false;
        nWdErr_ = false;
        return;
    }
    const sim::biss::SlaveFaults& faults = slave->faults();
    unsigned done = count;
    if (faults.stopAfterBytes) {
        done = std::min<unsigned>(done, *faults.stopAfterBytes);
    }
    if (!write && faults.flipReadCrcOfByte) {
        done = std::min<unsigned>(done, *faults.flipReadCrcOfByte);
    }
    if (write && faults.flipWriteEcho) {
        done = std::min<unsigned>(done, faults.flipWriteEcho->byte);
    }
    sim::biss::Personality& personality = personalityOf(*slave);
    for (unsigned i = 0; i < done; ++i) {
        const auto slaveAddress = static_cast<std::uint8_t>((address + i) & 0x7F);
        const auto buffer = static_cast<std::uint8_t>(reg::kRdataFirst + i);
        if (write) {
            personality.writeRegister(*slave, slaveAddress, ram_[buffer]);
        } else {
            ram_[buffer] = personality.readRegister(*slave, slaveAddress);
        }
    }
    regBytes_ = static_cast<std::uint8_t>(done & 0x1F);
    nRegErr_ = done == count;
    nWdErr_ = true;
}

// ---- the MA line ----

void Chip::forceLine(std::uint8_t value) {
    // A reduced frame by hand: with MAFS set the MA line follows MAVS. Two clock pulses (low,
    // high, low, high) start it; then the line held low until it goes high again sends CDM 1,
    // the line staying high sends CDM 0. How long the line is held is not checked here.
    if ((value & 0x10) == 0) {
        maLevel_ = true;  // released: the line idles high
        maPulses_ = 0;
        maHold_.reset();
        return;
    }
    const bool level = (value & 0x20) != 0;
    const bool previous = maLevel_;
    maLevel_ = level;
    auto reducedFrame = [this](bool cdm) {
        bus_.frame(cdm, cdm);
        lastCdm_ = cdm;
        ++frames_;
        ++reducedFrames_;
        lineStuck_ = false;  // the clock edges free a slave that held its line low
        maPulses_ = 0;
        maHold_.reset();
    };
    if (maHold_) {
        if (level) {
            reducedFrame(true);
        }
        return;
    }
    if (maPulses_ >= 2) {
        if (level) {
            reducedFrame(false);
        } else {
            maHold_ = false;
        }
        return;
    }
    if (!previous && level) {
        ++maPulses_;
    }
}

// ---- timing ----

double Chip::masterClock() const {
    const unsigned code = ram_[reg::kClocks] & 0x1Fu;
    if (code <= 15) {
        return 10e6 / (code + 1);
    }
    if (code == 16) {  // no published clock; the chip runs the next range's formula
        return 1e6;
    }
    return 1e6 / (code - 15);
}

double Chip::frameRate() const {
    const unsigned code = ram_[reg::kFrameRate];
    return code <= 127 ? 1e6 / (code + 1) : 32000.0 / (code - 127);
}

double Chip::frameDuration() const {
    // Acknowledge and start bit, then per slave its CDS, data and CRC bits, then the timeout.
    std::uint64_t bits = 2;
    for (const sim::biss::SlaveAnswer& answer : frame_.slaves) {
        bits += 1 + answer.scd.dataLength + answer.scd.crcLength;
    }
    return static_cast<double>(bits) / masterClock() + kFrameTimeout;
}

bool Chip::anySlavePresent() const {
    for (std::uint8_t id = 0; id < 8; ++id) {
        const sim::biss::Slave* slave = bus_.slave(id);
        if (slave != nullptr && !slave->absent()) {
            return true;
        }
    }
    return false;
}

}  // namespace sim::qz3
