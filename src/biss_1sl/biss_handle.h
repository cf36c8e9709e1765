// The whole BiSS state of one connection: adapter and master, parameters, data channels,
// received frames and the slave's EDS image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "biss_1sl/adapter_stack.h"
#include "biss_1sl/com_params.h"
#include "biss_1sl/frame_params.h"
#include "interface/biss/data_channel.h"
#include "interface/biss/single_cycle_data_frame.h"
#include "interface/biss/slave_info.h"
#include "interface/eds/simple_eds_connector.h"

namespace biss_1sl {

class BissHandle {
public:
    using EdsConfig = biss_1sl::EdsConfig;

    /// Default parameters, no adapter; interfaces are opened by openAdapterStack.
    BissHandle();
    /// The same, with the adapters opened through another opener.
    explicit BissHandle(AdapterOpener opener);
    /// Deselects the interface.
    ~BissHandle();
    BissHandle(const BissHandle&) = delete;
    BissHandle& operator=(const BissHandle&) = delete;

    /// Replaces the way adapters are opened; the current adapter stays selected.
    void setAdapterOpener(AdapterOpener opener);

    // Interface selection.
    /// 0 releases the adapter; 4, 5 and 6 release it and open the ZI3V, RU4Z or VO5Z, the RU4Z or
    /// VO5Z found by `serial` as `match` asks. A failed selection leaves no adapter open
    /// (interface 0).
    void SetInterface(std::uint32_t interfaceNumber, const std::string& serial,
                      SerialMatch match = SerialMatch::end);
    void GetInterface(std::uint32_t* interfaceNumber) const;
    /// 0: the adapter's serial number, 1: its driver version.
    void GetInterfaceInfo(std::uint32_t id, std::string* text) const;

    // Frame parameters, master set-up and single-cycle data.
    void SetFrameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t value);
    void GetFrameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t* value) const;
    void WriteMasterParams();
    void InitBissComm();
    /// One frame: per configured channel the high and low word of its value, bit i of *crcOk for
    /// each channel with a good CRC. Mode 1 also starts the register access of SlaveId,
    /// RegisterAddress, Wnr and RegisterValue; done tells that such an access completed.
    void ReadSCD(std::vector<std::uint32_t>& high, std::vector<std::uint32_t>& low, std::uint32_t* crcOk,
                 std::uint32_t mode, bool& done);
    /// count frames back to back: per frame the value of channel 0, its timestamp and status word.
    void ReadSCDFrames(std::uint32_t count, std::vector<std::uint64_t>* values,
                       std::vector<std::uint32_t>* timestamps, std::vector<std::uint32_t>* statusWords);
    /// One buffered frame: the value of each configured channel.
    void GetSCDFrame(std::uint32_t index, std::vector<std::uint64_t>* values, std::uint32_t* timestamp,
                     std::uint32_t* statusWord) const;
    /// One channel in the first count buffered frames.
    void GetSCDFrameEx(std::uint32_t count, std::uint32_t channel, std::vector<std::uint64_t>* values,
                       std::vector<std::uint32_t>* timestamps, std::vector<std::uint32_t>* statusWords) const;
    /// One content of one channel in the first sampleCount buffered frames.
    std::vector<std::uint64_t> getDataChannelContentData(std::uint32_t channel, std::uint32_t content,
                                                         std::uint32_t sampleCount) const;
    /// Every content of one channel in one buffered frame.
    std::vector<std::uint64_t> getScdDataChannelContentsData(std::uint32_t channel,
                                                             std::uint32_t sampleIdx) const;

    // Register access and commands.
    /// Returns the number of registers written as the master reports it.
    std::uint32_t WriteSlaveRegister(std::uint32_t registerProtocol, std::uint32_t slaveId,
                                     std::uint32_t address, const std::vector<unsigned char>& bytes);
    /// Up to count registers; never empty.
    std::vector<unsigned char> ReadSlaveRegister(std::uint32_t registerProtocol, std::uint32_t slaveId,
                                                 std::uint32_t address, std::uint32_t count);
    /// One register at a time, each read back.
    void writeSlaveRegisterVerified(std::uint32_t registerProtocol, std::uint32_t slaveId,
                                    std::uint32_t address, const std::vector<unsigned char>& bytes);
    void SendCommand(std::uint32_t slaveSelection, std::uint32_t command);
    void WriteMasterRegister(std::uint32_t address, std::uint32_t value);
    void ReadMasterRegister(std::uint32_t address, std::uint32_t* value);
    std::uint32_t readBissMasterRegisterValue(std::uint8_t address);

    // EDS access, slave identification and auto-detection (register protocol 0 for the EDS).
    /// Writes the bank number to the slave's bank register 0x40.
    void switchToBank(std::uint32_t slaveId, std::uint32_t bank);
    /// Reads the slave's common part and BP part into the EDS image and stores the start bank.
    void ReadEdsFromSlave(std::uint32_t slaveId);
    /// Writes the EDS image to the slave: start bank, common part, BP part, each byte verified.
    void WriteEdsToSlave(std::uint32_t slaveId);
    std::uint16_t readSlaveBissProfileId(std::uint32_t registerProtocol, std::uint32_t slaveId);
    std::uint16_t readSlaveManufacturerId(std::uint32_t registerProtocol, std::uint32_t slaveId);
    std::uint64_t readSlaveDeviceId(std::uint32_t registerProtocol, std::uint32_t slaveId);
    /// Finds the answering slaves and configures one data channel per slave, from the slaves' EDS
    /// (empty path) or from a slave-profile file. Returns the number of slaves found.
    std::uint32_t autoDetection(const std::string& profileFilePath);

    /// Everything that a BiSS-Configuration file sets, as one value.
    struct Settings {
        ComParams comParams;
        EdsConfig edsConfig;
        std::vector<biss::SlaveInfo> slaveInfos;
        std::vector<biss::DataChannel> dataChannels;
        std::array<std::uint32_t, DATA_CHANNEL_COUNT> channelLengths{};
        std::array<std::array<std::uint32_t, FRAME_PARAM_COUNT>, DATA_CHANNEL_COUNT> frameParams{};
        std::array<std::uint32_t, DATA_CHANNEL_COUNT> grayHigh{};
        std::array<std::uint32_t, DATA_CHANNEL_COUNT> grayLow{};
    };
    Settings settings() const;
    /// Puts back settings taken before; no master traffic.
    void restoreSettings(Settings settings);

    // Accessors.
    ComParams& getComParams() { return comParams_; }
    const ComParams& getComParams() const { return comParams_; }
    EdsConfig& getEdsConfig() { return edsConfig_; }
    const EdsConfig& getEdsConfig() const { return edsConfig_; }
    std::vector<biss::SlaveInfo>& getSlaveInfos() { return slaveInfos_; }
    const std::vector<biss::SlaveInfo>& getSlaveInfos() const { return slaveInfos_; }
    std::vector<biss::DataChannel>& getDataChannels() { return dataChannels_; }
    const std::vector<biss::DataChannel>& getDataChannels() const { return dataChannels_; }
    const std::shared_ptr<biss::eds::SimpleEDSconnector>& getEdsConnector() const { return eds_; }
    const std::vector<biss::SingleCycleDataFrame>& getFrameBuffer() const { return frames_; }
    usb::FtdiMPSSE* getFtdiMpsse() const { return adapter_ ? adapter_->ftdiMpsse() : nullptr; }
    biss::master::FtdiMpsseQz3RegisterCommunication* getQz3RegisterCommunication() const {
        return adapter_ ? adapter_->qz3RegisterCommunication() : nullptr;
    }
    /// The current master, null while no interface is selected.
    biss::Master* getMaster() const { return adapter_ ? &adapter_->master() : nullptr; }

private:
    biss::Master& selectedMaster() const;
    double registerFrameRate() const;
    double scdFrameRate() const;
    std::uint64_t grayConverted(std::uint64_t value, std::uint32_t channel) const;
    std::uint64_t channelValue(const biss::SingleCycleDataFrame& frame, std::uint32_t index,
                               std::uint32_t grayChannel) const;
    /// length bits of a channel's received data, starting shift bits above its lowest bit.
    std::uint64_t contentValue(const biss::SingleCycleDataFrame& frame, std::uint32_t index,
                               std::uint64_t shift, std::uint32_t length) const;
    void updateNumberOfDataChannels();
    void clearFrameParamRows(std::uint32_t firstRow);
    void probeConfiguration();
    void configureFromEds(std::uint32_t slaveCount);
    std::uint32_t configureFromProfiles(const std::string& path,
                                        const std::vector<std::uint16_t>& profileIds);

    std::shared_ptr<biss::eds::SimpleEDSconnector> eds_;
    ComParams comParams_;
    EdsConfig edsConfig_;
    std::vector<biss::SlaveInfo> slaveInfos_;
    std::vector<biss::DataChannel> dataChannels_;
    std::array<std::uint32_t, DATA_CHANNEL_COUNT> channelLengths_{};
    std::unique_ptr<AdapterStack> adapter_;
    std::uint8_t interface_ = INTERFACE_NONE;
    std::string serialNumber_;
    std::string driverVersion_;
    std::array<std::array<std::uint32_t, FRAME_PARAM_COUNT>, DATA_CHANNEL_COUNT> frameParams_{};
    std::vector<biss::SingleCycleDataFrame> frames_;
    bool controlCommunicationDone_ = false;
    std::array<std::uint32_t, DATA_CHANNEL_COUNT> grayHigh_{};
    std::array<std::uint32_t, DATA_CHANNEL_COUNT> grayLow_{};
    AdapterOpener opener_;
};

/// The value object of a communication-parameter id; id 17 is the EDS start bank. An id above
/// 23 throws zemo::InvalidParameter.
zemo::VirtualConfigValue<std::uint32_t>* comParamAdaptor(BissHandle& handle, BISS_ComParamEnum id);
const zemo::VirtualConfigValue<std::uint32_t>* comParamAdaptor(const BissHandle& handle,
                                                               BISS_ComParamEnum id);

}  // namespace biss_1sl
