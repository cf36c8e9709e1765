// One device on an SPI bus, behind its slave-select pin.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/chip/parameter_value_map.h"
#include "interface/gpio/pin.h"
#include "interface/spi/spi_transfer.h"

namespace spi {

/// W is the word type, N the word length in bits. The interface holds no data and is never
/// destroyed through its own type; slaves are destroyed through their concrete type.
template <typename W, unsigned N, bool B>
class Slave {
public:
    using Word = W;
    using Words = std::vector<W>;
    using ClockIterator = chip::ParameterValueToValueMap<unsigned short>::iterator;

    virtual ClockIterator nearestPossibleClockFrequencyValueIterator(double hertz) const = 0;
    virtual double roundClockFrequency(double hertz) const = 0;
    virtual void setClockFrequency(double hertz) = 0;
    virtual double getClockFrequency() const = 0;
    virtual void setSpiMode(Mode mode) = 0;
    /// false: the select line is high while selected; true: low while selected.
    virtual void setSlaveSelectInverted(bool inverted) = 0;
    virtual bool isSlaveSelectInverse() const = 0;
    virtual void selectSlave() = 0;
    virtual void deselectSlave() = 0;
    virtual bool isSlaveSelected() const = 0;
    /// Sends one message, framed by the slave select when `select` is set, and returns the words
    /// clocked in during it.
    virtual Words transfer(const Words& message, bool select) = 0;

    /// Sends the messages in order, each framed by the slave select, and returns one reply per
    /// message. This form makes no pause between messages; implementations that pace messages at
    /// `frequency` per second override it. A frequency of exactly 0 is refused before anything is
    /// sent.
    virtual std::vector<Words> transfers(const std::vector<Words>& messages, double frequency) {
        if (frequency == 0.0) {
            throw std::invalid_argument("Wrong SPI transfers frequency, " + std::to_string(frequency));
        }
        std::vector<Words> replies;
        replies.reserve(messages.size());
        for (const Words& message : messages) {
            replies.push_back(transfer(message, true));
        }
        return replies;
    }

    virtual void writeOnlyTransfers(const std::vector<Words>& messages) = 0;
    virtual void writeOnlyTransfers(const std::vector<Words>& messages, double frequency) = 0;
    virtual gpio::OutputPin* getSlaveSelectPin() const = 0;
    /// Sends the first `count` messages of the list in one burst; 0 when there is nothing to
    /// send, 1 when done.
    virtual int transferFirstMessageMultiple(Master_Transfer* list, unsigned count) = 0;
    /// Sends the whole list in one burst with its pauses; 0 when there is nothing to send, 1 when
    /// done.
    virtual int transfer(Master_Transfer* list) = 0;

protected:
    Slave() = default;
    Slave(const Slave&) = default;
    Slave& operator=(const Slave&) = default;
    ~Slave() = default;
};

}  // namespace spi
