// The QZ4 master: logical data channels on the eight hardware channels, the CRC decision, and
// single-cycle data, one frame at a time or in bursts of automatic frames.
#include <cmath>
#include <limits>

#include "adapter/biss/master/qz4/qz4.h"
#include "common/platform/platform.h"
#include "common/utilities.h"
#include "interface/biss/crc.h"

namespace biss::master {

namespace {

using Q = Qz4ParameterMap;

constexpr std::uint8_t kValid14Register = 0xF1;
constexpr std::uint8_t kValid58Register = 0xF2;
// Holds INSTR. It is read in the same package as the data, so that one answer tells both the data
// and whether the frame had ended.
constexpr std::uint8_t kInstructionRegister = 0xF4;
constexpr std::uint8_t kSlaveLinesRegister = 0xF8;
// Compared with the whole post-XOR value, so a 6-bit CRC must also carry 0xFFFF, not 0x3F, to
// count as inverted.
constexpr std::uint16_t kInvertedCrc = 0xFFFF;
constexpr unsigned kBitsPerHardwareChannel = 64;
constexpr const char* kInstrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";

unsigned ceilDiv(unsigned a, unsigned b) {
    return (a + b - 1) / b;
}

/// `bytes` registers from `first` up, each appended least significant bit first, cut to `bits`.
/// Registers outside the chip's data area read as 0.
BitVector<> registerBits(const Qz4::Registers& results, unsigned first, unsigned bits) {
    BitVector<> raw;
    for (unsigned k = 0; k < ceilDiv(bits, 8); ++k) {
        const unsigned address = first + k;
        // The eight channels fill 0x00 to 0x3F with eight registers each. The evaluation does not
        // check the channel total, so a list that outgrew the hardware can ask for higher
        // addresses.
        raw.push_back<std::uint8_t>(
            address <= 0x3F ? results.getRegisterValue(static_cast<std::uint8_t>(address)) : std::uint8_t{0});
    }
    raw.resize(bits);
    return raw;
}

}  // namespace

// ---- the channel list ----

DataChannel& Qz4::addDataChannel() {
    // The reference points into a vector, so a later add or remove can invalidate it. The chip
    // learns of the channel only through initPhysicalDataChannel.
    return dataChannels_.emplace_back();
}

DataChannel& Qz4::addDataChannel(const DataChannel& channel) {
    return dataChannels_.emplace_back(channel);
}

DataChannel& Qz4::getDataChannel(unsigned int index) {
    return dataChannels_.at(index);
}

// An index past the end is ignored here, whereas getDataChannel throws std::out_of_range for it.
void Qz4::removeDataChannel(unsigned int index) {
    if (index < dataChannels_.size()) {
        dataChannels_.erase(dataChannels_.begin() + index);
    }
}

std::vector<DataChannel>& Qz4::getDataChannels() {
    return dataChannels_;
}

// ---- planning ----

bool Qz4::isDataChannelCrcSoftwareChecked(const DataChannel& channel) const {
    // createDataChannelParameters repeats these tests when it fills the registers. Change both
    // together, or the evaluation looks for the CRC where the chip did not put it.
    const std::uint32_t polynomial = channel.getCrcPolynomial();
    if (polynomial == 0) {
        return false;
    }
    if (channel.getDataLength() > kBitsPerHardwareChannel) {
        return true;
    }
    const bool inverted = channel.getCrcPostXor() == kInvertedCrc;
    if (inverted && getHardwareSupportedCrcPolynomials().count(polynomial) != 0) {
        return false;
    }
    // SCRCPOLY stores value bits 7 to 1 only. A polynomial therefore fits up to degree 7, and its
    // lowest term must be 1 because it is not stored.
    if (inverted && channel.getCrcLength() <= 7 && (polynomial & 1u) != 0) {
        return false;
    }
    return true;
}

unsigned Qz4::numberOfPhysicalDataChannels(const DataChannel& channel) const {
    const unsigned length = channel.getDataLength();
    if (length == 0) {
        return 0;
    }
    // A CRC checked in software is received as extra data: 60 data bits and a 6-bit CRC make 66
    // bits and take two hardware channels, while with a hardware check the 60 bits take one.
    const unsigned received =
        isDataChannelCrcSoftwareChecked(channel) ? length + channel.getCrcLength() : length;
    return ceilDiv(received, kBitsPerHardwareChannel);
}

Qz4::DataChannelParameters Qz4::createDataChannelParameters(const std::vector<DataChannel>& channels) const {
    // Zeroed, so hardware channels that no logical channel claims are written as disabled.
    DataChannelParameters parameters{};
    const CrcPolynomials& hardware = getHardwareSupportedCrcPolynomials();
    unsigned h = 0;
    for (const DataChannel& channel : channels) {
        const unsigned needed = numberOfPhysicalDataChannels(channel);
        // Checked before an entry is touched. It also covers the access to parameters[h + 1]
        // below, which happens only when needed is at least 2.
        if (h + needed > HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS) {
            throw biss::exception::UnsupportedCountOfDataChannels();
        }
        const unsigned length = channel.getDataLength();
        if (length == 0) {
            continue;
        }
        DataChannelParameter& entry = parameters[h];
        // One register bit carries two meanings, Gray coding for a sensor and the stop bit for an
        // actuator: GRAYS and LSTOP are both bit 7 of the channel's first register.
        entry.grayOrStopBit = 0;
        entry.crcStart = channel.getCrcStartValue();
        entry.crcSelect = 0;
        entry.actuator = 0;
        if (channel.isActuator()) {
            entry.actuator = 1;
            if (channel.hasScdActuatorStopBit()) {
                entry.grayOrStopBit = 1;
            }
        }
        if (protocol_ == Protocol::SSI && channel.isDataGrayEncoding()) {
            entry.grayOrStopBit = 1;
        }
        if (length > kBitsPerHardwareChannel) {
            throw biss::exception::UnsupportedDataChannelLength();
        }
        // SCDLEN has six bits and holds the length less one, so 64 bits are stored as 63.
        entry.length = static_cast<std::uint8_t>(length - 1);
        entry.crc = 0;
        const std::uint32_t polynomial = channel.getCrcPolynomial();
        if (polynomial != 0) {
            const unsigned crcLength = channel.getCrcLength();
            const bool inverted = channel.getCrcPostXor() == kInvertedCrc;
            const auto listed = hardware.find(polynomial);
            // The table is asked first. With 0x43 listed, the entry gets CRC length 6 and
            // crcSelect 0; with an empty table the next branch stores the polynomial itself and
            // sets crcSelect.
            if (inverted && listed != hardware.end()) {
                entry.crc = listed->second;
            } else if (inverted && crcLength <= 7 && (polynomial & 1u) != 0) {
                entry.crcSelect = 1;
                entry.crc = static_cast<std::uint8_t>(polynomial & 0xFF);
            } else if (length + crcLength <= kBitsPerHardwareChannel) {
                // Checked here: the CRC arrives as the lowest bits of the channel.
                entry.length = static_cast<std::uint8_t>(entry.length + crcLength);
            } else {
                // Checked here: the CRC arrives in the next hardware channel.
                parameters[h + 1].enabled = 1;
                // With 60 data bits and a 6-bit CRC, the first channel keeps length field 59 and
                // this one gets 5.
                parameters[h + 1].length = static_cast<std::uint8_t>(crcLength - 1);
            }
        }
        entry.enabled = 1;
        h += needed;
    }
    return parameters;
}

void Qz4::initPhysicalDataChannel() {
    // Planned in full before the first write, so a refused channel list leaves the chip and
    // channelSettings_ as they were.
    const DataChannelParameters parameters = createDataChannelParameters(dataChannels_);
    Registers registers;
    unsigned actuators = 0;
    for (unsigned i = 0; i < HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS; ++i) {
        const int n = static_cast<int>(i + 1);
        const DataChannelParameter& entry = parameters[i];
        registers.setParameter(Q::GRAYS.at(n).get(), entry.grayOrStopBit);
        registers.setParameter(Q::ENSCD.at(n).get(), entry.enabled);
        registers.setParameter(Q::SCDLEN.at(n).get(), entry.length);
        registers.setParameter(Q::SELCRCS.at(n).get(), entry.crcSelect);
        // SCRCPOLY and SCRCLEN are the same seven register bits, so only the one that crcSelect
        // names may be written; writing both would destroy the first.
        registers.setParameter((entry.crcSelect != 0 ? Q::SCRCPOLY : Q::SCRCLEN).at(n).get(), entry.crc);
        registers.setParameter(Q::SCRCSTART.at(n).get(), entry.crcStart);
        actuators |= static_cast<unsigned>(entry.actuator) << i;
    }
    // ACTnSENS carries value bits 8 to 1 in register bits 7 to 0: shifted by one, the flag of
    // hardware channel n lands on register bit n - 1.
    registers.setParameter(Q::ACTnSENS, actuators << 1);
    controller_->writeQz4Registers(registers);
    // Stored only after the write went through, so the read addresses are derived from settings
    // that were sent. After any change to dataChannels_ this method must run again, because the
    // evaluation walks the list while the addresses come from these settings.
    channelSettings_ = parameters;
}

std::vector<std::uint8_t> Qz4::genSingleCycleRegReadAddresses() const {
    std::vector<std::uint8_t> addresses{kValid14Register};
    // The second valid register is worth reading only if one of hardware channels 5 to 8 is in
    // use.
    for (unsigned j = 4; j < HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS; ++j) {
        if (channelSettings_[j].enabled != 0) {
            addresses.push_back(kValid58Register);
            break;
        }
    }
    for (unsigned j = 0; j < HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS; ++j) {
        const DataChannelParameter& entry = channelSettings_[j];
        if (entry.enabled == 0) {
            continue;
        }
        // The entry's length is the SCDLEN field, the bits the hardware channel receives less one:
        // ceil((length + 1) / 8) registers hold those bits.
        for (unsigned k = 0; k < ceilDiv(entry.length + 1u, 8); ++k) {
            // A 20-bit channel has length field 19, so three registers are read, 8 * j to 8 * j +
            // 2.
            addresses.push_back(static_cast<std::uint8_t>(8 * j + k));
        }
        // A CRC checked by the chip lies at the top of the channel's eight registers: a 16-bit one
        // in 8 * j + 6 and 8 * j + 7, one of at most 8 bits in 8 * j + 7. For a software check
        // entry.crc is 0, since the CRC is already part of the received length.
        if (entry.crc != 0) {
            const unsigned c = entry.crcSelect != 0 ? 1 : ceilDiv(entry.crc, 8);
            for (unsigned k = 8 - c; k < 8; ++k) {
                addresses.push_back(static_cast<std::uint8_t>(8 * j + k));
            }
        }
    }
    return addresses;
}

SingleCycleDataFrame Qz4::evaluateSingleCycleResults(const Registers& results) const {
    std::vector<SingleCycleDataFrame::DataChannel> channels;
    const bool frameError = results.getParameter(Q::nSCDERR) == 0;
    // Counts hardware channels in the same steps as createDataChannelParameters, so each logical
    // channel finds its own registers.
    unsigned h = 0;
    for (const DataChannel& channel : dataChannels_) {
        const unsigned length = channel.getDataLength();
        if (length == 0) {
            continue;
        }
        const bool software = isDataChannelCrcSoftwareChecked(channel);
        const unsigned needed = numberOfPhysicalDataChannels(channel);
        const unsigned crcLength = channel.getCrcLength();
        // True when data and CRC share one hardware channel. With 20 data bits and a 6-bit CRC,
        // raw has 26 bits: the shift by 6 leaves the data, and the lowest 6 bits are the CRC.
        const bool inlineCrc = software && needed == 1;
        const BitVector<> raw = registerBits(results, 8 * h, inlineCrc ? length + crcLength : length);
        const BitVector<> data = inlineCrc ? raw >> crcLength : raw;
        std::uint16_t crc = 0;
        // A channel without a CRC polynomial is reported as correct, with CRC 0.
        bool crcOk = true;
        if (channel.getCrcPolynomial() != 0) {
            if (software) {
                const BitVector<> received = inlineCrc ? raw : registerBits(results, 8 * (h + 1), crcLength);
                crc = static_cast<std::uint16_t>(received.get<std::uint16_t, 16>(0) &
                                                 zemo::bitmask<std::uint64_t, 64>(crcLength));
                crcOk = biss::calculateCRC(channel.getCrcPolynomial(), data, channel.getCrcStartValue(),
                                           channel.getCrcPostXor()) == crc;
            } else {
                const unsigned bytes = ceilDiv(crcLength, 8);
                crc = registerBits(results, 8 * h + 8 - bytes, crcLength).get<std::uint16_t, 16>(0);
                // SVALID has keys 1 to 8 and at() throws for others, so the range test must come
                // first.
                crcOk = h < HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS &&
                        results.getParameter(Q::SVALID.at(static_cast<int>(h + 1)).get()) != 0;
            }
        }
        channels.emplace_back(data, std::vector<bool>{}, crc, crcOk, frameError);
        h += needed;
    }
    return SingleCycleDataFrame(results.getTimestamp(), std::move(channels));
}

// ---- reading frames ----

SingleCycleDataFrame Qz4::readSingleCycleDataFrame() {
    stopInitLeftRunning();
    const std::uint8_t instr = frameStepInstruction();
    const double frame = approximateFrameDuration();
    // Taken before INSTR is written, so the time spent on the write and on building the addresses
    // counts towards the frame.
    const auto start = platform::now();
    writeParameter(Q::INSTR, instr);

    std::vector<std::uint8_t> addresses = genSingleCycleRegReadAddresses();
    addresses.push_back(kInstructionRegister);
    if (!queue_.empty()) {
        addresses.push_back(kSlaveLinesRegister);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(platform::now() - start).count();
    // If the frame takes 100 µs and 30 have passed, 70 are slept. A remainder of 10 µs or less, or
    // a negative one, is not waited for.
    const long long wait = static_cast<long long>(frame * 1e6) - elapsed;
    if (wait > 10) {
        platform::sleepUs(static_cast<std::uint32_t>(wait));
    }

    Registers results = controller_->readQz4Registers(addresses);
    if (results.getParameter(Q::INSTR) != 0) {
        // The master is late: one more look at once.
        results = controller_->readQz4Registers(addresses);
        if (results.getParameter(Q::INSTR) != 0) {
            // Sent before the throw, so that the unfinished instruction is broken off and not left
            // to the next call.
            writeParameter(Q::BREAK, 1);
            throw biss::exception::CommunicationFailed(kInstrTimeout);
        }
    }
    frameStepAfter(results);
    return evaluateSingleCycleResults(results);
}

std::vector<SingleCycleDataFrame> Qz4::readSingleCycleDataFrames(unsigned int count) {
    const double rate = getFrameRate();
    if (rate == 0.0) {
        throw biss::exception::FrameRateFail();
    }
    // count + 1 snapshots are requested below, and this value would wrap to 0.
    if (count == std::numeric_limits<unsigned int>::max()) {
        throw std::invalid_argument("Too many frames for one burst");
    }
    completeAsynchronousControlCommunication();
    stopInitLeftRunning();
    // Checked before the automatic frames start, so that a refused burst leaves them off.
    const double period = std::isinf(rate) ? approximateFrameDuration() : 1.0 / rate;
    if (approximateFrameDurationWithoutTimeout() > period) {
        throw biss::exception::FrameRateFail();
    }
    try {
        writeParameter(Q::AGS, 1);
    } catch (const communication_interface::Exception&) {
        // The failed write may still have reached the chip, so automatic frames are switched off
        // explicitly.
        writeParameter(Q::AGS, 0);
        writeParameter(Q::BREAK, 1);
        throw biss::exception::CommunicationFailed("starting AGS fail");
    }
    // Ten frames at 1 kHz give 11 periods of 1 ms plus 100 ms of reserve, 111 ms.
    const auto timeout = static_cast<std::uint32_t>(std::llround((count + 1.0) * period * 1000.0) + 100);

    std::vector<SingleCycleDataFrame> frames;
    try {
        const std::vector<Registers> snapshots = controller_->readMultiCycleQz4Registers(
            genSingleCycleRegReadAddresses(), count + 1, period, timeout);
        try {
            // Automatic frames stop before the snapshots are evaluated. If this write fails, the
            // connection and the chip are set up anew and it is tried once more; a second failure
            // goes to the outer handler.
            writeParameter(Q::AGS, 0);
        } catch (const communication_interface::Exception&) {
            controller_->reconnect();
            _init();
            writeParameter(Q::AGS, 0);
        }
        frames.reserve(count);
        // The first snapshot may predate the first automatic frame.
        for (std::size_t i = 1; i < snapshots.size(); ++i) {
            const Registers& snapshot = snapshots[i];
            if (snapshot.getParameter(Q::nAGSERR) == 0) {
                throw biss::exception::FrameRateFail();
            }
            if (snapshot.getParameter(Q::nDELAYERR) == 0 || snapshot.getParameter(Q::nSCDERR) == 0) {
                throw biss::exception::CommunicationFailed();
            }
            frames.push_back(evaluateSingleCycleResults(snapshot));
        }
    } catch (...) {
        // Errors found in a snapshot end here too, so one bad frame discards the frames already
        // collected.
        try {
            writeParameter(Q::AGS, 0);
            writeParameter(Q::BREAK, 1);
            writeParameter(Q::INIT, 1);
            // Reached only if all three writes succeeded. Both read methods call
            // stopInitLeftRunning before they start a frame.
            initLeftRunning_ = true;
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    return frames;
}

}  // namespace biss::master
