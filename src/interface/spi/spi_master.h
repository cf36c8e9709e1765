// An SPI bus master that owns its slaves.
#pragma once

#include <vector>

#include "common/chip/parameter_value_map.h"
#include "interface/spi/spi_slave.h"
#include "interface/spi/spi_transfer.h"

namespace spi {

/// The interface holds no data and is never destroyed through its own type.
template <typename W, unsigned N, bool B>
class Master {
public:
    using SlaveType = Slave<W, N, B>;
    using ClockIterator = chip::ParameterValueToValueMap<unsigned short>::iterator;

    /// The slave with that index, in order of creation.
    virtual SlaveType* getSlave(unsigned index) = 0;
    /// Position of the achievable bus clock nearest to the frequency in the master's clock map.
    virtual ClockIterator nearestPossibleClockFrequencyValueIterator(double hertz) const = 0;
    /// The achievable bus clock nearest to the frequency, in hertz.
    virtual double roundClockFrequency(double hertz) const = 0;
    virtual void setClockFrequency(double hertz) = 0;
    /// Sets the mode of every slave.
    virtual void setSpiMode(Mode mode) = 0;
    /// Sets the slave-select polarity of every slave.
    virtual void setSlaveSelectInverted(bool inverted) = 0;
    /// All slaves, in order of creation.
    virtual std::vector<SlaveType*> getSlaves() = 0;

protected:
    Master() = default;
    Master(const Master&) = default;
    Master& operator=(const Master&) = default;
    ~Master() = default;
};

}  // namespace spi
