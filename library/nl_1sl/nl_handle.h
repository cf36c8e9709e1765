// One NL handle: the direct SPI channel to the chip (it is itself an NLSpi), the chip data of up
// to eight BiSS slave positions, the banked internal parameters, the connection of the BiSS call
// interface, the library configuration values and the error ring.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "NL_1SL_interface.h"
#include "library/common/biss_calls.h"
#include "library/common/error_ring.h"
#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_internal_parameters.h"
#include "library/nl_1sl/nl_spi.h"

class Handle : public NLSpi {
public:
    static constexpr std::uint32_t kSlots = 8;
    static constexpr std::uint32_t kConfigValues = 9;

    explicit Handle(std::unique_ptr<chip_library::BissCalls> biss);
    ~Handle() override;

    /// Opens the BiSS connection and sets its clock enable, clock and TTL parameters: the BiSS
    /// status of the open (0 success; then no connection exists).
    int iOpenConnection();

    /// Selects interface n (0 none, 1 SPI, 2 ZI3V, 3 RU4Z, 4 VO5Z) with the adapter serial.
    NL_ErrorEnum eSetInterface(std::uint32_t n, const char* serial);
    std::uint32_t ulCurrentInterface() const { return interface_; }
    /// 14 without an interface, 0 for SPI, else the BiSS re-initialisation (17 on failure).
    NL_ErrorEnum eInitialize();

    /// Stores a configuration value: 5 for id 5 or above 8, 7 for a current slave above 7; with
    /// the SPI port open a new divisor (id 6) is programmed at once.
    NL_ErrorEnum eSetConfig(std::uint32_t id, std::uint32_t value);
    /// 5 for id 5 or above 8, else the value.
    NL_ErrorEnum eGetConfig(std::uint32_t id, std::uint32_t* value) const;
    /// Parameters 500 to 544 for the current slave's chip data.
    NL_ErrorEnum eExtendedParametersOn();
    /// Serial number (0) or driver version (1) of the interface into text[NL_INTERFACE_INFO_SIZE].
    NL_ErrorEnum eGetInterfaceInfo(std::uint32_t infoId, char* text);

    /// The chip data of the current slave position.
    NL_DataClass& data() { return data_[config_[eNL_CURRENT_SLAVE]]; }
    const NL_DataClass& data() const { return data_[config_[eNL_CURRENT_SLAVE]]; }
    const NL_1SL::InternalParameters& internalParameters() const { return internal_; }

    // ---- BiSS link set-up, register transfers and banks, parameters ----------------------------

    /// Link modes of ConfigureBiss.
    static constexpr std::uint32_t kRegisterMode = 0;
    static constexpr std::uint32_t kSensorMode = 1;
    /// Banks the bank register (chip register 64) accepts: 0 to 79.
    static constexpr std::uint32_t kBankRegister = 64;
    static constexpr std::uint32_t kBanks = 80;
    /// Bank and chip address of an image index: 0-127 bank 0 (64-127 are unbanked, but a bank
    /// switch still selects bank 0), 128-1087 bank index / 64 - 1 at address index % 64.
    struct RegisterPlace {
        std::uint32_t bank;
        std::uint32_t address;
    };
    static RegisterPlace placeOf(std::uint32_t index);

    /// Sets the BiSS link up for register access (mode 0: raw 64-bit channels without CRC) or for
    /// sensor reads (mode 1: one channel per slave, shaped by its frame), unless it already is
    /// and no configuration value it uses has changed. Mode 0 reports 0; mode 1 the converted
    /// status of its last call. A set-up in which a call failed is run again by the next access.
    NL_ErrorEnum ConfigureBiss(std::uint32_t mode);
    std::uint32_t ulSlaveCount() const { return slaveCount_; }
    /// The number of slaves in the chain (1 to 8), as the slave detection finds it.
    void vSetSlaveCount(std::uint32_t count) { slaveCount_ = count; }
    /// Marks the link set-up as out of date (protocol of the chip changed).
    void vConfigChanged() { configChanged_ = true; }

    /// Writes `bank` (below 80, else 7) to the bank register of the current slave.
    NL_ErrorEnum SwitchToBank(std::uint32_t bank);
    /// Writes one register given by its image index; with `switchBank` its bank is selected first
    /// (the result of that is not used).
    NL_ErrorEnum WriteSingleRegister(std::uint32_t index, std::uint32_t value, bool switchBank);
    /// Writes *count (1 to 128) consecutive chip registers from `start`, one transfer each,
    /// addresses above 127 folded to address & 0x3F, no bank written. On a failure *count is the
    /// number written before it.
    NL_ErrorEnum WriteRegister(std::uint8_t start, std::uint32_t* count, const std::uint32_t* values);
    /// Reads *count (1 to 128) consecutive chip registers from `start` (folded to start & 0x3F
    /// when bit 7 is set); *count becomes the number read, and only those are stored in values.
    NL_ErrorEnum ReadRegister(std::uint8_t start, std::uint32_t* count, std::uint32_t* values);
    /// Reads *count registers from the image index's address in one transfer; 27 when
    /// `refuseInSsi` and the current slave speaks SSI.
    NL_ErrorEnum ReadRegisterBlock(std::uint32_t index, std::uint32_t* values, std::uint32_t* count,
                                   bool switchBank, bool refuseInSsi);
    /// Writes `count` registers from the image index's address in one transfer.
    NL_ErrorEnum WriteRegisterBlock(std::uint32_t index, const std::uint32_t* values, bool switchBank,
                                    std::uint32_t count);
    /// Stores the value in the image at the index and, in modes 1 and 2, writes it to the chip
    /// (mode 2: read back, 12 when it differs).
    NL_ErrorEnum SetRegister(std::uint32_t index, std::uint32_t value, std::uint32_t mode);
    /// Reads the selected bank's registers first to last into the image from base + first.
    NL_ErrorEnum ReadBankRange(std::uint32_t first, std::uint32_t last, std::uint32_t base);

    /// Sets a parameter in the image and, in modes 1 and 2, writes its registers (mode 2: read
    /// back); the old value stays in the image when a transfer fails.
    NL_ErrorEnum SetParam(std::uint32_t number, std::uint64_t value, std::uint32_t mode);
    /// Sets the 5-bit sync offset (parameter 20) to the low `bits` (1 to 4) bits of value, placed
    /// at the top of the field.
    NL_ErrorEnum AdjustSyncOffset(std::uint32_t value, std::uint32_t bits, std::uint32_t mode);
    /// Reads every parameter register of banks 0 to 14 (15 in the extended mode) into the image;
    /// the image changes only when every bank was read.
    NL_ErrorEnum ReadParams();
    /// Writes every parameter register of banks 0 to 14 (15 in the extended mode) from the image.
    NL_ErrorEnum WriteParams();

    // ---- SPI data channels -------------------------------------------------------------------------

    /// Sends the data-channel activation with `mask` to the chip on the SPI cable: 4 without the
    /// SPI interface, 8 when the transfer fails.
    NL_ErrorEnum SpiActivateDataChannels(std::uint8_t mask);

    chip_library::ErrorRing& ring() { return ring_; }
    const chip_library::ErrorRing& ring() const { return ring_; }
    bool bConfigChanged() const { return configChanged_; }
    int iConnection() const { return connection_; }

private:
    NL_ErrorEnum masterCheck(std::uint32_t n);

    // ---- BiSS link set-up, register transfers and banks, parameters ----------------------------
    bool bBiss() const { return interface_ >= eNL_INTERFACE_ZI3V; }
    std::uint32_t ulCurrentSlave() const { return config_[eNL_CURRENT_SLAVE]; }
    /// Parameter 82 of the current slave: nonzero while the chip speaks SSI.
    bool bSsiMode() const;
    /// Statuses of the calls of one link set-up.
    struct LinkStatus {
        int last = 0;
        bool failed = false;
        void note(int status) {
            last = status;
            failed = failed || status != 0;
        }
    };
    /// Frame length, CRC polynomial, CRC inversion and CRC start value of every slave's data
    /// channel: slave i on channel (slave count − 1 − i).
    void setupSlaveFrames(LinkStatus& status);
    NL_ErrorEnum readBankRangeInto(NL_DataClass& image, std::uint32_t first, std::uint32_t last,
                                   std::uint32_t base);
    /// Writes `count` registers of a parameter from image index `first` with `values`, each
    /// read back in mode 2.
    NL_ErrorEnum writeParamRegisters(std::uint32_t first, std::uint32_t count, const std::uint32_t* values,
                                     std::uint32_t mode);

    // The direct SPI road of the register transfers (nl_handle_spi.cpp): same arguments and
    // results as the operations above, after their interface checks.
    NL_ErrorEnum spiSwitchToBank(std::uint32_t bank);
    NL_ErrorEnum spiWriteSingleRegister(std::uint32_t index, std::uint32_t value, bool switchBank);
    NL_ErrorEnum spiWriteRegister(std::uint8_t start, std::uint32_t* count, const std::uint32_t* values);
    NL_ErrorEnum spiReadRegister(std::uint8_t start, std::uint32_t* count, std::uint32_t* values);
    NL_ErrorEnum spiReadRegisterBlock(std::uint32_t index, std::uint32_t* values, std::uint32_t* count,
                                      bool switchBank);
    NL_ErrorEnum spiWriteRegisterBlock(std::uint32_t index, const std::uint32_t* values, bool switchBank,
                                       std::uint32_t count);

    std::unique_ptr<chip_library::BissCalls> biss_;
    std::array<NL_DataClass, kSlots> data_;
    std::uint32_t interface_ = eNL_INTERFACE_NONE;
    int connection_ = 0;
    NL_1SL::InternalParameters internal_;
    chip_library::ErrorRing ring_;
    bool configChanged_ = false;
    std::array<std::uint32_t, kConfigValues> config_{0, 0, 0, 4, 124, 0, 23, 20, 0};
    std::uint32_t lastMode_ = kRegisterMode;
    std::uint32_t slaveCount_ = 1;
};
