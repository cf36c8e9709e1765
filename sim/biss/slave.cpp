#include "sim/biss/slave.h"

#include <stdexcept>

namespace sim::biss {

namespace {

// Start bit, then frames 1 to 15 carry the 15 header bits; 16 and 17 the read and write bit
// (register access); 18 the start of the first byte.
constexpr std::uint32_t kHeaderBits = 15;
constexpr std::uint32_t kLeadInFrames = 14;
// Frames 17 to 24 carry the answers to a command's IDA.
constexpr std::uint32_t kFirstIdaAnswerFrame = 17;
constexpr std::uint32_t kLastIdaAnswerFrame = 24;
constexpr std::uint32_t kByteBodyFrames = 12;  // 8 data and 4 CRC bits after the start bit

Personality& plainPersonality() {
    static Personality& plain = *new Personality;  // never destroyed, as the bus
    return plain;
}

}  // namespace

std::uint8_t controlCrc(std::uint32_t bits, std::uint32_t length) {
    return static_cast<std::uint8_t>(crcOfBits(0x13, 0, bits, length) ^ 0xF);
}

std::uint8_t Personality::readRegister(Slave& slave, std::uint8_t address) {
    return slave.registers().read(address);
}

void Personality::writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value) {
    slave.registers().write(address, value);
}

bool Personality::accepts(Slave&, std::uint8_t, bool) {
    return true;
}

void Personality::command(Slave&, std::uint8_t) {}

void Personality::frame(Slave&) {}

Slave::Slave(std::uint8_t id) : id_(id) {
    if (id > 7) {
        throw std::invalid_argument("slave id must be 0 to 7");
    }
}

void Slave::setPersonality(std::unique_ptr<Personality> personality) {
    personality_ = std::move(personality);
}

void Slave::setScdFormat(const ScdFormat& format) {
    validate(format);
    format_ = format;
}

void Slave::setStatus(bool error, bool warning) {
    error_ = error;
    warning_ = warning;
}

void Slave::setFaultWindow(std::optional<SlaveFaults::Window> window) {
    faults_.window = window;
    windowAccesses_ = 0;
    faulted_ = !window;
}

void Slave::setAbsent(bool absent) {
    absent_ = absent;
    toIdle();
    zeroFrames_ = 0;
}

void Slave::toIdle() {
    phase_ = Phase::Idle;
    frame_ = 0;
    header_ = 0;
    stop_ = false;
}

ScdWord Slave::singleCycleData() const {
    return encodeScd(format_, position_, error_, warning_, additional_);
}

bool Slave::beginFrame() {
    (personality_ ? *personality_ : plainPersonality()).frame(*this);
    bool cds = false;
    switch (phase_) {
        case Phase::Idle:
            break;
        case Phase::Header:
            if (frame_ >= 1 && frame_ <= 9) {
                cds = frame_ - 1 == id_;  // IDL: each slave in its own frame
            } else if (frame_ == 17) {
                cds = previousCdm_ != (faulted_ && faults_.invertReadBitEcho);  // echo of the read bit
            } else if (frame_ == 18) {
                cds = previousCdm_ != (faulted_ && faults_.invertWriteBitEcho);  // echo of the write bit
            }
            break;
        case Phase::ByteWait:
            cds = busyLeft_ == 0;  // the start bit
            break;
        case Phase::ByteBody:
            if (write_) {
                cds = previousCdm_;
                if (faulted_ && faults_.flipWriteEcho && faults_.flipWriteEcho->byte == byteIndex_ &&
                    faults_.flipWriteEcho->echo + 1 == bodyFrame_) {
                    cds = !cds;
                }
            } else {
                cds = (shift_ >> (kByteBodyFrames - bodyFrame_)) & 1u;
            }
            break;
        case Phase::Decision:
            cds = stop_;
            break;
        case Phase::CommandAnswer:
            cds = selected_ && frame_ - kFirstIdaAnswerFrame == id_;
            break;
    }
    // In SSI no CDS comes back; the slave still follows the CDM.
    return cds && !format_.ssi;
}

void Slave::endFrame(bool cdm) {
    if (cdm) {
        const bool start = phase_ == Phase::Idle && zeroFrames_ >= kLeadInFrames;
        zeroFrames_ = 0;
        if (start) {
            toIdle();
            vanished_ = false;
            phase_ = Phase::Header;
            frame_ = 1;
            previousCdm_ = cdm;
            return;
        }
    } else if (++zeroFrames_ >= kLeadInFrames && phase_ != Phase::Idle) {
        // A lead-in ends whatever access was running.
        toIdle();
        previousCdm_ = cdm;
        return;
    }

    switch (phase_) {
        case Phase::Idle:
            break;
        case Phase::Header:
            if (frame_ <= kHeaderBits) {
                header_ = static_cast<std::uint16_t>((header_ << 1) | (cdm ? 1u : 0u));
                if (frame_ == kHeaderBits) {
                    decodeHeader();
                }
            } else if (frame_ == 16) {
                if (!(header_ >> 14)) {
                    // Command: carried out once its last bit has been sent.
                    const std::uint8_t command = (header_ >> 4) & 0x3;
                    if (selected_) {
                        ++commandCount_;
                        lastCommand_ = command;
                        (personality_ ? *personality_ : plainPersonality()).command(*this, command);
                    }
                    if (ida_ == 0) {
                        toIdle();
                    } else {
                        phase_ = Phase::CommandAnswer;
                    }
                }
                // Register access: the read bit; its echo follows in frame 17.
            } else if (frame_ == 17) {
                // The write bit. Read bit 1 and write bit 0 read, 0 and 1 write.
                if (previousCdm_ == cdm) {
                    // Neither or both: no valid access. Answer the echo, then drop out.
                    write_ = false;
                    selected_ = false;
                } else {
                    write_ = cdm;
                    selected_ = true;
                    if (!write_) {
                        ++readCount_;
                        lastReadAddress_ = address_;
                    }
                    if (!log_.empty()) {
                        log_.back().kind = write_ ? LoggedAccess::Kind::write : LoggedAccess::Kind::read;
                    }
                }
            } else if (frame_ == 18) {
                // Start of the first byte.
                if (!selected_ || !cdm) {
                    toIdle();
                } else {
                    byteIndex_ = 0;
                    startByte();
                }
            }
            break;
        case Phase::ByteWait:
            if (busyLeft_ > 0) {
                if (busyLeft_ != SlaveFaults::kNever) {
                    --busyLeft_;
                }
            } else {
                // The frame of the start bit: a write's first data bit comes with it.
                bodyFrame_ = 0;
                phase_ = Phase::ByteBody;
                if (write_) {
                    shift_ = cdm ? 1 : 0;
                } else {
                    const std::uint8_t value =
                        (personality_ ? *personality_ : plainPersonality()).readRegister(*this, address_);
                    std::uint8_t crc = controlCrc(value, 8);
                    if (faulted_ && (faults_.flipReadCrcOfByte == byteIndex_ ||
                                     faults_.flipReadCrcAtAddress == address_)) {
                        crc ^= 1;
                    }
                    shift_ = static_cast<std::uint16_t>(value << 4 | crc);
                }
            }
            break;
        case Phase::ByteBody:
            if (write_ && bodyFrame_ < kByteBodyFrames) {
                shift_ = static_cast<std::uint16_t>((shift_ << 1) | (cdm ? 1u : 0u));
                if (bodyFrame_ == kByteBodyFrames - 1) {
                    // Data and CRC complete; the next frame only carries the echo of the last CRC bit.
                    const std::uint8_t value = static_cast<std::uint8_t>(shift_ >> 4);
                    const bool ok = controlCrc(value, 8) == (shift_ & 0xF);
                    if (ok) {
                        (personality_ ? *personality_ : plainPersonality())
                            .writeRegister(*this, address_, value);
                    }
                    finishByte(ok);
                }
            } else if (!write_ && bodyFrame_ == kByteBodyFrames) {
                finishByte(true);
            }
            break;
        case Phase::Decision:
            if (stop_ || !cdm) {
                toIdle();
            } else {
                ++byteIndex_;
                address_ = static_cast<std::uint8_t>((address_ + 1) & 0x7F);
                startByte();
            }
            break;
        case Phase::CommandAnswer:
            if (frame_ == kLastIdaAnswerFrame) {
                toIdle();
            }
            break;
    }
    if (phase_ == Phase::Header || phase_ == Phase::CommandAnswer) {
        ++frame_;
    } else if (phase_ == Phase::ByteBody) {
        if (++bodyFrame_ > kByteBodyFrames) {
            phase_ = Phase::Decision;
        }
    }
    previousCdm_ = cdm;
}

void Slave::decodeHeader() {
    // Bit 14 CTS, then 10 address or command bits, then the CRC in bits 3 to 0.
    const std::uint32_t covered = header_ >> 4;
    if (controlCrc(covered, 11) != (header_ & 0xF)) {
        toIdle();  // a corrupted header is not for anyone
        return;
    }
    if (header_ >> 14) {
        const std::uint8_t slaveId = (header_ >> 11) & 0x7;
        address_ = (header_ >> 4) & 0x7F;
        selected_ = false;
        if (slaveId != id_) {
            toIdle();
            return;
        }
        selectedBy(address_);
        const bool gone = lasted_ && faults_.lasting->gone;
        if (gone || (faulted_ && (faults_.corruptHeader || faults_.vanish))) {
            vanished_ = gone || faults_.vanish;
            toIdle();
        }
    } else {
        // IDA bit 0 is sent first.
        ida_ = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((header_ >> (13 - bit)) & 1u) {
                ida_ |= static_cast<std::uint8_t>(1u << bit);
            }
        }
        selected_ = ida_ == 0 || ((ida_ >> id_) & 1u);
    }
}

void Slave::selectedBy(std::uint8_t address) {
    constexpr std::size_t kLogged = std::size_t{1} << 20;
    if (log_.size() < kLogged) {
        // Dropped until its read and write bits make it a read or a write.
        log_.push_back({LoggedAccess::Kind::dropped, address});
    }
    const std::uint32_t index = windowAccesses_;
    if (windowAccesses_ != SlaveFaults::kNever) {
        ++windowAccesses_;
    }
    if (const auto& w = faults_.window) {
        faulted_ = index >= w->first && (w->count == SlaveFaults::kNever || index - w->first < w->count);
    } else {
        faulted_ = true;
    }
    lasted_ = faults_.lasting && index >= faults_.lasting->from;
}

void Slave::startByte() {
    phase_ = Phase::ByteWait;
    const bool accepted =
        (personality_ ? *personality_ : plainPersonality()).accepts(*this, address_, write_);
    busyLeft_ = !accepted || lasted_ ? SlaveFaults::kNever : faulted_ ? faults_.busyFrames : 0;
}

void Slave::finishByte(bool ok) {
    // A written byte with a bad CRC is not taken; the slave then stops the access.
    stop_ = !ok || (faulted_ && faults_.stopAfterBytes && byteIndex_ + 1 >= *faults_.stopAfterBytes);
}

}  // namespace sim::biss
