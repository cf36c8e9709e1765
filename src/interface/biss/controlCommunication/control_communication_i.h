// Synchronous slave register access and commands.
#pragma once

#include <cstdint>
#include <vector>

namespace biss {

/// Not owned through this interface (its destructor is protected).
class ControlCommunicationI {
public:
    /// Writes consecutive registers from `address`; returns the number completely written.
    virtual std::uint32_t writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              std::vector<unsigned char> const& data) = 0;
    /// Reads `count` consecutive registers; the result may be shorter.
    virtual std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                          unsigned char count) = 0;
    /// Sends a command to the slaves selected by the IDA (0: all); returns the IDA answer.
    virtual unsigned char sendCommand(unsigned char ida, unsigned char command) = 0;
    virtual void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                         std::vector<unsigned char> const& data) = 0;
    virtual void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) = 0;

protected:
    ~ControlCommunicationI() = default;
};

}  // namespace biss
