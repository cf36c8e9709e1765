/*
 * Runs an SPI bus through the MPSSE engine of an FTDI bridge and keeps the state its slaves share:
 * the divisor last sent and the mode of the clock line. Construction and reset both set the pins
 * first and then send the divisor. Message data does not pass through here: slaves made by
 * addSlave queue it on the same engine and call back when their own divisor differs from the bus.
 * Mode and select polarity changes go from the master to each slave. The master owns the slaves,
 * so pointers to them die with it.
 */
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode.h"

#include <cmath>
#include <stdexcept>

#include "common/communication_exceptions.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"

namespace usb {

namespace {
constexpr unsigned char kSetClockDivisor = 0x86;
constexpr unsigned char kLoopbackOff = 0x85;
}  // namespace

const chip::ParameterValueToValueMap<unsigned short> FtdiMPSSESpiMode::masterClockValue{
    chip::ParameterValueMapper<unsigned short>(
        0, 65535, [](unsigned short code) { return FtdiMPSSE::kBaseClockHz / (static_cast<double>(code) + 1.0); },
        [](double hertz) -> long long {
            // Adding 0.5 before the floor rounds the ratio to the nearest whole number, and the 1
            // taken off undoes the + 1 of the forward formula. From 6 MHz, 1 MHz gives 6 and so
            // code 5; 4 MHz gives 1.5, which rounds to 2 and so code 1, or 3 MHz.
            return chip::codeFromDouble(std::floor(FtdiMPSSE::kBaseClockHz / hertz + 0.5) - 1.0);
        })};

FtdiMPSSESpiMode::FtdiMPSSESpiMode(FtdiMPSSE& mpsse)
    : mpsse_(mpsse), clockPin_(mpsse, 0), dataOutPin_(mpsse, 1), dataInPin_(mpsse, 2) {
    setUpPins();
    writeClockCommand(0, true);
    clockDivisor_ = 0;
    mpsse_.purgeReadBuffer();
    clockPin_.set(false);
}

FtdiMPSSESpiMode::~FtdiMPSSESpiMode() {
    for (FtdiMPSSESpiModeSlave* slave : slaves_) {
        delete slave;
    }
}

void FtdiMPSSESpiMode::setUpPins() {
    clockPin_.configAsOutput(true);
    dataOutPin_.configAsOutput(true);
    dataInPin_.configAsOutput(false);
    clockPin_.set(false);
    dataOutPin_.set(false);
    dataInPin_.set(false);
}

void FtdiMPSSESpiMode::writeClockCommand(std::uint16_t divisor, bool loopbackOff) {
    // Written straight to the bridge; the set-up does not look at the result.
    const unsigned char command[] = {kSetClockDivisor, static_cast<unsigned char>(divisor & 0xFF),
                                     static_cast<unsigned char>(divisor >> 8), kLoopbackOff};
    std::uint32_t written = 0;
    mpsse_.ftdi().write(command, loopbackOff ? 4 : 3, &written);
}

void FtdiMPSSESpiMode::setClockIdle(spi::Mode mode) {
    if (mode == spi::Mode::Mode0) {
        clockPin_.set(false);
    } else if (mode == spi::Mode::Mode2) {
        clockPin_.set(true);
    } else {
        throw exception::CommunicationFailed("SPI mode not supported");
    }
}

void FtdiMPSSESpiMode::resetDevice() {
    mpsse_.resetDevice();
    setUpPins();
    // The bridge runs at the divisor resent here, which clockDivisor keeps naming.
    writeClockCommand(clockDivisor_, true);
    mpsse_.purgeReadBuffer();
    // Has to follow setUpPins(), which leaves the clock low; in Mode2 this raises it again.
    setClockIdle(spiMode_);
}

// An index past the last slave throws std::out_of_range.
FtdiMPSSESpiMode::SlaveType* FtdiMPSSESpiMode::getSlave(unsigned index) { return slaves_.at(index); }

FtdiMPSSESpiMode::ClockIterator FtdiMPSSESpiMode::nearestPossibleClockFrequencyValueIterator(double hertz) const {
    return masterClockValue.begin(masterClockValue.roundParameterByValue(hertz));
}

double FtdiMPSSESpiMode::roundClockFrequency(double hertz) const {
    return masterClockValue.calcByParameter(masterClockValue.roundParameterByValue(hertz));
}

void FtdiMPSSESpiMode::setClockFrequency(double hertz) {
    const unsigned short code = masterClockValue.roundParameterByValue(hertz);
    // Negated so that a NaN difference is refused as well.
    if (!(std::fabs(hertz - masterClockValue.calcByParameter(code)) < 1.0)) {
        throw std::invalid_argument("setMasterClock frequency not supported");
    }
    if (code != clockDivisor_) {
        const unsigned char command[] = {kSetClockDivisor, static_cast<unsigned char>(code & 0xFF),
                                         static_cast<unsigned char>(code >> 8)};
        std::uint32_t written = 0;
        const Ftdi::Status status = mpsse_.ftdi().write(command, 3, &written);
        if (status != FT_OK || written < 3) {
            throw exception::CommunicationFailed();
        }
    }
    // Stored only after a complete write, so a failed one leaves the old divisor here and the next
    // call sends the command again.
    clockDivisor_ = code;
}

void FtdiMPSSESpiMode::setSpiMode(spi::Mode mode) {
    // The first slave to get a new mode moves the clock line and records the mode in the master;
    // the others then find it there and just store it.
    for (FtdiMPSSESpiModeSlave* slave : slaves_) {
        slave->setSpiMode(mode);
    }
}

void FtdiMPSSESpiMode::setSlaveSelectInverted(bool inverted) {
    for (FtdiMPSSESpiModeSlave* slave : slaves_) {
        slave->setSlaveSelectInverted(inverted);
    }
}

std::vector<FtdiMPSSESpiMode::SlaveType*> FtdiMPSSESpiMode::getSlaves() {
    return std::vector<SlaveType*>(slaves_.begin(), slaves_.end());
}

FtdiMPSSESpiModeSlave* FtdiMPSSESpiMode::addSlave(gpio::OutputPin& selectPin) {
    auto* slave = new FtdiMPSSESpiModeSlave(*this, selectPin);
    try {
        slaves_.push_back(slave);
    } catch (...) {
        // The slave is not in slaves_ yet, so the destructor would not free it.
        delete slave;
        throw;
    }
    return slave;
}

}  // namespace usb
