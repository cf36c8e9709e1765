/*
 * Runs a BiSS, BiSS-B or SSI master chip through register images sent over a RegisterCommunication
 * channel. Settings are rounded to chip codes, written, and cached as members that later timing
 * and register accesses rely on. Sensor frames are requested, polled and decoded against the slot
 * plan last written by initPhysicalDataChannel, so changes to the channel list need that call
 * before the next frame. BiSS-C slave access is carried one control bit per frame, either in
 * bursts driven by the emulation or by queued flows that advance with each sensor frame; BiSS-B
 * access uses the chip's own register engine.
 */
#include "adapter/biss/master/qz3/qz3.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "common/bitvector/bit_vector.h"
#include "common/platform/platform.h"
#include "common/utilities.h"
#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "interface/biss/controlCommunication/slave_register_communication_flows.h"
#include "interface/biss/crc.h"

namespace biss::master {
namespace {

using Map = Qz3ParameterMap;
using Mapper = chip::ParameterValueMapper<unsigned char>;

// Its bits nREGERR and nWDERR tell how a BiSS-B register access ended; it is also read with each
// sensor frame.
constexpr unsigned char kStatusRegister = 0xF0;
// Holds the CDS of the last frame: the burst code takes bit 6 of this register directly, the other
// paths go through the REG field.
constexpr unsigned char kRegStatusRegister = 0xF3;
constexpr unsigned char kInstructionRegister = 0xF4;
// Register 0xF4 as written for a frame with CDM 1 (GETSENS1) and with CDM 0 (GETSENS0).
constexpr unsigned char kCdmOneInstruction = 0x02;
constexpr unsigned char kCdmZeroInstruction = 0x04;
// Bit 4 takes over the MA line and bit 5 gives the forced level, as setForceMaRegister composes
// them; clearing both hands the line back to the chip.
constexpr unsigned char kLineRegister = 0xF5;
// Start of the BiSS-B data buffer: byte i of an access lies in register 0x80 + i, for writes as
// well as reads.
constexpr unsigned char kRdataFirst = 0x80;
constexpr unsigned kWaitMs = 1000;
constexpr unsigned kStartupWaitMs = 50;
// Taken off every computed pause, in seconds. The callers clamp the difference at 0 so that a
// short setting cannot turn into a negative pause.
constexpr double kFrameDurationReserve = 0.000003;
// A frame's time beyond its bits: the slaves' timeout and the chip's own turn-around.
constexpr double kFrameEndAllowance = 0.00004;
// Frames found longer than their pause double the frame time, up to this many times the
// estimate of the configured channels.
constexpr double kLongestFrameFactor = 16.0;

const char* const kInstrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";
const char* const kCdsDependentNotSupported = "Control communication: CDS dependent CDM mode not supported";

std::int64_t roundedCode(double code) {
    return chip::codeFromDouble(code);
}

// floor(a / x + 0.5) + offset, computed in double so that no value overflows.
std::int64_t reciprocalCode(double numerator, double x, double offset) {
    // Inverse of the numerator / (code - offset) formulas. For a 2 MHz master clock: 10000000 /
    // 2000000 = 5, floor(5.5) = 5, and offset -1 gives code 4, which converts back as 10000000 /
    // (4 + 1).
    return roundedCode(std::floor(numerator / x + 0.5) + offset);
}

// Handles the two rates the reciprocal cannot. An infinite rate would leave just the offset, -1 or
// 127, so it is mapped to code 0; a rate of 0 would divide by zero, so the largest integer stands
// in for an endless period.
std::int64_t frameRateCodeOf(double numerator, double x, double offset) {
    if (std::isinf(x)) {
        return 0;
    }
    if (x == 0.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return reciprocalCode(numerator, x, offset);
}

// Gives null when the channel is some other implementation. The callers then either fall back to
// separate writes and reads or throw, because forced line levels and timed bursts need this
// channel's single-stream operations.
FtdiMpsseQz3RegisterCommunication* ftdiChannel(Qz3::Channel& channel) {
    return dynamic_cast<FtdiMpsseQz3RegisterCommunication*>(&channel);
}

// Whole milliseconds, rounded down, so a test for more than 999 first holds once 1000 ms have
// passed.
double elapsedMs(platform::Clock::time_point start) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::now() - start).count());
}

/// Value of the `count` bits of `bytes` from bit 0, each byte least significant bit first.
std::uint16_t lowBits(const Qz3::RegisterImage& image, unsigned firstRegister, unsigned count) {
    // Bit i comes from register firstRegister + i / 8, bit i % 8. With count 10 and first register
    // 8, register 8 gives bits 0 to 7 and the two low bits of register 9 become bits 8 and 9. The
    // result is cut to 16 bits.
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char byte = image.getRegisterValue(static_cast<unsigned char>(firstRegister + i / 8));
        if (((byte >> (i % 8)) & 1u) != 0) {
            value |= 1u << i;
        }
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// ---- conversion maps and constants ----

const chip::ParameterValueToValueMap<unsigned char> Qz3::masterClockValue{
    Mapper(
        0, 15, [](unsigned char v) { return 10000000.0 / (v + 1); },
        [](double x) { return static_cast<long long>(reciprocalCode(10000000.0, x, -1)); }),
    Mapper(
        17, 17, [](unsigned char) { return 500000.0; }, [](double) { return 17LL; }),
    Mapper(
        18, 31, [](unsigned char v) { return 1000000.0 / (v - 15); },
        [](double x) { return static_cast<long long>(reciprocalCode(1000000.0, x, 15)); }),
};

// Codes 0 to 127 cover 1 MHz down to 7812.5 Hz, codes 128 to 255 cover 32 kHz down to 250 Hz. The
// default 1000 Hz is out of reach of the first range (it would need code 999) and becomes 32000 /
// 1000 + 127 = 159 in the second.
const chip::ParameterValueToValueMap<unsigned char> Qz3::frameRateValue{
    Mapper(
        0, 127, [](unsigned char v) { return 1000000.0 / (v + 1); },
        [](double x) { return static_cast<long long>(frameRateCodeOf(1000000.0, x, -1)); }),
    Mapper(
        128, 255, [](unsigned char v) { return 32000.0 / (v - 127); },
        [](double x) { return static_cast<long long>(frameRateCodeOf(32000.0, x, 127)); }),
};

// The divisor is a power of two, 2 for code 0 up to 256 for code 7. Going back, a divisor of 8 has
// log2 3 and so gives code 2, since 2 to the power 2 + 1 is 8.
const chip::ParameterValueToValueMap<unsigned char> Qz3::bissBRegisterCommunicationClockDivisor{
    Mapper(
        0, 7, [](unsigned char v) { return std::ldexp(1.0, v + 1); },
        [](double x) {
            // A divisor of 0 or less rounds to the smallest code.
            return x > 0.0 ? static_cast<long long>(roundedCode(std::floor(std::log2(x) + 0.5) - 1)) : 0LL;
        }),
};

const std::set<biss::PhysicalInterface> Qz3::SUPPORTED_PHYSICAL_INTERFACES{biss::PhysicalInterface::TTL,
                                                                           biss::PhysicalInterface::RS422};

// The choice between chip and software checking does not consult this map;
// isDataChannelCrcSoftwareChecked decides it from the channel's lengths, polynomial, start value
// and post-XOR.
const std::map<std::uint32_t, std::uint8_t> Qz3::HARDWARE_SUPPORTED_CRC_POLYNOMIALS{};

// ---- construction ----

Qz3::Qz3(Channel& channel) : registerCommunication(channel) {
    // The defaults go to the chip first, then _init sends the init instruction and writes the slot
    // plan. The caches are filled by these setters, so getMasterClock and the frame time computed
    // from it depend on this call.
    configureDefaultParameters();
    _init();
    flowFrameCount = 0;
}

Qz3::~Qz3() = default;

// The protocol has to be set before the register protocol: setRegisterProtocol reads the stored
// protocol to choose the SSI bit, and it refuses BISS_C while BISS_B is stored.
void Qz3::configureDefaultParameters() {
    setMasterClock(2000000);
    setFrameRate(1000);
    setProtocol(biss::Protocol::BISS_C);
    setRegisterProtocol(biss::RegisterProtocol::BISS_C);
}

void Qz3::_init() {
    registerCommunication.init();
    initPhysicalDataChannel();
}

// ---- field access ----

void Qz3::writeParameter(const Field& field, unsigned long long value) {
    // The image starts fresh and nothing is read back first, so this is no read-modify-write of
    // the chip. Fields that depend on each other have to go out in one image, as writeClocks and
    // writeProtocolBits do.
    RegisterImage image;
    image.setParameter(field, value);
    registerCommunication.writeRegisters(image);
}

unsigned long long Qz3::readParameter(const Field& field) {
    const RegisterImage image = registerCommunication.readRegisters(field.getRegisterAddresses());
    return image.getParameter(field);
}

// Reads before it looks at the clock, so even a timeout of 0 gives one try. With sleepMs 0 it
// polls without a break. Errors of the channel pass through unchanged, while running out of time
// throws WaitForParameterTimeout, which most callers turn into a BiSS exception after a BREAK.
void Qz3::waitForParameter(const Field& field, unsigned long long value, unsigned timeoutMs,
                           unsigned sleepMs) {
    const auto start = platform::now();
    for (;;) {
        if (readParameter(field) == value) {
            return;
        }
        if (elapsedMs(start) >= timeoutMs) {
            throw WaitForParameterTimeout();
        }
        if (sleepMs != 0) {
            zemo::system::sleepMs(sleepMs);
        }
    }
}

// ---- data channels ----

biss::DataChannel& Qz3::addDataChannel() {
    // Changes the list alone; the chip learns of the channel when initPhysicalDataChannel next
    // runs. The list is a vector, so adding a channel can move the others and leave references
    // returned earlier dangling.
    return dataChannels.emplace_back();
}

biss::DataChannel& Qz3::addDataChannel(const biss::DataChannel& channel) {
    return dataChannels.emplace_back(channel);
}

biss::DataChannel& Qz3::getDataChannel(unsigned int index) {
    return dataChannels.at(index);
}

void Qz3::removeDataChannel(unsigned int index) {
    // Erasing at a position past the end is undefined behaviour, so the index is checked first.
    if (index >= dataChannels.size()) {
        throw std::out_of_range("removeDataChannel: no data channel " + std::to_string(index));
    }
    dataChannels.erase(dataChannels.begin() + index);
}

// Gives write access to the driver's own list. Until initPhysicalDataChannel has run again, the
// registers to read still follow the old plan while the decoding already follows the edited list,
// so call it before reading frames.
std::vector<biss::DataChannel>& Qz3::getDataChannels() {
    return dataChannels;
}

// Tells whether the chip has to leave the CRC to this driver. The chip checks it just when the
// data fits 64 bits, the protocol is not SSI, the CRC has at most 7 bits, the polynomial is odd,
// the start value is 0, and the post-XOR is either 0 or inverts every CRC bit. A channel without
// data or polynomial has nothing to check and returns false.
bool Qz3::isDataChannelCrcSoftwareChecked(const biss::DataChannel& channel) const {
    if (channel.getDataLength() == 0 || channel.getCrcPolynomial() == 0) {
        return false;
    }
    const unsigned c = channel.getCrcLength();
    if (channel.getDataLength() > 64 || protocol == biss::Protocol::SSI || c > 7 ||
        (channel.getCrcPolynomial() & 1u) == 0 || channel.getCrcStartValue() != 0) {
        return true;
    }
    if (channel.getCrcPostXor() == 0) {
        return false;
    }
    // The chip can invert the whole CRC but not single bits. For a 6-bit CRC the mask is 0x3F, so
    // a post-XOR of 0x3F stays with the chip and 0x01 goes to software.
    const std::uint32_t mask = (1u << c) - 1u;
    return (channel.getCrcPostXor() & mask) != mask;
}

// Number of 64-bit slots the channel takes, rounded up. A CRC checked in software is received as
// plain data and so needs room too: 58 data and 6 CRC bits fill one slot, while 60 and 6 make 66
// bits and (66 + 63) / 64 = 2 slots. A chip-checked CRC takes no extra room.
unsigned Qz3::numberOfPhysicalDataChannels(const biss::DataChannel& channel) const {
    const std::uint64_t length = channel.getDataLength();
    if (length == 0) {
        return 0;
    }
    const std::uint64_t bits =
        isDataChannelCrcSoftwareChecked(channel) ? length + channel.getCrcLength() : length;
    return static_cast<unsigned>((bits + 63) / 64);
}

// Lays the channels out on the chip's three slots in list order without touching the chip.
// Channels of length 0 are skipped. evaluateSingleCycleResults walks the list with the same slot
// count per channel, so a change to the layout here has to be made there as well.
Qz3::DataChannelParameters Qz3::createDataChannelParameters(
    const std::vector<biss::DataChannel>& channels) const {
    // Value-initialised, so a slot that no channel claims keeps enSens 0 and is written as
    // disabled.
    DataChannelParameters plan{};
    unsigned k = 0;
    for (const biss::DataChannel& channel : channels) {
        const unsigned n = numberOfPhysicalDataChannels(channel);
        // The count is checked before the length. A channel of 65 to 128 bits in all can still
        // pass here and is then refused for its length; a much longer one already fails as too
        // many slots.
        if (k + n > 3) {
            throw biss::exception::UnsupportedCountOfDataChannels();
        }
        const std::uint32_t length = channel.getDataLength();
        if (length == 0) {
            continue;
        }
        DataChannelParameter& record = plan[k];
        record.gray = 0;
        record.actnSens = channel.isActuator() ? 1 : 0;
        if (length > 64) {
            throw biss::exception::UnsupportedDataChannelLength();
        }
        // The chip's length field holds the number of bits less one, so 64 bits are stored as 63.
        record.sdLen = static_cast<unsigned char>(length - 1);
        record.sensCrcPoly = 0;
        record.invCrcs = 0;
        const unsigned c = channel.getCrcLength();
        if (isDataChannelCrcSoftwareChecked(channel)) {
            if (length + c <= 64) {
                // The CRC follows the data in the same slot and is read as more data bits. With 26
                // data and 16 CRC bits the field becomes 25 + 16 = 41, meaning 42 bits; the
                // decoder later splits them.
                record.sdLen = static_cast<unsigned char>(record.sdLen + c);
            } else {
                assert(n == 2 && "numberOfRequiredPhysicalDataChannels == 2");
                // Data and CRC together exceed 64 bits, so the CRC gets the next slot to itself.
                // For 60 data and 6 CRC bits the fields are 59 here and 5 there. The decoder reads
                // the CRC from slot h + 1 in this case.
                DataChannelParameter& crcRecord = plan[k + 1];
                crcRecord.enSens = 1;
                crcRecord.invCrcs = 0;
                crcRecord.sensCrcPoly = 0;
                crcRecord.sdLen = static_cast<unsigned char>(c - 1);
            }
        } else if (channel.getCrcPolynomial() != 0) {
            record.sensCrcPoly = static_cast<unsigned char>(channel.getCrcPolynomial());
            // Any post-XOR other than 0 that gets here inverts all CRC bits, as the software check
            // sorted out the rest, so one flag is enough.
            record.invCrcs = channel.getCrcPostXor() != 0 ? 1 : 0;
        }
        record.enSens = 1;
        k += n;
    }
    return plan;
}

// Writes all three slots, used or not, so that slots left over from a longer channel list are
// switched off.
void Qz3::initPhysicalDataChannel() {
    const DataChannelParameters plan = createDataChannelParameters(dataChannels);
    RegisterImage image;
    for (int n = 1; n <= 3; ++n) {
        const DataChannelParameter& record = plan[static_cast<std::size_t>(n - 1)];
        image.setParameter(Map::_act_n_sens.at(n), record.actnSens);
        image.setParameter(Map::_ensens.at(n), record.enSens);
        image.setParameter(Map::_sdlen.at(n), record.sdLen);
        image.setParameter(Map::_invcrcs.at(n), record.invCrcs);
        image.setParameter(Map::_senscrcpoly.at(n), record.sensCrcPoly);
        image.setParameter(Map::_gray.at(n), record.gray);
        // Clears registers 0xC3, 0xC7 and 0xCB for n = 1, 2 and 3.
        image.setRegisterValue(static_cast<unsigned char>(0xC3 + 4 * (n - 1)), 0);
    }
    registerCommunication.writeRegisters(image);
    // Stored after the write, so that a failed write leaves the earlier plan in place for the read
    // addresses.
    dataChannelParameters = plan;
}

// Estimates one frame from the configured channels: 5 bits, one more per channel, and the data and
// CRC bits. A single channel of 26 + 6 bits at 2 MHz has 5 + 1 + 32 = 38 bits, which take 19 us,
// and the 40 us allowance brings it to 59 us.
double Qz3::approximateFrameDuration() const {
    double bits = 5.0 + static_cast<double>(dataChannels.size());
    for (const biss::DataChannel& channel : dataChannels) {
        bits += channel.getDataLength() + channel.getCrcLength();
    }
    return bits / getMasterClock() + kFrameEndAllowance;
}

// The longer of the estimate and the time learnt from the line. The learnt part is kept in clocks,
// not seconds, so that it still fits after the master clock has been changed.
double Qz3::frameDuration() const {
    return std::max(approximateFrameDuration(), lineFrameClocks / getMasterClock() + kFrameEndAllowance);
}

// Doubles the frame time up to 16 times the estimate and tells whether it grew. From an estimate
// of 59 us the steps are 118, 236, 472 and 944 us; the next call is held at 944 us and returns
// false, which ends the search in learnLineFrameTime. The fixed allowance is taken off before
// converting to clocks because frameDuration adds it again.
bool Qz3::allowLongerFrames() {
    const double before = frameDuration();
    const double longer = std::min(2.0 * before, kLongestFrameFactor * approximateFrameDuration());
    lineFrameClocks = std::max(lineFrameClocks, (longer - kFrameEndAllowance) * getMasterClock());
    return frameDuration() > before;
}

// ---- settings ----

void Qz3::writeClocks(unsigned char clockCode, unsigned char divisorCode) {
    // Both codes go out in the same image, so each setter has to pass the cached code of the other
    // setting, or it would overwrite it.
    RegisterImage image;
    image.setParameter(Map::FREQR, divisorCode);
    image.setParameter(Map::FREQS, clockCode);
    registerCommunication.writeRegisters(image);
}

// Accepts a frequency only if a code meets it within 1 Hz; 3 MHz is refused because the
// neighbouring codes give about 3.33 MHz and 2.5 MHz. The comparison is negated so that a NaN
// difference also counts as unsupported. The cache changes after the write has succeeded.
void Qz3::setMasterClock(double hertz) {
    const unsigned char code = masterClockValue.roundParameterByValue(hertz);
    if (!(std::fabs(hertz - masterClockValue.calcByParameter(code)) < 1.0)) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    writeClocks(code, bissBRegisterCommunicationClockDivisorCode);
    masterClockCode = code;
}

double Qz3::getMasterClock() const {
    return masterClockValue.calcByParameter(masterClockCode);
}

double Qz3::roundMasterClock(double hertz) const {
    return masterClockValue.calcByParameter(masterClockValue.roundParameterByValue(hertz));
}

Qz3::ValueIterator Qz3::nearestPossibleMasterClockValueIterator(double hertz) const {
    return masterClockValue.begin(masterClockValue.roundParameterByValue(hertz));
}

void Qz3::setFrameRate(double hertz) {
    const unsigned char code = frameRateValue.roundParameterByValue(hertz);
    // An infinite rate is never within 1 Hz of a code's value, so it skips the tolerance test and
    // the code it rounds to is sent. A rate of 0 is refused, as the slowest code gives 250 Hz.
    if (!std::isinf(hertz) && !(std::fabs(hertz - frameRateValue.calcByParameter(code)) < 1.0)) {
        throw std::invalid_argument("setFrameRate frequency not supported");
    }
    writeParameter(Map::FREQAGS, code);
    frameRateCode = code;
}

double Qz3::getFrameRate() const {
    return frameRateValue.calcByParameter(frameRateCode);
}

double Qz3::roundFrameRate(double hertz) const {
    return frameRateValue.calcByParameter(frameRateValue.roundParameterByValue(hertz));
}

Qz3::ValueIterator Qz3::nearestPossibleFrameRateValueIterator() const {
    return frameRateValue.begin(frameRateValue.roundParameterByValue(0));
}

Qz3::ValueIterator Qz3::nearestPossibleFrameRateValueIterator(double hertz) const {
    return frameRateValue.begin(frameRateValue.roundParameterByValue(hertz));
}

// The difference to the nearest divisor must stay below 1. A value of 2.5 rounds to code 0 and is
// taken as 2, whereas 3 rounds to code 1, divisor 4, and is refused because the difference is
// exactly 1.
void Qz3::setBissBRegisterCommunicationClockDivisor(double divisor) {
    const unsigned char code = bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor);
    if (!(std::fabs(divisor - bissBRegisterCommunicationClockDivisor.calcByParameter(code)) < 1.0)) {
        throw std::invalid_argument(
            "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    }
    writeClocks(masterClockCode, code);
    bissBRegisterCommunicationClockDivisorCode = code;
}

double Qz3::getBissBRegisterCommunicationClockDivisor() const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(bissBRegisterCommunicationClockDivisorCode);
}

double Qz3::roundBissBRegisterCommunicationClockDivisor(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

Qz3::ValueIterator Qz3::nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.begin(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

void Qz3::writeProtocolBits(bool bissMod, bool selSsi) {
    RegisterImage image;
    image.setParameter(Map::BISSMOD1, bissMod ? 1 : 0);
    image.setParameter(Map::SELSSI1, selSsi ? 1 : 0);
    registerCommunication.writeRegisters(image);
}

// Writes BISSMOD1 together with SELSSI1 but leaves the stored register protocol alone. Since
// setRegisterProtocol writes the same two bits, call it after this one when the register protocol
// matters.
void Qz3::setProtocol(biss::Protocol p) {
    switch (p) {
        case biss::Protocol::BISS_C:
            writeProtocolBits(true, false);
            break;
        case biss::Protocol::BISS_B:
            writeProtocolBits(false, false);
            break;
        case biss::Protocol::SSI:
            writeProtocolBits(true, true);
            break;
        default:  // other values are only stored
            break;
    }
    protocol = p;
}

biss::Protocol Qz3::getProtocol() const {
    return protocol;
}

bool Qz3::isProtocol(biss::Protocol p) const {
    return protocol == p;
}

// Rewrites both protocol bits and takes the SSI bit from the stored protocol, so SSI sensor data
// can be combined with either register protocol. Unsupported combinations throw before anything is
// written or stored.
void Qz3::setRegisterProtocol(biss::RegisterProtocol r) {
    const bool ssi = protocol == biss::Protocol::SSI;
    if (r == biss::RegisterProtocol::BISS_C) {
        if (protocol == biss::Protocol::BISS_B) {
            throw biss::exception::ProtocolNotSupported();
        }
        writeProtocolBits(true, ssi);
    } else if (r == biss::RegisterProtocol::BISS_B) {
        writeProtocolBits(false, ssi);
    } else {
        throw biss::exception::ProtocolNotSupported();
    }
    registerProtocol = r;
}

biss::RegisterProtocol Qz3::getRegisterProtocol() const {
    return registerProtocol;
}

bool Qz3::isRegisterProtocol(biss::RegisterProtocol r) const {
    return registerProtocol == r;
}

void Qz3::configurePhysicalInterface(biss::PhysicalInterface p) {
    if (SUPPORTED_PHYSICAL_INTERFACES.count(p) == 0) {
        throw std::invalid_argument("configure physical interface to a not supported type (" +
                                    biss::to_string(p) + ")");
    }
    physicalInterface = p;
}

biss::PhysicalInterface Qz3::getPhysicalInterface() const {
    return physicalInterface;
}

std::set<biss::PhysicalInterface> Qz3::getPhysicalInterfaceOptions() const {
    return SUPPORTED_PHYSICAL_INTERFACES;
}

void Qz3::enableHoldCdm() {
    holdCdm = true;
}

void Qz3::disableHoldCdm() {
    holdCdm = false;
}

bool Qz3::isHoldCdmActive() const {
    return holdCdm;
}

bool Qz3::isSsiWriteTimeoutSupported() {
    return true;
}

// Pause in seconds that sendCdmWithSsi holds the line at the CDM level; it is read at the next
// call, so no register is written here.
void Qz3::configSsiWriteTimeout(double seconds) {
    ssiWriteTimeout = seconds;
}

const std::map<std::uint32_t, std::uint8_t>& Qz3::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

// ---- the MA line ----

void Qz3::setReleaseMaRegister(RegisterImage& image) {
    // 0xCF clears bits 4 and 5, force and level, and keeps the other six bits of the image.
    image[kLineRegister] = static_cast<unsigned char>(image[kLineRegister] & 0xCF);
}

void Qz3::setForceMaRegister(RegisterImage& image, bool level) {
    image[kLineRegister] =
        static_cast<unsigned char>((image[kLineRegister] & 0xCF) | 0x10 | (level ? 0x20 : 0x00));
}

void Qz3::releaseMaPin() {
    // The image never changes, so it is built once, on first use. What is sent is the whole line
    // register, not just the two bits.
    static const std::vector<RegisterImage> release = [] {
        RegisterImage image;
        setReleaseMaRegister(image);
        return std::vector<RegisterImage>{image};
    }();
    registerCommunication.writeRegistersSequence(release);
}

// Clocks one control bit by hand on the MA line: low, high, low, high, then the inverse of the
// CDM, held through the SSI write timeout before the line goes high. For CDM 1 the bytes are 0x10,
// 0x30, 0x10, 0x30, 0x10, then 0x10 with the pause and 0x30. The line is still forced high on
// return, so the caller has to release it, usually through withMaRelease.
unsigned Qz3::sendCdmWithSsi(bool cdm) {
    FtdiMpsseQz3RegisterCommunication* channel = ftdiChannel(registerCommunication);
    if (channel == nullptr) {
        throw std::runtime_error("only supported in FtdiMpsseQz3RegisterCommunication");
    }
    auto force = [](bool level) { return static_cast<unsigned char>(level ? 0x30 : 0x10); };
    const unsigned char address = kLineRegister;
    const unsigned char sequenceA[5] = {force(false), force(true), force(false), force(true), force(!cdm)};
    const unsigned char sequenceB[2] = {force(!cdm), force(true)};
    const double wait = std::max(ssiWriteTimeout - kFrameDurationReserve, 0.0);
    // Five single writes without a pause; a smaller count means the stream broke off and the slave
    // saw an incomplete clock pattern.
    if (channel->writeRegistersSequence(&address, sequenceA, 1, 5, 0.0) < 5) {
        throw biss::exception::CommunicationFailed();
    }
    const unsigned done = channel->writeRegistersSequence(&address, sequenceB, 1, 2, wait);
    if (done < 2) {
        throw biss::exception::CommunicationFailed();
    }
    return done;
}

// Runs the body and hands the MA line back to the chip afterwards. If the body succeeds but the
// release throws, the same handler catches it, tries the release once more and lets that error
// out, so the body's result is lost. With release false the body runs with no handling at all.
template <typename Body>
auto Qz3::withMaRelease(bool release, Body&& body) -> decltype(body()) {
    if (!release) {
        return body();
    }
    try {
        // A void result cannot be kept in a variable, hence the separate branch; in the other one
        // the result is held while the line is released.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            releaseMaPin();
        } else {
            auto result = body();
            releaseMaPin();
            return result;
        }
    } catch (...) {
        // The line is released on every exit; a failing release does not hide the first error.
        try {
            releaseMaPin();
        } catch (...) {
        }
        throw;
    }
}

// ---- start-up ----

void Qz3::initCommunication() {
    writeParameter(Map::BREAK, 1);
    // EOT 0 means that a frame is still open after the first BREAK, so a second one is sent.
    if (readParameter(Map::EOT) == 0) {
        writeParameter(Map::BREAK, 1);
    }
    switch (protocol) {
        case biss::Protocol::BISS_C: {
            // A request that fails on the channel is cancelled here and not reported; the wait
            // that follows decides whether the chip is usable.
            auto requestFrame = [this] {
                try {
                    writeParameter(Map::GETSENS0, 1);
                } catch (const communication_interface::Exception&) {
                    writeParameter(Map::BREAK, 1);
                }
            };
            requestFrame();
            try {
                waitForParameter(Map::GETSENS0, 0, kStartupWaitMs, 0);
            } catch (const WaitForParameterTimeout&) {
                writeParameter(Map::BREAK, 1);
                // A timeout with SL1 at 1 has no stuck slave line as its cause, so the timeout is
                // passed on. With SL1 at 0 the slave may be holding the line, and clocking MA by
                // hand gives it the chance to let go.
                if (readParameter(Map::SL1) != 0) {
                    throw;
                }
                unsigned long long slaveLine = 0;
                withMaRelease(true, [&] {
                    sendCdmWithSsi(false);
                    // Read inside the body, while MA is still forced high, so that the line state
                    // belongs to the clocks just sent and not to what follows the release.
                    slaveLine = readParameter(Map::SL1);
                });
                if (slaveLine == 0) {
                    throw;
                }
                // One more try now that the line is free. A timeout of this second wait is not
                // caught and reaches the caller as WaitForParameterTimeout.
                requestFrame();
                waitForParameter(Map::GETSENS0, 0, kStartupWaitMs, 0);
            }
            // Further frames with CDM 0 after the one above, so that a slave caught halfway
            // through a control access drops it before the first real one.
            std::tuple<bool, bool> zeros[13];
            std::fill(std::begin(zeros), std::end(zeros), std::make_tuple(false, false));
            sendCDMBurst(zeros, 13);
            break;
        }
        case biss::Protocol::BISS_B:
            writeParameter(Map::INIT, 1);
            try {
                // INIT reads 0 again once the chip has taken it, and EOT then confirms the end of
                // the cycle. Either wait running out is cancelled with BREAK and reported as a
                // BiSS timeout.
                waitForParameter(Map::INIT, 0, kWaitMs, 0);
                waitForParameter(Map::EOT, 1, kWaitMs, 0);
            } catch (const WaitForParameterTimeout&) {
                writeParameter(Map::BREAK, 1);
                throw biss::exception::Timeout();
            }
            break;
        case biss::Protocol::SSI:
            // SSI needs no start-up frame. The slave line has to read 1 at rest; if it does not,
            // one hand-clocked frame is tried and a line that stays at 0 is reported as failed
            // communication.
            if (readParameter(Map::SL1) == 0) {
                bool free = false;
                withMaRelease(true, [&] {
                    sendCdmWithSsi(false);
                    free = readParameter(Map::SL1) != 0;
                });
                if (!free) {
                    throw biss::exception::CommunicationFailed();
                }
            }
            break;
        default:
            break;
    }
}

double Qz3::scanLineDelay() {
    writeParameter(Map::INIT, 1);
    const auto lowByte = static_cast<unsigned char>(readParameter(Map::SCDATA1) & 0xFF);
    return lowByte / 4.0 / getMasterClock();
}

void Qz3::_initBissCommunication() {
    writeParameter(Map::BREAK, 1);
    if (readParameter(Map::EOT) != 0) {
        writeParameter(Map::BREAK, 1);
    }
    // Runs all fifteen rounds unless one of them throws. A channel error in _init is forgiven in
    // round 0 alone; from round 1 on it becomes a timeout, as does a missing EOT in any round.
    for (int round = 0; round < 15; ++round) {
        try {
            _init();
        } catch (const communication_interface::Exception&) {
            writeParameter(Map::BREAK, 1);
            if (round != 0) {
                throw biss::exception::Timeout();
            }
        }
        try {
            waitForParameter(Map::EOT, 1, kWaitMs, 0);
        } catch (const WaitForParameterTimeout&) {
            writeParameter(Map::BREAK, 1);
            throw biss::exception::Timeout();
        }
    }
}

// ---- single-cycle data ----

unsigned char Qz3::instructionFor(bool cdmIfCDSLow, bool cdmIfCDSHigh) {
    // Of the four combinations the chip offers three: CDM 0 (0x04), CDM 1 (0x02) and the inverse
    // of the CDS (0x06). A CDM equal to the CDS, that is 0 for low and 1 for high, cannot be
    // expressed and throws before anything is sent.
    if (!cdmIfCDSLow && cdmIfCDSHigh) {
        throw biss::exception::CommunicationFailed(kCdsDependentNotSupported);
    }
    if (!cdmIfCDSLow) {
        return 0x04;  // GETSENS0: CDM 0
    }
    return cdmIfCDSHigh ? 0x02 : 0x06;  // GETSENS1: CDM 1; both: the inverse of the CDS
}

// Follows the plan last written to the chip, not the channel list. One slot of 26 bits with a
// chip-checked CRC gives 0xF0, 0xF1, the data registers 0 to 3, and 7 for the CRC.
std::vector<unsigned char> Qz3::genSingleCycleRegReadAddresses() const {
    std::vector<unsigned char> addresses{kStatusRegister, 0xF1};
    for (unsigned h = 0; h < 3; ++h) {
        const DataChannelParameter& record = dataChannelParameters[h];
        if (record.enSens != 1) {
            continue;
        }
        // sdLen is one less than the number of bits, so adding 8 before dividing rounds up: 26
        // bits are stored as 25, and 33 / 8 gives 4 bytes.
        const unsigned bytes = (record.sdLen + 8u) / 8u;
        for (unsigned b = 0; b < bytes; ++b) {
            addresses.push_back(static_cast<unsigned char>(8 * h + b));
        }
        if (record.sensCrcPoly != 0) {
            addresses.push_back(static_cast<unsigned char>(8 * h + 7));
        }
    }
    return addresses;
}

// Turns one register image into a frame with an entry per channel that has data. h is the first
// slot of the current channel and moves on by its slot count, which reproduces the layout of
// createDataChannelParameters.
biss::SingleCycleDataFrame Qz3::evaluateSingleCycleResults(const RegisterImage& image) const {
    std::vector<biss::SingleCycleDataFrame::DataChannel> entries;
    const bool noSensorError = image.getParameter(Map::nSENSERR) == 1;
    unsigned h = 0;
    for (const biss::DataChannel& channel : dataChannels) {
        const std::uint32_t length = channel.getDataLength();
        if (length == 0) {
            continue;
        }
        const unsigned n = numberOfPhysicalDataChannels(channel);
        const bool software = isDataChannelCrcSoftwareChecked(channel);
        const unsigned c = channel.getCrcLength();
        // True when the CRC shares the slot with the data. The bits read then include the CRC in
        // the low end, and the shift below removes it so that the CRC is computed over the data
        // alone.
        const bool inlineCrc = software && n == 1;
        const unsigned bits = length + (inlineCrc ? c : 0);
        BitVector<> raw;
        for (unsigned b = 0; b < (bits + 7) / 8; ++b) {
            raw.push_back<std::uint8_t, 8>(image.getRegisterValue(static_cast<unsigned char>(8 * h + b)));
        }
        raw.resize(bits);
        BitVector<> data = raw;
        if (inlineCrc) {
            data >>= c;
        }
        std::uint16_t crc = 0;
        bool crcOk = true;
        if (channel.getCrcPolynomial() != 0) {
            if (software) {
                crc = inlineCrc ? lowBits(image, 8 * h, c) : lowBits(image, 8 * (h + 1), c);
                crcOk = biss::calculateCRC(channel.getCrcPolynomial(), data, channel.getCrcStartValue(),
                                           channel.getCrcPostXor()) == crc;
            } else {
                // nSENSERR at 1 clears all slots at once. When it reports an error, the slot's own
                // valid bit tells whether this channel is the one affected.
                crcOk = noSensorError || image.getParameter(Map::_svalid.at(static_cast<int>(h + 1))) == 1;
                // The received CRC sits left-aligned in the slot's last register. For 6 bits
                // crcBytes is 1, register 8 * h + 7 is read and shifted right by (8 - 6) % 8 = 2.
                // A register value of 0xA8 thus gives 0x2A, and with an inverting post-XOR the
                // reported CRC is 0x15.
                const unsigned crcBytes = (c + 7) / 8;
                std::uint32_t received = 0;
                for (unsigned b = 0; b < crcBytes; ++b) {
                    received |= static_cast<std::uint32_t>(image.getRegisterValue(
                                    static_cast<unsigned char>(8 * h + 8 - crcBytes + b)))
                                << (8 * b);
                }
                received >>= (8 - c % 8) % 8;
                const std::uint32_t mask = (1u << c) - 1u;
                received &= mask;
                if (channel.getCrcPostXor() != 0) {
                    received = ~received & mask;
                }
                crc = static_cast<std::uint16_t>(received);
            }
        }
        entries.emplace_back(data, crc, crcOk, !noSensorError);
        h += n;
    }
    return biss::SingleCycleDataFrame(image.getTimestamp(), std::move(entries));
}

// When another access waits, the count of CDM-0 frames is kept and the next flow begins without a
// new lead-in. With the queue empty it restarts from 0, because the frames that follow belong to
// no access.
void Qz3::popFrontEntry() {
    controlCommunicationQueue.pop_front();
    flowFrameCount = 0;
    if (controlCommunicationQueue.empty()) {
        cdmZeroFrameCount = 0;
    }
}

void Qz3::dropFrontEntry() {
    // A failed access is never reported as done: its callback would take what it had gathered
    // (no bytes, or fewer than asked) for what the slave holds. The next flow starts over with
    // a full lead-in, which also ends the failed access in the slave.
    controlCommunicationQueue.pop_front();
    flowFrameCount = 0;
    cdmZeroFrameCount = 0;
}

// Reads one sensor frame and moves the front control access on by one bit. An access first needs
// fourteen frames with CDM 0 (cdmZeroFrameCount going from 0 to 14), then one with its first CDM,
// and from then on each frame carries the CDM chosen by the flow. A frame with no access in
// progress sends CDM 0.
biss::SingleCycleDataFrame Qz3::readSingleCycleDataFrame() {
    std::tuple<bool, bool> choice{false, false};
    if (!controlCommunicationQueue.empty()) {
        biss::ControlCommunicationFlow* flow = controlCommunicationQueue.front().flow.get();
        // A flow in its last step still takes the CDS of this frame but no longer supplies the
        // CDM, which comes from the flow queued behind it. With nothing behind it the CDM stays 0.
        if (!(flow->isLast() && controlCommunicationQueue.size() == 1)) {
            if (flow->isLast()) {
                flow = controlCommunicationQueue[1].flow.get();
            }
            if (flowFrameCount != 0) {
                choice = flow->nextCdsDependentCdm();
            } else if (cdmZeroFrameCount > 13) {
                choice = {flow->firstCdm(), flow->firstCdm()};
            }
        }
    }
    const unsigned char instruction = instructionFor(std::get<0>(choice), std::get<1>(choice));

    RegisterImage request;
    request.setParameter(Map::GETSENS0, (instruction & 0x04) != 0 ? 1 : 0);
    request.setParameter(Map::GETSENS1, (instruction & 0x02) != 0 ? 1 : 0);
    registerCommunication.writeRegisters(request);
    try {
        waitForParameter(Map::GETSENS0, 0, kWaitMs, 0);
        waitForParameter(Map::EOT, 1, kWaitMs, 0);
    } catch (const WaitForParameterTimeout&) {
        writeParameter(Map::BREAK, 1);
        throw biss::exception::CommunicationFailed(kInstrTimeout);
    }

    std::vector<unsigned char> addresses = genSingleCycleRegReadAddresses();
    if (!controlCommunicationQueue.empty()) {
        addresses.push_back(kRegStatusRegister);
    }
    const RegisterImage image = registerCommunication.readRegisters(addresses);

    if (!controlCommunicationQueue.empty()) {
        // The copy keeps its own share of the flow and the callback, so both outlive the removal
        // of the queue entry.
        const QueueEntry entry = controlCommunicationQueue.front();
        biss::ControlCommunicationFlow* flow = entry.flow.get();
        try {
            const bool cds = image.getParameter(Map::REG) == 1;
            // The CDS of the lead-in and of the frame with the first CDM is not handed over, which
            // is why this is tested before the counter moves on.
            if (flowFrameCount != 0) {
                flow->lastReceivedCds(cds);
            }
            if (cdmZeroFrameCount > 13) {
                ++flowFrameCount;
            } else {
                ++cdmZeroFrameCount;
            }
        } catch (const std::exception&) {
            // A failed control access costs no sensor data: the entry is dropped without its
            // callback and the frame is still decoded and returned.
            dropFrontEntry();
            return evaluateSingleCycleResults(image);
        }
        if (flow->isComplete()) {
            entry.done(flow);
            popFrontEntry();
        }
    }
    return evaluateSingleCycleResults(image);
}

std::vector<biss::SingleCycleDataFrame> Qz3::readSingleCycleDataFrames(unsigned int count) {
    if (count == std::numeric_limits<unsigned int>::max()) {
        // One image more than frames is read; this count has no room for it.
        throw std::invalid_argument("readSingleCycleDataFrames: too many frames (" + std::to_string(count) +
                                    ")");
    }
    // Automatic frames are switched off on every exit; a failing switch-off does not hide the
    // first error.
    auto stopAutomaticFrames = [this] {
        try {
            writeParameter(Map::AGS, 0);
        } catch (...) {
        }
        // Sent in a try block of its own, so that a failing AGS write does not keep BREAK from
        // being tried.
        try {
            writeParameter(Map::BREAK, 1);
        } catch (...) {
        }
    };
    RegisterImage start;
    start.setParameter(Map::AGS, 1);
    start.setParameter(Map::SWRAMBANK, 1);
    try {
        registerCommunication.writeRegisters(start);
    } catch (const communication_interface::Exception&) {
        stopAutomaticFrames();
        throw biss::exception::CommunicationFailed("starting AGS fail");
    }
    std::vector<RegisterImage> images;
    try {
        images = registerCommunication.readMultiCycleRegisters(genSingleCycleRegReadAddresses(), count + 1);
    } catch (...) {
        stopAutomaticFrames();
        throw;
    }
    writeParameter(Map::AGS, 0);
    std::vector<biss::SingleCycleDataFrame> frames;
    frames.reserve(count);
    // Starts at 1 because the first image is read just to be dropped: ten frames take eleven
    // images.
    for (std::size_t i = 1; i < images.size(); ++i) {
        frames.push_back(evaluateSingleCycleResults(images[i]));
    }
    return frames;
}

// ---- control bits ----

void Qz3::sendCDSDependentedCDM(bool cdmIfCDSLow, bool cdmIfCDSHigh) {
    // The request image is the caller's own: drivers of two handles may run in two threads.
    static const std::vector<unsigned char> readRegisterAddresses{kRegStatusRegister, kInstructionRegister};
    const unsigned char instruction = instructionFor(cdmIfCDSLow, cdmIfCDSHigh);
    // Pause between the request and the read-back: the expected frame time less 3 us, never below
    // 0.
    const double wait = std::max(frameDuration() - kFrameDurationReserve, 0.0);
    RegisterImage writeRegisters;
    writeRegisters.setRegisterValue(kInstructionRegister, instruction);
    RegisterImage image;
    if (FtdiMpsseQz3RegisterCommunication* channel = ftdiChannel(registerCommunication)) {
        // Request, pause and read-back travel in one burst here, so the first image usually shows
        // the frame ended. The other branch sends separate messages and relies on the polling
        // below.
        image = channel->writeAndReadRegisters(writeRegisters, readRegisterAddresses, wait);
    } else {
        registerCommunication.writeRegisters(writeRegisters);
        image = registerCommunication.readRegisters(readRegisterAddresses);
    }
    const auto start = platform::now();
    // The chip clears the GETSENS bits when it has finished. REG is read in the same image as
    // these bits, so the CDS is taken from an image that shows the frame done. After 1000 ms the
    // frame is cancelled, and lastCds keeps its earlier value.
    while (image.getParameter(Map::GETSENS0) == 1 || image.getParameter(Map::GETSENS1) == 1) {
        if (elapsedMs(start) > 999) {
            writeParameter(Map::BREAK, 1);
            throw biss::exception::CommunicationFailed(
                "send CDM: wait for EOT (in the BiSS Master IP) has a timeout");
        }
        image = registerCommunication.readRegisters(readRegisterAddresses);
    }
    lastCds = image.getParameter(Map::REG) == 1;
}

bool Qz3::getLastCDS() {
    return lastCds;
}

bool Qz3::sendControlCommunication(bool cdmIfCDSLow, bool cdmIfCDSHigh) {
    sendCDSDependentedCDM(cdmIfCDSLow, cdmIfCDSHigh);
    return getLastCDS();
}

// Leaves the MA line forced high after each bit so that a run of bits can follow on; whoever sends
// the run has to release the line at the end, as writeSlaveRegistersViaReducedBissFrames does.
void Qz3::sendReducedFrameCDM(bool cdm) {
    if (registerProtocol != biss::RegisterProtocol::BISS_C) {
        throw biss::exception::ProtocolNotSupported();
    }
    sendCdmWithSsi(cdm);
}

void Qz3::sendCDMBurst(std::tuple<bool, bool>* choices, unsigned int count) {
    if (count == 0) {
        return;
    }
    if (choices == nullptr) {
        throw std::invalid_argument("sendCDMBurst: no CDM choices");
    }
    // All choices are converted before the first write, so an unsupported one throws with nothing
    // sent. The pause per image and the sleep at the end use the same frame time: 13 frames of 59
    // us make the sleep 767 us. No CDS is read back.
    const double d = frameDuration();
    std::vector<RegisterImage> images(count);
    for (unsigned k = 0; k < count; ++k) {
        images[k].setRegisterValue(kInstructionRegister,
                                   instructionFor(std::get<0>(choices[k]), std::get<1>(choices[k])));
    }
    registerCommunication.writeRegistersSequence(images, d);
    platform::sleepUs(static_cast<std::uint32_t>(count * d * 1e6));
}

std::uint32_t Qz3::sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds,
                                              unsigned int count) {
    FtdiMpsseQz3RegisterCommunication* channel = ftdiChannel(registerCommunication);
    if (channel == nullptr) {
        throw std::runtime_error("only supported in FtdiMpsseQz3RegisterCommunication");
    }
    if (count == 0) {
        return 0;
    }
    if (cdm == nullptr || cds == nullptr) {
        throw std::invalid_argument("sendCdsIndependentCDMBurst: no CDM or CDS buffer");
    }
    // Counted before sending, so that a burst that fails is included and withLineFrameTime can
    // tell whether it was the first of its access.
    ++burstsOfAccess;
    std::vector<unsigned char> values(count);
    for (unsigned k = 0; k < count; ++k) {
        values[k] = cdm[k] != 0 ? kCdmOneInstruction : kCdmZeroInstruction;
    }
    std::vector<unsigned char> readBack;
    const unsigned ended = runFrames(*channel, values, readBack);
    // Each frame read back two bytes, 0xF3 at 2 * k and 0xF4 at 2 * k + 1; the CDS is bit 6 of the
    // first. Results of frames that ended are stored even when the call goes on to throw.
    for (unsigned k = 0; k < ended; ++k) {
        cds[k] = (readBack[2 * k] >> 6) & 1u;
    }
    if (ended < count) {
        // The frame still runs: the frames on the line are longer than the pause allowed
        // (more slaves than channels set up), or the master or the line no longer answers.
        cancelFrames();
        learnLineFrameTime(*channel);
        throw FrameOutlastsPause();
    }
    return count;
}

// Sends the frames in one stream, each followed by the pause, and returns how many ended in time,
// counted up to the first that did not. A stream that breaks off is a failure of the link and
// throws, which keeps it apart from frames that are merely too long.
unsigned Qz3::runFrames(FtdiMpsseQz3RegisterCommunication& channel,
                        const std::vector<unsigned char>& instructions,
                        std::vector<unsigned char>& readBack) {
    static const unsigned char writeRegisterAddresses[1] = {kInstructionRegister};
    static const unsigned char readRegisterAddresses[2] = {kRegStatusRegister, kInstructionRegister};
    const auto count = static_cast<unsigned>(instructions.size());
    const double wait = std::max(frameDuration() - kFrameDurationReserve, 0.0);
    readBack.assign(2 * static_cast<std::size_t>(count), 0);
    const unsigned done =
        channel.writeAndReadRegistersSequence(writeRegisterAddresses, instructions.data(), 1,
                                              readRegisterAddresses, readBack.data(), 2, count, wait);
    if (done < count) {
        throw biss::exception::CommunicationFailed();
    }
    for (unsigned k = 0; k < count; ++k) {
        // A GETSENS bit still set after the pause means that frame k had not ended. If this first
        // happens in the third frame the result is 2, and the CDS values from there on must not be
        // used.
        if ((readBack[2 * k + 1] & (kCdmOneInstruction | kCdmZeroInstruction)) != 0) {
            return k;
        }
    }
    return count;
}

void Qz3::cancelFrames() {
    // BREAK cancels the running frame and the frames queued behind it, so that the next request
    // is taken.
    try {
        writeParameter(Map::BREAK, 1);
    } catch (const communication_interface::Exception&) {
    }
}

void Qz3::learnLineFrameTime(FtdiMpsseQz3RegisterCommunication& channel) {
    // Single frames with CDM 0, as the lead-in of every access sends them, each with twice the
    // time of the one before, until one ends within its pause or the longest time is reached.
    const std::vector<unsigned char> cdmZero{kCdmZeroInstruction};
    std::vector<unsigned char> readBack;
    // Reaching the longest time without an ended frame is no error here; the caller throws
    // FrameOutlastsPause either way, and the learnt time stays for the next access.
    while (allowLongerFrames()) {
        if (runFrames(channel, cdmZero, readBack) == 1) {
            return;
        }
        cancelFrames();
    }
}

// ---- asynchronous access ----

void Qz3::startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                               std::vector<unsigned char> data,
                                               std::function<void(unsigned int)> done) {
    auto flow =
        std::make_shared<biss::WriteSlaveRegisterCommunicationFlow>(slaveId, address, std::move(data));
    // The callback casts the flow back to the type created just above, so entry and callback have
    // to be built together. The final false marks the entry as no read, which keeps it in the
    // queue when a new read withdraws older ones.
    controlCommunicationQueue.push_back({flow,
                                         [done = std::move(done)](biss::ControlCommunicationFlow* f) {
                                             done(static_cast<biss::WriteSlaveRegisterCommunicationFlow*>(f)
                                                      ->getWriteRegisterCount());
                                         },
                                         false});
}

void Qz3::startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              unsigned char count,
                                              std::function<void(std::vector<unsigned char>)> done) {
    auto flow = std::make_shared<biss::ReadSlaveRegisterCommunicationFlow>(slaveId, address, count, true);
    // The owner of this driver waits for the newest read along its sensor frames only: a read it
    // asked for before (re-asked after a register access, a re-initialisation or a read that took
    // too many frames) would advance one control bit per frame behind it and never be waited for.
    withdrawQueuedReads();
    controlCommunicationQueue.push_back({flow,
                                         [done = std::move(done)](biss::ControlCommunicationFlow* f) {
                                             done(static_cast<biss::ReadSlaveRegisterCommunicationFlow*>(f)
                                                      ->getRegisterData());
                                         },
                                         true});
}

void Qz3::withdrawQueuedReads() {
    if (!controlCommunicationQueue.empty() && controlCommunicationQueue.front().read) {
        // The front read may be half sent: the next flow starts over with a full lead-in of
        // frames with CDM 0, which also ends the half-sent access in the slave.
        flowFrameCount = 0;
        cdmZeroFrameCount = 0;
    }
    // Withdrawn reads vanish without their callbacks being called. Queued writes stay, in their
    // order.
    std::erase_if(controlCommunicationQueue, [](const QueueEntry& entry) { return entry.read; });
    if (controlCommunicationQueue.empty()) {
        cdmZeroFrameCount = 0;
    }
}

void Qz3::startAsynchronousSendCommand(unsigned char, unsigned char, std::function<void(unsigned short)>) {
    throw std::runtime_error("not implemented");
}

// Carries the front access to its end with control frames sent back to back, continuing from the
// counters that readSingleCycleDataFrame left, so an access begun along sensor frames can be
// finished here. It blocks until then and leaves the entries behind it queued. An error is
// swallowed, and the missing callback is its only sign.
void Qz3::completeAsynchronousControlCommunication() {
    if (controlCommunicationQueue.empty()) {
        return;
    }
    const QueueEntry entry = controlCommunicationQueue.front();
    biss::ControlCommunicationFlow* flow = entry.flow.get();
    try {
        while (!flow->isComplete()) {
            std::tuple<bool, bool> choice{false, false};
            if (flowFrameCount != 0) {
                choice = flow->nextCdsDependentCdm();
            } else if (cdmZeroFrameCount > 13) {
                choice = {flow->firstCdm(), flow->firstCdm()};
            }
            const bool cds = sendControlCommunication(std::get<0>(choice), std::get<1>(choice));
            // Taken before the counters move, so that the CDS of the frame carrying the first CDM
            // is not given to the flow.
            const bool afterFirstCdm = flowFrameCount != 0;
            if (cdmZeroFrameCount > 13) {
                ++flowFrameCount;
            } else {
                ++cdmZeroFrameCount;
            }
            if (afterFirstCdm) {
                flow->lastReceivedCds(cds);
            }
        }
    } catch (const std::exception&) {
        // A failed access leaves the queue without its callback.
        popFrontEntry();
        return;
    }
    // Removed before the callback runs, so a callback that queues a new access finds the queue
    // without the finished one.
    popFrontEntry();
    entry.done(flow);
}

// ---- commands and slave registers ----

template <typename Access>
auto Qz3::withLineFrameTime(bool mayRunAgain, Access&& access) -> decltype(access()) {
    // Without this reset, bursts of an earlier access would count as bursts of this one and
    // wrongly forbid the second run.
    burstsOfAccess = 0;
    try {
        return access();
    } catch (const FrameOutlastsPause&) {
        // The burst read its results before the frames had ended; it cancelled the chip's frames
        // and learnt the line's frame time. When that was the access's first burst (start bit,
        // header, read and write bits: no data, no command), the second run's lead-in of CDM-0
        // frames ends whatever the slaves took of it, and the access starts over. A burst that
        // carried the whole access may have reached the slave: that one is not sent again.
        if (!mayRunAgain || burstsOfAccess > 1) {
            throw;
        }
    }
    // Second and last run, now with the learnt frame time; anything it throws goes to the caller.
    return access();
}

void Qz3::sendCommand(unsigned char ida, unsigned char command) {
    withMaRelease(protocol == biss::Protocol::SSI, [&] {
        // Never run again: the slaves may already have carried out the command when the burst
        // turns out to have been too short.
        withLineFrameTime(false, [&] {
            biss::ControlCommunicationEmulation emulation(this);
            emulation.sendCommand(ida, command);
        });
    });
}

void Qz3::sendCommandViaReducedBissFrames(unsigned char, unsigned char) {
    // The emulation cannot carry a command over reduced frames; nothing is sent.
    throw std::runtime_error("not implemented");
}

// The register protocol picks the way: BiSS-C is emulated with control bits, BiSS-B goes through
// the chip's register engine. The release of the MA line encloses both possible runs, so the line
// is handed back once, after the last of them. Returns the number of registers written.
std::uint32_t Qz3::writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                       const std::vector<unsigned char>& data) {
    if (registerProtocol == biss::RegisterProtocol::BISS_C) {
        const bool ssi = protocol == biss::Protocol::SSI;
        return withMaRelease(ssi, [&] {
            // With every CDS ignored (SSI) the first burst carries the data.
            return withLineFrameTime(!ssi, [&] {
                biss::ControlCommunicationEmulation emulation(this, ssi);
                return emulation.writeSlaveRegisters(slaveId, address, data);
            });
        });
    }
    if (registerProtocol == biss::RegisterProtocol::BISS_B) {
        return writeSlaveRegistersBissB(slaveId, address, data);
    }
    throw biss::exception::ProtocolNotSupported();
}

// Fills the data buffer, writes the access settings, and then sends the same settings again with
// the start bit, so the chip sees a complete request when it starts. Automatic frames run during
// the access and are switched off afterwards on all paths.
std::uint32_t Qz3::writeSlaveRegistersBissB(unsigned char slaveId, unsigned char address,
                                            const std::vector<unsigned char>& data) {
    if (data.empty() || data.size() > REGNUM_MAX) {
        throw std::invalid_argument("Invalid number of register: " + std::to_string(data.size()) +
                                    ", max is " + std::to_string(REGNUM_MAX));
    }
    RegisterImage buffer;
    for (std::size_t i = 0; i < data.size(); ++i) {
        buffer.setRegisterValue(static_cast<unsigned char>(kRdataFirst + i), data[i]);
    }
    registerCommunication.writeRegisters(buffer);
    RegisterImage access;
    access.setParameter(Map::WNR, 1);
    access.setParameter(Map::REGADR, address);
    // Stored as the number less one: a single register is 0. This is why empty data has to be
    // refused above.
    access.setParameter(Map::REGNUM, data.size() - 1);
    access.setParameter(Map::REGVERS, 0);
    access.setParameter(Map::SLAVEID, slaveId);
    access.setParameter(Map::FREQAGS, frameRateCode);
    registerCommunication.writeRegisters(access);
    access.setParameter(Map::REGCMD, 1);
    access.setParameter(Map::AGS, 1);
    unsigned char status = 0;
    try {
        registerCommunication.writeRegisters(access);
        waitForParameter(Map::REGCMD, 0, kWaitMs, 0);
        // The status is taken while automatic frames are still on, before the write that stops
        // them, so that it describes this access.
        status = registerCommunication.readRegisters({kStatusRegister}).getRegisterValue(kStatusRegister);
    } catch (const WaitForParameterTimeout&) {
        writeParameter(Map::AGS, 0);
        writeParameter(Map::BREAK, 1);
        throw biss::exception::CommunicationFailed(kInstrTimeout);
    } catch (...) {
        // Automatic frames are switched off on every exit; a failing switch-off does not hide
        // the first error.
        try {
            writeParameter(Map::AGS, 0);
        } catch (...) {
        }
        throw;
    }
    writeParameter(Map::AGS, 0);
    RegisterImage statusImage;
    statusImage.setRegisterValue(kStatusRegister, status);
    // A REGBYTES other than 0 is returned as the number of registers done. Zero is ambiguous:
    // without a register error it means that all were written, otherwise the watchdog bit
    // separates a refused access from a slave that did not react.
    const unsigned long long n = readParameter(Map::REGBYTES);
    if (n != 0) {
        return static_cast<std::uint32_t>(n);
    }
    const bool noRegisterError = statusImage.getParameter(Map::nREGERR) == 1;
    const bool noWatchdogError = statusImage.getParameter(Map::nWDERR) == 1;
    if (noRegisterError) {
        return static_cast<std::uint32_t>(data.size());
    }
    if (noWatchdogError) {
        throw biss::exception::RegisterCommunicationFailed();
    }
    throw biss::exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
}

void Qz3::writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                  const std::vector<unsigned char>& data) {
    if (registerProtocol != biss::RegisterProtocol::BISS_C) {
        throw biss::exception::ProtocolNotSupported();  // reduced frames need register protocol 0
    }
    // Reduced frames drive the MA line by hand whatever the protocol, so the line is released here
    // in every case.
    withMaRelease(true, [&] {
        biss::ControlCommunicationEmulation emulation(this, true);
        emulation.writeSlaveRegistersViaReducedBissFrames(slaveId, address, data);
    });
}

std::vector<unsigned char> Qz3::readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                   unsigned char count) {
    // The slave ID has 3 bits and the address 7 bits; larger values are refused before the MA line
    // or the queue is touched, for both register protocols.
    if (slaveId > 7) {
        throw std::invalid_argument("Invalid BiSS slave ID (is " + std::to_string(slaveId) + ")");
    }
    if (address > 127) {
        throw std::invalid_argument("Invalid BiSS register address (is " + std::to_string(address) + ")");
    }
    if (registerProtocol == biss::RegisterProtocol::BISS_C) {
        return withMaRelease(protocol == biss::Protocol::SSI, [&] {
            return withLineFrameTime(true, [&] {
                biss::ControlCommunicationEmulation emulation(this);
                return emulation.readSlaveRegisters(slaveId, address, count);
            });
        });
    }
    if (registerProtocol != biss::RegisterProtocol::BISS_B) {
        throw biss::exception::ProtocolNotSupported();
    }
    if (count == 0) {
        throw std::invalid_argument("Invalid number of register: 0, max is " + std::to_string(REGNUM_MAX));
    }
    if (count <= REGNUM_MAX) {
        return readSlaveRegistersBissB(slaveId, address, count);
    }
    std::vector<unsigned char> result;
    // Longer reads are split into pieces of at most REGNUM_MAX, each going through this method
    // again and so through the single-access path above.
    for (unsigned i = 0; i < count; i += REGNUM_MAX) {
        const auto piece = static_cast<unsigned char>(std::min<unsigned>(REGNUM_MAX, count - i));
        std::vector<unsigned char> bytes;
        try {
            bytes = readSlaveRegisters(slaveId, static_cast<unsigned char>(address + i), piece);
        } catch (const biss::exception::RegisterAccessFailed& e) {
            // A failure of the first piece is passed on, since there is nothing to return. A later
            // one ends the loop, and the caller gets the bytes read so far, fewer than asked, so
            // the size of the result has to be checked.
            if (i == 0) {
                throw biss::exception::RegisterAccessFailed(e);
            }
            break;
        }
        result.insert(result.end(), bytes.begin(), bytes.end());
        // A short piece ends the read, because bytes of a following piece would otherwise join on
        // at the wrong address.
        if (bytes.size() < piece) {
            break;
        }
    }
    return result;
}

std::vector<unsigned char> Qz3::readSlaveRegistersBissB(unsigned char slaveId, unsigned char address,
                                                        unsigned char count) {
    RegisterImage access;
    access.setParameter(Map::WNR, 0);
    access.setParameter(Map::REGADR, address);
    access.setParameter(Map::REGNUM, count - 1u);
    access.setParameter(Map::SLAVEID, slaveId);
    access.setParameter(Map::FREQAGS, frameRateCode);
    access.setParameter(Map::REGVERS, 0);
    // The settings go out first and then once more with REGCMD, so the access starts with its
    // settings already in place.
    registerCommunication.writeRegisters(access);
    access.setParameter(Map::REGCMD, 1);
    registerCommunication.writeRegisters(access);
    RegisterImage status;
    try {
        waitForParameter(Map::REGCMD, 0, kWaitMs, 0);
    } catch (const WaitForParameterTimeout&) {
        writeParameter(Map::BREAK, 1);
        throw biss::exception::CommunicationFailed(kInstrTimeout);
    }
    status = registerCommunication.readRegisters({kStatusRegister});
    unsigned long long n = readParameter(Map::REGBYTES);
    // REGBYTES 0 without a register error means that all requested bytes arrived. With a register
    // error but no watchdog error the result is empty, and with both the slave did not react and
    // the call throws.
    if (n == 0) {
        if (status.getParameter(Map::nREGERR) == 1) {
            n = count;
        } else if (status.getParameter(Map::nWDERR) == 1) {
            return {};
        } else {
            throw biss::exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
        }
    }
    std::vector<unsigned char> addresses;
    for (unsigned i = 0; i < n; ++i) {
        // For three bytes this gives 0x80, 0x81 and 0x82; the values are collected below in the
        // same order.
        addresses.push_back(static_cast<unsigned char>(kRdataFirst + i));
    }
    const RegisterImage data = registerCommunication.readRegisters(addresses);
    std::vector<unsigned char> bytes;
    for (const unsigned char a : addresses) {
        bytes.push_back(data.getRegisterValue(a));
    }
    return bytes;
}

// ---- master registers ----

void Qz3::writeMasterRegister(unsigned char address, unsigned char value) {
    // Goes past the cached settings: a clock, frame rate or protocol written this way leaves the
    // getters and the computed frame time at their old values, so use the setters for those.
    RegisterImage image;
    image.setRegisterValue(address, value);
    registerCommunication.writeRegisters(image);
}

void Qz3::writeMasterRegister(const std::map<unsigned char, unsigned char>& registers) {
    RegisterImage image;
    for (const auto& [address, value] : registers) {
        image.setRegisterValue(address, value);
    }
    registerCommunication.writeRegisters(image);
}

unsigned char Qz3::readMasterRegister(unsigned char address) {
    return registerCommunication.readRegisters({address}).getRegisterValue(address);
}

// Register numbers wrap after 0xFF: four registers from 0xFE are 0xFE, 0xFF, 0x00 and 0x01, and
// the resulting map lists them by number, not in the order asked. A count of 0 is allowed by the
// check, while more than 128 throws.
std::map<unsigned char, unsigned char> Qz3::readMasterRegister(unsigned char address, unsigned int count) {
    if (count > 128) {
        throw std::out_of_range("register count to height (is " + std::to_string(count) + ")");
    }
    std::vector<unsigned char> addresses;
    for (unsigned i = 0; i < count; ++i) {
        addresses.push_back(static_cast<unsigned char>(address + i));
    }
    const RegisterImage image = registerCommunication.readRegisters(addresses);
    std::map<unsigned char, unsigned char> result;
    for (const unsigned char a : addresses) {
        result[a] = image.getRegisterValue(a);
    }
    return result;
}

}  // namespace biss::master
