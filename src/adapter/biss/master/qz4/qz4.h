// The driver of the QZ4 BiSS master chip inside the RU4Z and VO5Z USB adapters: everything it
// does is writing and reading the chip's named register fields through an adapter controller.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "adapter/biss/master/qz4/qz4_constants.h"
#include "adapter/biss/master/qz4/qz4_controller_interface.h"
#include "adapter/biss/master/qz4/qz4_parameter_map.h"
#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/control_communication_flow.h"
#include "interface/biss/master.h"

namespace biss::master {

/// The QZ4 master. It holds its controller without owning it; the controller must outlive it.
/// One object must not be used from two threads at once.
///
/// Every register field written alone rewrites its whole register with all other bits 0;
/// fields that share a register and must keep each other are written together in one map.
/// Every wait polls a field against a time-out in milliseconds.
class Qz4 : public biss::Master, public Qz4Constants {
public:
    using ControllerInterface = Qz4ControllerInterface;
    using Registers = chip::RegisterMap<std::uint8_t, std::uint8_t>;
    using Field = Qz4ParameterMap::Parameter;
    using CrcPolynomials = std::map<std::uint32_t, std::uint8_t>;

    /// Most registers of one slave register access; longer accesses are split.
    static constexpr unsigned REGNUM_MAX = 64;
    static constexpr unsigned HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS = 8;

    /// The settings of one hardware single-cycle data channel, as last written to the chip.
    struct DataChannelParameter {
        std::uint8_t grayOrStopBit = 0;  // GRAYS / LSTOP
        std::uint8_t enabled = 0;        // ENSCD
        std::uint8_t length = 0;         // SCDLEN: bits received - 1
        std::uint8_t crcSelect = 0;      // SELCRCS: 0 CRC by length, 1 by polynomial
        std::uint8_t crc = 0;            // SCRCLEN or SCRCPOLY
        std::uint16_t crcStart = 0;      // SCRCSTART
        std::uint8_t actuator = 0;       // the channel's flag in ACTnSENS

        friend bool operator==(const DataChannelParameter&, const DataChannelParameter&) = default;
    };
    using DataChannelParameters = std::array<DataChannelParameter, HARDWARE_SUPPORTED_NUMBER_OF_DATACHANNELS>;

    /// A field did not reach the expected value in time. Never leaves the class.
    class WaitForParameterTimeout : public biss::exception::Timeout {};

    /// Sets the defaults (2 MHz, frames back to back, BiSS C frames and registers) and runs the
    /// start-up handshake; throws what the handshake throws.
    explicit Qz4(ControllerInterface* controller);
    ~Qz4() override;
    Qz4(const Qz4&) = delete;
    Qz4& operator=(const Qz4&) = delete;

    // ---- data channels (no hardware access) ----
    DataChannel& addDataChannel() override;
    DataChannel& addDataChannel(const DataChannel& channel) override;
    DataChannel& getDataChannel(unsigned int index) override;
    /// An index at or beyond the count removes nothing.
    void removeDataChannel(unsigned int index) override;
    std::vector<DataChannel>& getDataChannels() override;

    void initCommunication() override;
    /// Writes the settings of the hardware channels for the current channel list.
    void initPhysicalDataChannel() override;

    // ---- link settings; every setter writes the chip, then keeps the code ----
    void setMasterClock(double hertz) override;
    double getMasterClock() const override;
    double roundMasterClock(double hertz) const override;
    ValueIterator nearestPossibleMasterClockValueIterator(double hertz) const override;

    void setFrameRate(double hertz) override;
    double getFrameRate() const override;
    double roundFrameRate(double hertz) const override;
    ValueIterator nearestPossibleFrameRateValueIterator() const override;
    ValueIterator nearestPossibleFrameRateValueIterator(double hertz) const override;

    void setBissBRegisterCommunicationClockDivisor(double divisor) override;
    double getBissBRegisterCommunicationClockDivisor() const override;
    double roundBissBRegisterCommunicationClockDivisor(double divisor) const override;
    ValueIterator nearestPossibleBissBRegisterCommunicationClockDivisorIterator(
        double divisor) const override;

    void setProtocol(Protocol protocol) override;
    Protocol getProtocol() const override;
    bool isProtocol(Protocol protocol) const override;
    void setRegisterProtocol(RegisterProtocol protocol) override;
    RegisterProtocol getRegisterProtocol() const override;
    bool isRegisterProtocol(RegisterProtocol protocol) const override;
    void configurePhysicalInterface(PhysicalInterface physicalInterface) override;
    /// RS422 until the first configurePhysicalInterface (the adapter starts with RS-422 levels).
    PhysicalInterface getPhysicalInterface() const override;
    std::set<PhysicalInterface> getPhysicalInterfaceOptions() const override;

    void enableHoldCdm() override;
    void disableHoldCdm() override;
    bool isHoldCdmActive() const override;

    // ---- single-cycle data ----
    SingleCycleDataFrame readSingleCycleDataFrame() override;
    std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override;

    // ---- commands and registers ----
    void sendCommand(unsigned char ida, unsigned char command) override;
    void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) override;
    std::uint32_t writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                      const std::vector<unsigned char>& bytes) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 const std::vector<unsigned char>& bytes) override;
    /// A count of 0 reads 128 registers.
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              std::vector<unsigned char> bytes,
                                              std::function<void(unsigned int)> done) override;
    void startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address,
                                             unsigned char count,
                                             std::function<void(std::vector<unsigned char>)> done) override;
    /// Always throws std::runtime_error "not implemented".
    void startAsynchronousSendCommand(unsigned char ida, unsigned char command,
                                      std::function<void(unsigned short)> done) override;
    void writeMasterRegister(unsigned char address, unsigned char value) override;
    void writeMasterRegister(const std::map<unsigned char, unsigned char>& registers) override;
    unsigned char readMasterRegister(unsigned char address) override;
    /// Every pair the adapter delivers (the adapter adds the status register 0xF0).
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address,
                                                              unsigned int count) override;

    /// CRC polynomials (with their top term) that the master checks itself, with their lengths.
    virtual const CrcPolynomials& getHardwareSupportedCrcPolynomials() const;

    // ---- register-field primitives ----
    Registers writeParameter(const Field& field, unsigned long long value);
    unsigned long long readParameter(const Field& field);
    /// Polls the field until it holds `expected`; throws WaitForParameterTimeout once `timeoutMs`
    /// have passed after a read that did not match.
    void waitForParameter(const Field& field, unsigned long long expected, std::uint32_t timeoutMs,
                          std::uint32_t pollDelayMs);

    // ---- estimates, in seconds ----
    double approximateFrameDurationWithoutTimeout() const;
    double approximateFrameDuration() const;
    /// Throws biss::exception::ConfigurationFail for a frame rate of 0.
    double approximateDurationOfMultipleFrames(std::uint32_t frames) const;

    // ---- data-channel planning ----
    bool isDataChannelCrcSoftwareChecked(const DataChannel& channel) const;
    unsigned numberOfPhysicalDataChannels(const DataChannel& channel) const;
    DataChannelParameters createDataChannelParameters(const std::vector<DataChannel>& channels) const;
    /// The registers to read after a frame, for the settings last written.
    std::vector<std::uint8_t> genSingleCycleRegReadAddresses() const;
    SingleCycleDataFrame evaluateSingleCycleResults(const Registers& results) const;
    const DataChannelParameters& getDataChannelParameters() const { return channelSettings_; }

    // ---- control communication outside the hardware register access ----
    /// One control frame with the CDM chosen by the slaves' CDS; returns the CDS received.
    bool sendControlCommunication(bool cdmIfCdsLow, bool cdmIfCdsHigh);
    /// Runs the front queued access to its end; its callback is called only when it completed.
    void completeAsynchronousControlCommunication();
    /// Drops the front queued access without calling its callback.
    void terminateCurrentAsynchronousControlCommunication();
    /// Drops every queued access without calling the callbacks.
    void terminateAsynchronousControlCommunication();
    std::size_t pendingAsynchronousControlCommunications() const { return queue_.size(); }

    /// Line delay in seconds, measured by an INIT frame.
    double scanLineDelay();
    /// Start-up handshake: BREAK, INIT, wait for INIT to clear and EOT.
    void _init();
    /// Another start sequence, not used by the single-slave handle.
    void _initBissCommunication();

private:
    using Flow = biss::ControlCommunicationFlow;
    struct QueueEntry {
        std::shared_ptr<Flow> flow;
        std::function<void(Flow*)> done;
        /// A register read riding on the sensor frames: only the newest one is waited for.
        bool read = false;
    };

    void configureDefaultParameters();
    void writeClocks(std::uint8_t masterClockCode, std::uint8_t divisorCode);

    /// The milliseconds of `frames` frames plus 100 ms.
    std::uint32_t framesTimeoutMs(std::uint32_t frames) const;
    /// How a wait that timed out stops the master before it fails: BREAK, with AGS = 0 first,
    /// and with INIT = 1 after.
    enum class Stop { Break, AgsBreak, AgsBreakInit };
    /// Waits for a field without poll delay; on a time-out stops the master and throws `failure`.
    template <typename Failure>
    void waitOrFail(const Field& field, unsigned long long expected, std::uint32_t timeoutMs, Stop stop,
                    const Failure& failure);

    /// Before a new instruction after a time-out that ended with INIT = 1: an INIT still running
    /// (the master did not recover) is stopped with BREAK, so that the instruction is taken.
    void stopInitLeftRunning();

    Registers accessSettings(bool write, std::uint8_t slaveId, std::uint8_t address, std::size_t count) const;
    Registers readStatus();
    std::uint32_t writeSlaveRegisterPiece(std::uint8_t slaveId, std::uint8_t address,
                                          const std::vector<unsigned char>& bytes);
    void writeSlaveRegistersBitByBit(std::uint8_t slaveId, std::uint8_t address,
                                     const std::vector<unsigned char>& bytes);
    void holdCdmControlFrame(bool cdm);
    std::vector<unsigned char> readSlaveRegisterPiece(std::uint8_t slaveId, std::uint8_t address,
                                                      std::uint32_t count);

    /// The INSTR code of this frame's control bits.
    std::uint8_t frameStepInstruction() const;
    /// Hands the frame's CDS to the front flow and completes it when it is done.
    void frameStepAfter(const Registers& results);
    /// Removes the front entry (and its flow's frame counts) from the queue.
    QueueEntry removeFrontEntry();
    /// Removes the front entry and calls its callback.
    void finishFrontEntry();
    /// Takes the queued register reads out of the queue, without their callbacks, before a new
    /// read is queued.
    void withdrawQueuedReads();

    ControllerInterface* controller_;
    std::uint8_t masterClockCode_ = 0;
    std::uint8_t frameRateCode_ = 0;
    std::uint8_t registerClockDivisorCode_ = 0;
    Protocol protocol_ = Protocol::BISS_C;
    RegisterProtocol registerProtocol_ = RegisterProtocol::BISS_C;
    PhysicalInterface physicalInterface_ = PhysicalInterface::RS422;
    DataChannelParameters channelSettings_{};
    std::vector<DataChannel> dataChannels_;
    std::deque<QueueEntry> queue_;
    std::uint32_t leadInFrames_ = 0;  // frames with CDM 0 sent before the front flow
    std::uint32_t flowFrames_ = 0;    // frames of the front flow sent
    bool holdCdm_ = false;
    bool initLeftRunning_ = false;  // a time-out was answered with INIT = 1, not waited for
};

/// The QZ4 of the VO5Z adapter, which also checks the usual BiSS CRC polynomials itself.
class Qz4_Vo5z : public Qz4 {
public:
    static inline const CrcPolynomials& HARDWARE_SUPPORTED_CRC_POLYNOMIALS =
        Qz4Vo5zConstants::HARDWARE_SUPPORTED_CRC_POLYNOMIALS;

    explicit Qz4_Vo5z(ControllerInterface* controller);

    const CrcPolynomials& getHardwareSupportedCrcPolynomials() const override;
};

}  // namespace biss::master
