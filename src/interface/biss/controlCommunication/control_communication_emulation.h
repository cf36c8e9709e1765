// Register access and commands for a master that only sends frames with a chosen CDM.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_i.h"
#include "interface/biss/controlCommunication/package_based_multi_cycle_data_i.h"

namespace biss {

/// Runs a control-communication flow over a master's CDM interface. Runs of CDM bits that do
/// not depend on a CDS go out as bursts of at most 64 frames; only frames whose CDM follows
/// their own CDS go one by one. Every access starts with 14 frames with CDM 0.
class ControlCommunicationEmulation : public ControlCommunicationI {
public:
    /// `master` is not owned and must outlive the emulation.
    explicit ControlCommunicationEmulation(PackageBasedMultiCycleDataI* master);
    /// With `cdsIgnoring` register writes ignore every CDS (a link without CDS, as SSI).
    ControlCommunicationEmulation(PackageBasedMultiCycleDataI* master, bool cdsIgnoring);
    ~ControlCommunicationEmulation() = default;

    /// Failures before the first complete byte throw biss::exception::RegisterAccessFailed;
    /// later ones shorten the count.
    std::uint32_t writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                      std::vector<unsigned char> const& data) override;
    /// Always with the CDS respected. A start-bit time-out or wrong read/write echo before the
    /// first byte throws biss::exception::RegisterAccessFailed; every other register
    /// communication failure shortens the result.
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    unsigned char sendCommand(unsigned char ida, unsigned char command) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 std::vector<unsigned char> const& data) override;
    /// Commands cannot be sent with the CDS ignored: ends with std::runtime_error "not implemented".
    void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) override;

    /// One frame with this CDM whatever the CDS.
    void sendCDM(bool cdm);

private:
    void leadIn();
    void reducedLeadIn();

    PackageBasedMultiCycleDataI* master;
    bool cdsIgnoring = false;
};

/// Drives a flow to its end over the master; exceptions of the flow or of the master leave at
/// once, the flow keeping what it gathered. Instantiated for the read, write and command flows.
template <typename Flow>
void executeCommandFlow(Flow& flow, PackageBasedMultiCycleDataI* master, bool cdsIgnoring);

}  // namespace biss
