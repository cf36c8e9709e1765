// The QZ4 master: construction, the start-up handshake, link initialisation, the link settings,
// the register-field primitives and the frame-duration estimates.
#include "adapter/biss/master/qz4/qz4.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "common/platform/platform.h"
#include "common/utilities.h"

namespace biss::master {

namespace {

using Q = Qz4ParameterMap;

/// The number of the code's nearest value must lie within 1 Hz (or 1 for a divisor) of the
/// request; NaN never does.
bool attainable(double requested, double attained) {
    // The bound is strict: a difference of exactly 1.0 is refused. Infinity minus infinity is NaN
    // and fails too, which is why `setFrameRate` tests for infinity separately.
    return std::fabs(requested - attained) < 1.0;
}

constexpr const char* kSsiInitFailed = "BiSS-C command communication initialisation in SSI mode fail";

#if defined(BISS_RV_LIBRARY)
// A constant rather than an `#if` in the code, so both variants of `initCommunication` are
// compiled in each build.
constexpr bool kRvLibrary = true;
#else
constexpr bool kRvLibrary = false;
#endif

}  // namespace

Qz4::Qz4(ControllerInterface* controller) : controller_(controller) {
    // Must come before the defaults, whose setters already write through the controller.
    if (controller_ == nullptr) {
        throw std::invalid_argument("QZ4 master without adapter controller");
    }
    // The setters are virtual, but during construction the calls resolve to the versions in `Qz4`,
    // even for a `Qz4_Vo5z`.
    configureDefaultParameters();
    _init();
    flowFrames_ = 0;
}

Qz4::~Qz4() = default;

void Qz4::configureDefaultParameters() {
    setMasterClock(2000000.0);
    setFrameRate(std::numeric_limits<double>::infinity());
    // `protocol_` already holds this value, so no queued access is dropped, but the chip is still
    // written. The register protocol below behaves the same way.
    setProtocol(Protocol::BISS_C);
    setRegisterProtocol(RegisterProtocol::BISS_C);
}

// ---- register-field primitives ----

Qz4::Registers Qz4::writeParameter(const Field& field, unsigned long long value) {
    // Starts from an empty map, so only the registers of this field are sent.
    Registers registers;
    registers.setParameter(field, value);
    return controller_->writeQz4Registers(registers);
}

unsigned long long Qz4::readParameter(const Field& field) {
    const Registers registers = controller_->readQz4Registers(field.getRegisterAddresses());
    // An answer without one of the field's registers throws std::out_of_range.
    return field.getValueFromRegisters(registers.registers());
}

void Qz4::waitForParameter(const Field& field, unsigned long long expected, std::uint32_t timeoutMs,
                           std::uint32_t pollDelayMs) {
    // The field is read before the clock is checked, so even a `timeoutMs` of 0 gives one read,
    // and a match that arrives late still counts. Elapsed time is cut to whole milliseconds: with
    // a limit of 100, a miss at 99.9 ms counts as 99 and polls again, while one at 100 ms throws.
    // Errors of the controller pass through.
    const auto start = platform::now();
    for (;;) {
        if (readParameter(field) == expected) {
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(platform::now() - start);
        if (elapsed.count() >= static_cast<long long>(timeoutMs)) {
            throw WaitForParameterTimeout();
        }
        // With a delay of 0 the polling is paced only by the time each controller read takes.
        if (pollDelayMs != 0) {
            zemo::system::sleepMs(pollDelayMs);
        }
    }
}

std::uint32_t Qz4::framesTimeoutMs(std::uint32_t frames) const {
    // The fraction is cut off before the margin is added. Without channels at 2 MHz and frames
    // back to back, 14 frames take 14 * 42.5 us = 0.595 ms, which becomes 0 + 100 ms.
    const auto milliseconds = static_cast<long long>(approximateDurationOfMultipleFrames(frames) * 1000.0);
    return static_cast<std::uint32_t>(milliseconds) + 100;
}

// ---- start-up ----

void Qz4::_init() {
    // Stops whatever still runs, including an INIT left over from an earlier time-out, so the flag
    // can be cleared.
    writeParameter(Q::BREAK, 1);
    initLeftRunning_ = false;
    controller_->clearInputBuffer();
    writeParameter(Q::INIT, 1);
    try {
        // INIT must clear before EOT is judged, so that EOT is not taken while the INIT request is
        // still pending. Each wait has its own 100 ms, so the handshake may take about 200 ms
        // before it fails.
        waitForParameter(Q::INIT, 0, 100, 0);
        waitForParameter(Q::EOT, 1, 100, 0);
    } catch (const WaitForParameterTimeout&) {
        // The master is stopped before the error leaves, and the internal time-out is replaced by
        // the public `Timeout`.
        writeParameter(Q::BREAK, 1);
        throw biss::exception::Timeout();
    }
    controller_->clearInputBuffer();
}

void Qz4::_initBissCommunication() {
    writeParameter(Q::BREAK, 1);
    initLeftRunning_ = false;
    writeParameter(Q::CMD, 1);
    if (readParameter(Q::EOT) != 0) {
        writeParameter(Q::BREAK, 1);
    }
    for (unsigned pass = 0; pass < 15; ++pass) {
        try {
            // Each pass is a full handshake with its own BREAK, followed by one more wait for EOT.
            _init();
        } catch (const communication_interface::Exception&) {
            writeParameter(Q::BREAK, 1);
            // A communication error is tolerated on the first pass only; that pass then goes on to
            // the EOT wait, which decides.
            if (pass != 0) {
                throw biss::exception::Timeout();
            }
        }
        try {
            waitForParameter(Q::EOT, 1, 100, 0);
        } catch (const WaitForParameterTimeout&) {
            writeParameter(Q::BREAK, 1);
            throw biss::exception::Timeout();
        }
    }
}

// The register protocol and the frame protocol choose one of three sequences: fourteen INSTR
// frames for SSI with BiSS C registers, fourteen INIT rounds for other frames with BiSS C
// registers, and a single INIT for BiSS B registers. A wait that ends the sequence with an error
// sends BREAK first.
void Qz4::initCommunication() {
    writeParameter(Q::BREAK, 1);
    initLeftRunning_ = false;
    if (readParameter(Q::EOT) == 0) {
        writeParameter(Q::BREAK, 1);
    }
    if (registerProtocol_ == RegisterProtocol::BISS_C && protocol_ == Protocol::SSI) {
        // Fourteen frames with CDM 0 end any control communication of the slaves.
        try {
            // The RV library neither reads the revision nor breaks between the frames.
            const bool early = !kRvLibrary && readParameter(Q::REVISION) <= 3;
            // Up to revision 3 the hold setting is written before the frames; later revisions and
            // the RV library skip this write.
            if (early) {
                writeParameter(Q::HOLDCDM, holdCdm_ ? 1 : 0);
            }
            for (unsigned pass = 0; pass < 14; ++pass) {
                writeParameter(Q::INSTR, 2);
                // INSTR returns to 0 once the instruction is done, so the next one is not written
                // over a pending one.
                waitForParameter(Q::INSTR, 0, 100, 0);
                if (early && holdCdm_) {
                    writeParameter(Q::BREAK, 1);
                }
            }
        } catch (const WaitForParameterTimeout&) {
            writeParameter(Q::BREAK, 1);
            throw biss::exception::CommunicationFailed(kSsiInitFailed);
        }
    } else if (registerProtocol_ == RegisterProtocol::BISS_C) {
        for (unsigned pass = 0; pass < 14; ++pass) {
            try {
                writeParameter(Q::INIT, 1);
            } catch (const communication_interface::Exception&) {
                writeParameter(Q::BREAK, 1);
                // A failed write is forgiven on the first pass only, and that pass still runs both
                // waits below.
                if (pass != 0) {
                    throw biss::exception::Timeout();
                }
            }
            try {
                // The limit follows the link settings: 14 frame durations plus 100 ms. With a
                // frame rate of 0 the estimate throws `ConfigurationFail`, which this handler does
                // not catch.
                waitForParameter(Q::INIT, 0, framesTimeoutMs(14), 0);
            } catch (const WaitForParameterTimeout&) {
                // The EOT wait decides.
            }
            try {
                waitForParameter(Q::EOT, 1, 100, 0);
            } catch (const WaitForParameterTimeout&) {
                writeParameter(Q::BREAK, 1);
                throw biss::exception::Timeout();
            }
        }
    } else if (registerProtocol_ == RegisterProtocol::BISS_B) {
        writeParameter(Q::INIT, 1);
        try {
            waitForParameter(Q::INIT, 0, 100, 0);
            waitForParameter(Q::EOT, 1, 100, 0);
        } catch (const WaitForParameterTimeout&) {
            writeParameter(Q::BREAK, 1);
            throw biss::exception::Timeout();
        }
    }
}

double Qz4::scanLineDelay() {
    // Finishes the front queued access first, because the INIT frame would otherwise cut into its
    // control communication.
    completeAsynchronousControlCommunication();
    writeParameter(Q::INIT, 1);
    // Only the low byte counts, in quarter master clocks. A value of 10 at 2 MHz gives 10 / 4 /
    // 2000000 = 1.25 us; the largest, 255, is 63.75 clocks.
    const auto quarterClocks = static_cast<double>(readParameter(Q::SCDATA1) & 0xFF);
    return quarterClocks / 4.0 / getMasterClock();
}

// ---- clocks and frame rate ----

void Qz4::writeClocks(std::uint8_t masterClockCode, std::uint8_t divisorCode) {
    // FREQR and FREQS share a register: they always go together.
    Registers registers;
    // Callers change one code and pass the stored one for the other, as a register written with
    // only one field would zero its neighbour.
    registers.setParameter(Q::FREQR, divisorCode);
    registers.setParameter(Q::FREQS, masterClockCode);
    controller_->writeQz4Registers(registers);
}

void Qz4::setMasterClock(double hertz) {
    const std::uint8_t code = masterClockValue.roundParameterByValue(hertz);
    // Checked before the chip is touched: a refused frequency leaves both the chip and the stored
    // code as they were.
    if (!attainable(hertz, masterClockValue.calcByParameter(code))) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    writeClocks(code, registerClockDivisorCode_);
    // Stored only after the write succeeded. The getter computes from this code, so it reports the
    // frequency attained, which may differ from the request by less than 1 Hz.
    masterClockCode_ = code;
}

double Qz4::getMasterClock() const {
    return masterClockValue.calcByParameter(masterClockCode_);
}

double Qz4::roundMasterClock(double hertz) const {
    // Gives the value a setter would choose, without the tolerance check and without hardware
    // access.
    return masterClockValue.calcByParameter(masterClockValue.roundParameterByValue(hertz));
}

Qz4::ValueIterator Qz4::nearestPossibleMasterClockValueIterator(double hertz) const {
    return masterClockValue.begin(masterClockValue.roundParameterByValue(hertz));
}

void Qz4::setFrameRate(double hertz) {
    const std::uint8_t code = frameRateValue.roundParameterByValue(hertz);
    // Infinity asks for frames back to back and skips the tolerance check, which it could not
    // pass.
    if (!std::isinf(hertz) && !attainable(hertz, frameRateValue.calcByParameter(code))) {
        throw std::invalid_argument("setFrameRate frequency not supported");
    }
    writeParameter(Q::FREQAGS, code);
    frameRateCode_ = code;
}

double Qz4::getFrameRate() const {
    return frameRateValue.calcByParameter(frameRateCode_);
}

double Qz4::roundFrameRate(double hertz) const {
    return frameRateValue.calcByParameter(frameRateValue.roundParameterByValue(hertz));
}

Qz4::ValueIterator Qz4::nearestPossibleFrameRateValueIterator() const {
    // Without a request, the iteration starts at the value nearest to 0 Hz.
    return nearestPossibleFrameRateValueIterator(0.0);
}

Qz4::ValueIterator Qz4::nearestPossibleFrameRateValueIterator(double hertz) const {
    return frameRateValue.begin(frameRateValue.roundParameterByValue(hertz));
}

void Qz4::setBissBRegisterCommunicationClockDivisor(double divisor) {
    const std::uint8_t code = bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor);
    // The tolerance of 1 is coarse for a divisor: a request may be accepted although the value
    // used differs by a fraction. The getter shows the value used.
    if (!attainable(divisor, bissBRegisterCommunicationClockDivisor.calcByParameter(code))) {
        throw std::invalid_argument(
            "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    }
    writeClocks(masterClockCode_, code);
    registerClockDivisorCode_ = code;
}

double Qz4::getBissBRegisterCommunicationClockDivisor() const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(registerClockDivisorCode_);
}

double Qz4::roundBissBRegisterCommunicationClockDivisor(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.calcByParameter(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

Qz4::ValueIterator Qz4::nearestPossibleBissBRegisterCommunicationClockDivisorIterator(double divisor) const {
    return bissBRegisterCommunicationClockDivisor.begin(
        bissBRegisterCommunicationClockDivisor.roundParameterByValue(divisor));
}

// ---- protocols, line interface, hold CDM ----

void Qz4::setProtocol(Protocol protocol) {
    if (protocol != protocol_) {
        // A change drops all queued accesses without their callbacks. Setting the same protocol
        // again keeps the queue and only rewrites the field.
        terminateAsynchronousControlCommunication();
    }
    switch (protocol) {
        case Protocol::BISS_C:
            writeParameter(Q::CFGCH1, 1);
            break;
        case Protocol::BISS_B:
            writeParameter(Q::CFGCH1, 0);
            break;
        case Protocol::SSI:
            writeParameter(Q::CFGCH1, 2);
            break;
    }
    protocol_ = protocol;
}

Protocol Qz4::getProtocol() const {
    return protocol_;
}

bool Qz4::isProtocol(Protocol protocol) const {
    return protocol == protocol_;
}

void Qz4::setRegisterProtocol(RegisterProtocol protocol) {
    if (protocol != registerProtocol_) {
        // Unlike `setProtocol`, this lets the front access finish under the old register protocol,
        // so its callback can still be called.
        completeAsynchronousControlCommunication();
    }
    switch (protocol) {
        case RegisterProtocol::BISS_C:
            writeParameter(Q::REGVERS, 1);
            break;
        case RegisterProtocol::BISS_B:
            writeParameter(Q::REGVERS, 0);
            break;
    }
    registerProtocol_ = protocol;
}

RegisterProtocol Qz4::getRegisterProtocol() const {
    return registerProtocol_;
}

bool Qz4::isRegisterProtocol(RegisterProtocol protocol) const {
    return protocol == registerProtocol_;
}

void Qz4::configurePhysicalInterface(PhysicalInterface physicalInterface) {
    // An unsupported type is refused before the adapter is switched, so the stored interface stays
    // valid.
    if (SUPPORTED_PHYSICAL_INTERFACES.count(physicalInterface) == 0) {
        throw std::invalid_argument("configure physical interface to a not supported type (" +
                                    biss::to_string(physicalInterface) + ")");
    }
    // The adapter knows only TTL on or off; each supported type other than TTL switches it off.
    controller_->enableTtl(physicalInterface == PhysicalInterface::TTL);
    physicalInterface_ = physicalInterface;
}

PhysicalInterface Qz4::getPhysicalInterface() const {
    return physicalInterface_;
}

std::set<PhysicalInterface> Qz4::getPhysicalInterfaceOptions() const {
    return SUPPORTED_PHYSICAL_INTERFACES;
}

void Qz4::enableHoldCdm() {
    // Changes only the stored flag. The chip learns of it when a later sequence writes HOLDCDM,
    // such as the SSI branch of `initCommunication`.
    holdCdm_ = true;
}

void Qz4::disableHoldCdm() {
    holdCdm_ = false;
}

bool Qz4::isHoldCdmActive() const {
    return holdCdm_;
}

const Qz4::CrcPolynomials& Qz4::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

// ---- estimates ----

double Qz4::approximateFrameDurationWithoutTimeout() const {
    // Counts 5 bits per frame plus 1 bit, the data and the CRC for each channel. One channel with
    // 26 data and 6 CRC bits gives 5 + 1 + 32 = 38 bits, or 19 us at 2 MHz.
    double bits = 5.0 + static_cast<double>(dataChannels_.size());
    for (const DataChannel& channel : dataChannels_) {
        bits += channel.getDataLength() + channel.getCrcLength();
    }
    return bits / getMasterClock();
}

double Qz4::approximateFrameDuration() const {
    // Adds a fixed 40 us whatever the clock, so the 19 us frame above counts as 59 us.
    return approximateFrameDurationWithoutTimeout() + 0.00004;
}

double Qz4::approximateDurationOfMultipleFrames(std::uint32_t frames) const {
    // Counts of 0 and 1 need no frame rate, so they give a result even where a rate of 0 would
    // throw.
    if (frames == 0) {
        return 0.0;
    }
    if (frames == 1) {
        return approximateFrameDuration();
    }
    const double rate = getFrameRate();
    // Handled apart because dividing by infinity would make all frames after the first cost
    // nothing. Back to back, 14 frames of 59 us take 826 us.
    if (std::isinf(rate)) {
        return frames * approximateFrameDuration();
    }
    if (rate == 0.0) {
        throw biss::exception::ConfigurationFail();
    }
    // Frames start one period apart, so only the last adds its own length: 14 frames of 59 us at 1
    // kHz take 13 ms + 59 us = 13.059 ms.
    return approximateFrameDuration() + (frames - 1) / rate;
}

// ---- the VO5Z's QZ4 ----

Qz4_Vo5z::Qz4_Vo5z(ControllerInterface* controller) : Qz4(controller) {}

// The name finds the map declared in `Qz4_Vo5z`, which hides the inherited one. Without this
// override, callers holding a `Qz4` pointer would get the base chip's polynomials.
const Qz4::CrcPolynomials& Qz4_Vo5z::getHardwareSupportedCrcPolynomials() const {
    return HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
}

}  // namespace biss::master
