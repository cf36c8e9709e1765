// The simulated NL chip as a slave on the simulated BiSS bus.
//
// Register accesses reach the chip model as they come. In SSI mode (parameter 82) the chip sends
// SSI frames: no CDS comes back and it never starts a register byte the master reads, so register
// reads fail on every master. It still takes register writes: under the SSI protocol the masters
// send a register write blind (they drive the header and the bits without waiting for the slave's
// answers), and the chip follows the CDM bits as in BiSS, which is how the switch-to-BiSS command
// written with the SSI link set-up reaches it.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/biss/personalities/nl/nl_chip.h"
#include "sim/biss/personality.h"

namespace sim::biss {
class Bus;
}

namespace sim::nl {

class NlBissFront : public biss::Personality {
public:
    explicit NlBissFront(std::shared_ptr<NlChip> chip);

    std::uint8_t readRegister(biss::Slave& slave, std::uint8_t address) override;
    void writeRegister(biss::Slave& slave, std::uint8_t address, std::uint8_t value) override;
    bool accepts(biss::Slave& slave, std::uint8_t address, bool write) override;
    /// Every frame the single-cycle data follow the chip's settings and values as they are now.
    void frame(biss::Slave& slave) override;

    NlChip& chip() { return *chip_; }

private:
    std::shared_ptr<NlChip> chip_;
};

/// Attaches a freshly powered NL chip at a slave id (0..7) of the bus, replacing what was there.
NlBissFront& attachNl(biss::Bus& bus, std::uint8_t id);
/// The NL chip at a slave id, or null when there is none.
NlBissFront* nlAt(const biss::Bus& bus, std::uint8_t id);

}  // namespace sim::nl
