// What makes a simulated slave a particular chip: side effects of register access and
// commands, and how its position moves.
#pragma once

#include <cstdint>

namespace sim::biss {

class Slave;

/// Chip models derive from this and are handed to Slave::setPersonality. The default
/// behaviour is a plain register file.
class Personality {
public:
    virtual ~Personality() = default;

    /// A register byte the master reads; called in the frame that carries the slave's start bit.
    virtual std::uint8_t readRegister(Slave& slave, std::uint8_t address);
    /// A register byte the master wrote with a correct CRC.
    virtual void writeRegister(Slave& slave, std::uint8_t address, std::uint8_t value);
    /// Whether the slave takes a register access at this address: a refused byte never gets its
    /// start bit, as a chip signals a protected register. Asked before every byte.
    virtual bool accepts(Slave& slave, std::uint8_t address, bool write);
    /// A command (0 to 3) that selected this slave.
    virtual void command(Slave& slave, std::uint8_t command);
    /// Called at the start of every frame, before the slave answers it (positions may move here).
    virtual void frame(Slave& slave);
};

}  // namespace sim::biss
