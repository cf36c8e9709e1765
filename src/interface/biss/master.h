// The interface of a BiSS master chip, as the single-slave handle drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "common/chip/parameter_value_map.h"
#include "interface/biss/biss_types.h"
#include "interface/biss/data_channel.h"
#include "interface/biss/single_cycle_data_frame.h"

namespace biss {

/// Slave ids are bus positions 0 to 7, slave register addresses 0 to 127, counts 8-bit; clocks
/// and frame rates are in Hz. Implementations fix which exceptions each operation throws.
class Master {
public:
    using ValueIterator = chip::ParameterValueToValueMap<unsigned char>::iterator;

    Master() = default;
    virtual ~Master() = default;

    // Data channels.
    /// Appends a default channel and returns it.
    virtual DataChannel& addDataChannel() = 0;
    /// Appends a copy of the channel and returns the copy.
    virtual DataChannel& addDataChannel(const DataChannel& channel) = 0;
    /// The channel at the index; an index past the end throws std::out_of_range.
    virtual DataChannel& getDataChannel(unsigned int index) = 0;
    /// Removes the channel at the index, which must be below the channel count.
    virtual void removeDataChannel(unsigned int index) = 0;
    /// The channel list, read in every frame.
    virtual std::vector<DataChannel>& getDataChannels() = 0;

    /// Brings the master chip into its working state.
    virtual void initCommunication() = 0;
    /// Writes the channel list into the master chip.
    virtual void initPhysicalDataChannel() = 0;

    // Clocks and rates: set takes the nearest attainable value; round answers it without change.
    virtual void setMasterClock(double hertz) = 0;
    virtual double getMasterClock() const = 0;
    virtual double roundMasterClock(double hertz) const = 0;
    virtual ValueIterator nearestPossibleMasterClockValueIterator(double hertz) const = 0;

    virtual void setFrameRate(double hertz) = 0;
    virtual double getFrameRate() const = 0;
    virtual double roundFrameRate(double hertz) const = 0;
    /// The frame-rate table's entry nearest to 0.
    virtual ValueIterator nearestPossibleFrameRateValueIterator() const = 0;
    virtual ValueIterator nearestPossibleFrameRateValueIterator(double hertz) const = 0;

    virtual void setBissBRegisterCommunicationClockDivisor(double divisor) = 0;
    virtual double getBissBRegisterCommunicationClockDivisor() const = 0;
    virtual double roundBissBRegisterCommunicationClockDivisor(double divisor) const = 0;
    virtual ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(
        double divisor) const = 0;

    // Protocols and line interface.
    virtual void setProtocol(Protocol protocol) = 0;
    virtual Protocol getProtocol() const = 0;
    virtual bool isProtocol(Protocol protocol) const = 0;
    virtual void setRegisterProtocol(RegisterProtocol protocol) = 0;
    virtual RegisterProtocol getRegisterProtocol() const = 0;
    virtual bool isRegisterProtocol(RegisterProtocol protocol) const = 0;
    virtual void configurePhysicalInterface(PhysicalInterface physicalInterface) = 0;
    virtual PhysicalInterface getPhysicalInterface() const = 0;
    virtual std::set<PhysicalInterface> getPhysicalInterfaceOptions() const = 0;

    // Hold the CDM line during register writes.
    virtual void enableHoldCdm() = 0;
    virtual void disableHoldCdm() = 0;
    virtual bool isHoldCdmActive() const = 0;

    /// false unless the master can time out SSI writes.
    virtual bool isSsiWriteTimeoutSupported();
    /// Throws biss::exception::NotSupported unless the master can time out SSI writes; callers ask
    /// isSsiWriteTimeoutSupported() first.
    virtual void configSsiWriteTimeout(double timeout);

    // Single-cycle data; each read also carries queued asynchronous register traffic one step.
    virtual SingleCycleDataFrame readSingleCycleDataFrame() = 0;
    virtual std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) = 0;

    // Commands: IDA selects slaves (0 for all), the command number is 0 to 3.
    virtual void sendCommand(unsigned char ida, unsigned char command) = 0;
    virtual void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) = 0;
    /// sendCommand(0, 0).
    virtual void deactivateDataChannelsOfAllSlaves();
    /// sendCommand(0, 1).
    virtual void activateRegisterAndCommandCommunicationOfAllSlaves();
    /// sendCommand(0, 2).
    virtual void switchAllBusCouplersToBypass();

    // Slave registers.
    /// Returns the number of registers written.
    virtual std::uint32_t writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              const std::vector<unsigned char>& bytes) = 0;
    virtual void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                         const std::vector<unsigned char>& bytes) = 0;
    /// The bytes read; may be fewer than asked.
    virtual std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                          unsigned char count) = 0;

    // Asynchronous slave access: queued here, carried frame by frame by the following
    // single-cycle reads, the callback called inside the read that completes it.
    virtual void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                      std::vector<unsigned char> bytes,
                                                      std::function<void(unsigned int)> done) = 0;
    virtual void startAsynchronousReadSlaveRegisters(
        unsigned char slaveId, unsigned char address, unsigned char count,
        std::function<void(std::vector<unsigned char>)> done) = 0;
    virtual void startAsynchronousSendCommand(unsigned char ida, unsigned char command,
                                              std::function<void(unsigned short)> done) = 0;

    // The master chip's own registers.
    virtual void writeMasterRegister(unsigned char address, unsigned char value) = 0;
    virtual void writeMasterRegister(const std::map<unsigned char, unsigned char>& registers) = 0;
    virtual unsigned char readMasterRegister(unsigned char address) = 0;
    virtual std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address,
                                                                      unsigned int count) = 0;

    // Standard BiSS identification registers, read through readSlaveRegisters and combined most
    // significant byte first. Any other byte count than asked throws
    // biss::exception::RegisterCommunicationFailed.
    /// Registers 0x78 to 0x7D: a 48-bit value.
    std::uint64_t readSlaveDeviceId(unsigned char slaveId);
    /// Registers 0x42 and 0x43.
    std::uint16_t readSlaveProfileId(unsigned char slaveId);
    /// Registers 0x7E and 0x7F.
    std::uint16_t readSlaveManufacturerId(unsigned char slaveId);

protected:
    Master(const Master&) = default;
    Master& operator=(const Master&) = default;
};

}  // namespace biss
