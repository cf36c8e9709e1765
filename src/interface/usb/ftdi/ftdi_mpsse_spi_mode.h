// The bridge as an SPI bus: clock on pin 0, data out on pin 1, data in on pin 2, one slave per
// select pin. The master owns the bus clock divisor and the clock-line mode shared by all
// slaves; each slave turns its messages into one MPSSE command stream.
#pragma once

#include <cstdint>
#include <vector>

#include "common/chip/parameter_value_map.h"
#include "interface/spi/spi_master.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"

namespace usb {

class FtdiMPSSESpiModeSlave;

class FtdiMPSSESpiMode final : public spi::Master<unsigned char, 8u, true> {
public:
    /// Bus clock divisor codes 0 to 65535: code d is 6 MHz / (d + 1).
    static const chip::ParameterValueToValueMap<unsigned short> masterClockValue;

    /// Sets the bus lines up: clock and data out low outputs, data in an input, 6 MHz.
    explicit FtdiMPSSESpiMode(FtdiMPSSE& mpsse);
    /// Deletes the slaves.
    ~FtdiMPSSESpiMode();
    FtdiMPSSESpiMode(const FtdiMPSSESpiMode&) = delete;
    FtdiMPSSESpiMode& operator=(const FtdiMPSSESpiMode&) = delete;

    /// Resets the bridge and sets the bus up again at the current divisor and mode.
    void resetDevice();

    SlaveType* getSlave(unsigned index) override;
    ClockIterator nearestPossibleClockFrequencyValueIterator(double hertz) const override;
    double roundClockFrequency(double hertz) const override;
    /// Sends the divisor when it changes; a frequency more than 1 Hz from every achievable clock
    /// throws std::invalid_argument "setMasterClock frequency not supported".
    void setClockFrequency(double hertz) override;
    void setSpiMode(spi::Mode mode) override;
    void setSlaveSelectInverted(bool inverted) override;
    std::vector<SlaveType*> getSlaves() override;

    /// A new slave selected by `selectPin`, which must outlive it.
    FtdiMPSSESpiModeSlave* addSlave(gpio::OutputPin& selectPin);

    FtdiMPSSE& engine() const { return mpsse_; }
    std::uint16_t clockDivisor() const { return clockDivisor_; }
    spi::Mode spiMode() const { return spiMode_; }

private:
    friend class FtdiMPSSESpiModeSlave;

    /// The bus pins and the clock command (steps shared by construction and reset).
    void setUpPins();
    void writeClockCommand(std::uint16_t divisor, bool loopbackOff);
    /// Drives the clock line to its idle level for the mode at once.
    void setClockIdle(spi::Mode mode);

    FtdiMPSSE& mpsse_;
    std::vector<FtdiMPSSESpiModeSlave*> slaves_;
    std::uint16_t clockDivisor_ = 0;
    spi::Mode spiMode_ = spi::Mode::Mode0;
    FtdiMPSSEPin clockPin_;
    FtdiMPSSEPin dataOutPin_;
    FtdiMPSSEPin dataInPin_;
};

}  // namespace usb
