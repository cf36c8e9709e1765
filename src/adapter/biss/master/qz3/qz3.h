// The driver of the QZ3 BiSS master chip in the ZI3V adapter: settings, data channels and their
// hardware plan, single-cycle data, control bits for register access and commands, and the
// chip's own register-access engine, all through the chip's register channel.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "adapter/biss/master/qz3/qz3_parameter_map.h"
#include "adapter/biss/master/qz3/register_communication.h"
#include "common/chip/parameter_value_map.h"
#include "common/chip/register_map.h"
#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/control_communication_flow.h"
#include "interface/biss/controlCommunication/package_based_multi_cycle_data_i.h"
#include "interface/biss/master.h"

namespace biss::master {

class FtdiMpsseQz3RegisterCommunication;

class Qz3 : public biss::Master, private biss::PackageBasedMultiCycleDataI {
public:
    using RegisterImage = chip::RegisterMap<unsigned char, unsigned char>;
    using Channel = RegisterCommunication<RegisterImage>;
    using Field = chip::Parameter<unsigned char, unsigned long long, unsigned char>;

    /// The settings of one of the chip's three hardware data channels (its QZ3 field values).
    struct DataChannelParameter {
        unsigned char actnSens = 0;
        unsigned char enSens = 0;
        unsigned char sdLen = 0;
        unsigned char invCrcs = 0;
        unsigned char sensCrcPoly = 0;
        unsigned char gray = 0;

        friend bool operator==(const DataChannelParameter&, const DataChannelParameter&) = default;
    };
    using DataChannelParameters = std::array<DataChannelParameter, 3>;

    /// A frame of a burst was still running when its result was read back after the pause: the
    /// frames on the line are longer than the pause allowed them (or the chip hangs). The chip's
    /// activity has been cancelled with BREAK.
    class FrameOutlastsPause : public biss::exception::ConfigurationFail {
    public:
        FrameOutlastsPause() : ConfigurationFail("GETSENS (in the BiSS Master IP) is not completed") {}
    };

    /// A field poll that ran out of time. Only a handler for this class catches it.
    class WaitForParameterTimeout : private biss::exception::Timeout {
    public:
        WaitForParameterTimeout() = default;
    };

    /// Master clock (FREQS) in Hz: codes 0-15 and 17-31.
    static const chip::ParameterValueToValueMap<unsigned char> masterClockValue;
    /// Frame rate (FREQAGS) in Hz: codes 0-255 in two overlapping ranges.
    static const chip::ParameterValueToValueMap<unsigned char> frameRateValue;
    /// Clock divisor of BiSS B register communication (FREQR): codes 0-7, 2 to 256.
    static const chip::ParameterValueToValueMap<unsigned char> bissBRegisterCommunicationClockDivisor;
    static const std::set<biss::PhysicalInterface> SUPPORTED_PHYSICAL_INTERFACES;
    /// Nothing fills it: which polynomials the chip checks follows the rule of
    /// isDataChannelCrcSoftwareChecked.
    static const std::map<std::uint32_t, std::uint8_t> HARDWARE_SUPPORTED_CRC_POLYNOMIALS;
    /// Most slave registers of one BiSS B register access (the register-data buffer).
    static constexpr std::uint32_t REGNUM_MAX = 32;

    /// Writes the default clock, frame rate and protocols, initialises the register channel and
    /// disables the three hardware channels. The channel must outlive the driver.
    explicit Qz3(Channel& registerCommunication);
    /// Writes nothing; queued asynchronous accesses are dropped.
    ~Qz3() override;
    Qz3(const Qz3&) = delete;
    Qz3& operator=(const Qz3&) = delete;

    // ---- data channels ----
    biss::DataChannel& addDataChannel() override;
    biss::DataChannel& addDataChannel(const biss::DataChannel& channel) override;
    biss::DataChannel& getDataChannel(unsigned int index) override;
    void removeDataChannel(unsigned int index) override;
    std::vector<biss::DataChannel>& getDataChannels() override;

    void initCommunication() override;
    /// Plans the hardware channels for the channel list and writes them in one burst.
    void initPhysicalDataChannel() override;

    // ---- settings ----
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
    void setProtocol(biss::Protocol protocol) override;
    biss::Protocol getProtocol() const override;
    bool isProtocol(biss::Protocol protocol) const override;
    void setRegisterProtocol(biss::RegisterProtocol protocol) override;
    biss::RegisterProtocol getRegisterProtocol() const override;
    bool isRegisterProtocol(biss::RegisterProtocol protocol) const override;
    void configurePhysicalInterface(biss::PhysicalInterface physicalInterface) override;
    biss::PhysicalInterface getPhysicalInterface() const override;
    std::set<biss::PhysicalInterface> getPhysicalInterfaceOptions() const override;
    void enableHoldCdm() override;
    void disableHoldCdm() override;
    bool isHoldCdmActive() const override;
    bool isSsiWriteTimeoutSupported() override;
    void configSsiWriteTimeout(double seconds) override;

    // ---- single-cycle data ----
    biss::SingleCycleDataFrame readSingleCycleDataFrame() override;
    std::vector<biss::SingleCycleDataFrame> readSingleCycleDataFrames(unsigned int count) override;

    // ---- commands and registers ----
    void sendCommand(unsigned char ida, unsigned char command) override;
    /// Commands cannot be carried by reduced frames: refused with std::runtime_error
    /// "not implemented" before anything is sent.
    void sendCommandViaReducedBissFrames(unsigned char ida, unsigned char command) override;
    std::uint32_t writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                      const std::vector<unsigned char>& data) override;
    void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                 const std::vector<unsigned char>& data) override;
    std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                  unsigned char count) override;
    void startAsynchronousWriteSlaveRegisters(unsigned char slaveId, unsigned char address,
                                              std::vector<unsigned char> data,
                                              std::function<void(unsigned int)> done) override;
    void startAsynchronousReadSlaveRegisters(unsigned char slaveId, unsigned char address,
                                             unsigned char count,
                                             std::function<void(std::vector<unsigned char>)> done) override;
    void startAsynchronousSendCommand(unsigned char ida, unsigned char command,
                                      std::function<void(unsigned short)> done) override;
    void writeMasterRegister(unsigned char address, unsigned char value) override;
    void writeMasterRegister(const std::map<unsigned char, unsigned char>& registers) override;
    unsigned char readMasterRegister(unsigned char address) override;
    std::map<unsigned char, unsigned char> readMasterRegister(unsigned char address,
                                                              unsigned int count) override;

    const std::map<std::uint32_t, std::uint8_t>& getHardwareSupportedCrcPolynomials() const;

    // ---- control bits (the emulation's view of the driver) ----
    void sendCDSDependentedCDM(bool cdmIfCDSLow, bool cdmIfCDSHigh) override;
    bool getLastCDS() override;
    void sendReducedFrameCDM(bool cdm) override;
    void sendCDMBurst(std::tuple<bool, bool>* choices, unsigned int count) override;
    std::uint32_t sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds,
                                             unsigned int count) override;

    /// One frame with this CDM choice; returns its CDS.
    bool sendControlCommunication(bool cdmIfCDSLow, bool cdmIfCDSHigh);
    /// Runs the front queued access to its end with single control bits; its callback is called
    /// only when it completed.
    void completeAsynchronousControlCommunication();
    /// The chip registers read after a frame: status, then each used channel's data and CRC bytes.
    std::vector<unsigned char> genSingleCycleRegReadAddresses() const;
    biss::SingleCycleDataFrame evaluateSingleCycleResults(const RegisterImage& image) const;

    // ---- internal operations, public for the chip-level tests ----
    void writeParameter(const Field& field, unsigned long long value);
    unsigned long long readParameter(const Field& field);
    /// Reads the field back to back until it equals `value`; throws WaitForParameterTimeout once
    /// `timeoutMs` whole milliseconds have passed. The field is read at least once.
    void waitForParameter(const Field& field, unsigned long long value, unsigned timeoutMs, unsigned sleepMs);
    unsigned numberOfPhysicalDataChannels(const biss::DataChannel& channel) const;
    bool isDataChannelCrcSoftwareChecked(const biss::DataChannel& channel) const;
    DataChannelParameters createDataChannelParameters(const std::vector<biss::DataChannel>& channels) const;
    const DataChannelParameters& getDataChannelParameters() const { return dataChannelParameters; }
    /// Seconds one BiSS frame of the configured channels takes, roughly.
    double approximateFrameDuration() const;
    /// Seconds the control-bit operations allow one frame: the estimate of the configured
    /// channels, or longer once frames on this line were found to outlast it.
    double frameDuration() const;
    void releaseMaPin();
    static void setReleaseMaRegister(RegisterImage& image);
    static void setForceMaRegister(RegisterImage& image, bool level);
    /// One CDM sent by driving the MA line by hand; the line stays forced high afterwards.
    unsigned sendCdmWithSsi(bool cdm);
    /// Measures the line delay (seconds).
    double scanLineDelay();
    void _initBissCommunication();
    std::size_t queuedAccesses() const { return controlCommunicationQueue.size(); }

private:
    using Completion = std::function<void(biss::ControlCommunicationFlow*)>;
    struct QueueEntry {
        std::shared_ptr<biss::ControlCommunicationFlow> flow;
        Completion done;
        /// A register read riding on the sensor frames: only the newest one is waited for.
        bool read = false;
    };

    void _init();
    void configureDefaultParameters();
    void writeClocks(unsigned char clockCode, unsigned char divisorCode);
    void writeProtocolBits(bool bissMod, bool selSsi);
    /// The instruction image of a CDM choice; (false, true) cannot be sent by the chip.
    static unsigned char instructionFor(bool cdmIfCDSLow, bool cdmIfCDSHigh);
    /// Runs `body` and releases the MA line on every exit when `release` is set.
    template <typename Body>
    auto withMaRelease(bool release, Body&& body) -> decltype(body());
    /// Runs a control-communication access (`access` builds its own emulation). When its first
    /// burst finds the frames longer than their pause and `mayRunAgain` is set, the access runs
    /// once more from its lead-in, with the frame time learnt meanwhile.
    template <typename Access>
    auto withLineFrameTime(bool mayRunAgain, Access&& access) -> decltype(access());
    /// One frame per instruction byte, each read back after its pause; the index of the first
    /// frame still running then (the number of frames when all had ended). `readBack` gets 0xF3
    /// and 0xF4 of every frame.
    unsigned runFrames(FtdiMpsseQz3RegisterCommunication& channel,
                       const std::vector<unsigned char>& instructions, std::vector<unsigned char>& readBack);
    /// BREAK: the chip drops its running and queued frames; a failing write is not reported.
    void cancelFrames();
    /// Frames outlasted their pause: twice the frame time from now on, at most 16 times the
    /// estimate of the configured channels. False when it could not grow any more.
    bool allowLongerFrames();
    /// Grows the frame time until a frame with CDM 0 ends within its pause (or it can grow no
    /// more).
    void learnLineFrameTime(FtdiMpsseQz3RegisterCommunication& channel);
    std::uint32_t writeSlaveRegistersBissB(unsigned char slaveId, unsigned char address,
                                           const std::vector<unsigned char>& data);
    std::vector<unsigned char> readSlaveRegistersBissB(unsigned char slaveId, unsigned char address,
                                                       unsigned char count);
    /// The front entry's flow failed: it leaves the queue without its callback.
    void dropFrontEntry();
    void popFrontEntry();
    /// Takes the queued register reads out of the queue, without their callbacks.
    void withdrawQueuedReads();

    Channel& registerCommunication;
    unsigned char masterClockCode = 0;
    unsigned char frameRateCode = 0;
    unsigned char bissBRegisterCommunicationClockDivisorCode = 0;
    biss::Protocol protocol = biss::Protocol::BISS_C;
    biss::RegisterProtocol registerProtocol = biss::RegisterProtocol::BISS_C;
    biss::PhysicalInterface physicalInterface = biss::PhysicalInterface::TTL;
    DataChannelParameters dataChannelParameters{};
    std::vector<biss::DataChannel> dataChannels;
    std::deque<QueueEntry> controlCommunicationQueue;
    std::uint32_t cdmZeroFrameCount = 0;
    std::uint32_t flowFrameCount = 0;
    bool holdCdm = false;
    double ssiWriteTimeout = 0.0;
    bool lastCds = false;
    /// Master-clock periods of a frame on this line, learnt when frames outlasted the estimate of
    /// the configured channels (a line with more slaves than channels set up); 0 until then.
    /// Kept in clock periods so that it follows a change of the master clock.
    double lineFrameClocks = 0.0;
    /// Bursts with CDS sent by the current run of a control-communication access.
    std::uint32_t burstsOfAccess = 0;
};

}  // namespace biss::master
