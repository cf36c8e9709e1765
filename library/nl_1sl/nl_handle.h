// One NL handle: the direct SPI channel to the chip (it is itself an NLSpi), the chip data of up
// to eight BiSS slave positions, the banked internal parameters, the connection of the BiSS call
// interface, the library configuration values and the error ring.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "NL_1SL_interface.h"
#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/common/error_ring.h"
#include "library/common/held_settings.h"
#include "library/common/image_owner.h"
#include "library/common/setup_calls.h"
#include "library/nl_1sl/nl_biss_identifier.h"
#include "library/nl_1sl/nl_data_class.h"
#include "library/nl_1sl/nl_frame_record.h"
#include "library/nl_1sl/nl_internal_parameters.h"
#include "library/nl_1sl/nl_spi.h"

class Handle : public NLSpi {
public:
    static constexpr std::uint32_t kSlots = 8;
    static constexpr std::uint32_t kConfigValues = 9;

    /// A BiSS call of a handle operation failed: its status id, which the operation turns into
    /// its result.
    class BissError : public std::exception {
    public:
        explicit BissError(int status) : status_(status) {}
        int status() const { return status_; }

    private:
        int status_;
    };

    explicit Handle(std::unique_ptr<chip_library::BissCalls> biss);
    ~Handle() override;

    /// Opens the BiSS connection and sets its clock enable, clock and TTL parameters: the BiSS
    /// status of the open (0 success; then no connection exists).
    int iOpenConnection();

    /// Selects interface n (0 none, 1 SPI, 2 ZI3V, 3 RU4Z, 4 VO5Z) with the adapter serial. A
    /// selection of the interface in use does nothing, unless a call of the handle failed with a
    /// failure of the adapter or of its USB connection (`logFailure`) since the interface was
    /// opened: then it is opened again, as the adapter may have left the bus and come back (a
    /// device handle of before is gone for good then). The mark stays until the interface in use
    /// is let go: a selection refused before that (a detach that failed) leaves it. `serial` is
    /// what the adapter is opened by: after such a failure, the whole serial number of the adapter
    /// the handle was on, and no other adapter, until a selection of an adapter went through
    /// (`adapterInUse()`, which the export's selection asks).
    NL_ErrorEnum eSetInterface(std::uint32_t n, chip_library::AdapterSerial serial);
    /// A call of the handle (an export) begins: no BiSS status of it has told of a failure of the
    /// adapter yet.
    void callStarts() { adapterFailureMet_ = false; }
    /// Logs the failure `code` of a call of the handle in its ring: with the code's standard text
    /// and type, or with `ownText` (type 4) where that is not empty. Every failure of every export
    /// is logged here, and one of the adapter or of its USB connection marks the handle, so that
    /// the next selection of its interface opens the adapter again: a BiSS call of the call that
    /// gave a status telling of it (`nl_1sl::adapterFailedStatus`), whatever code the call then
    /// gives (17 included), or a code telling of it where no status does (`nl_1sl::adapterFailed`:
    /// the SPI cable's bridge, the master checks of a selection). Where the handle has an adapter
    /// open, that adapter is marked as failed too (`chip_library::AdapterInUse::failed`): only it is
    /// taken by the selections that follow, until one goes through. The marks are set first, so
    /// they hold also when the ring cannot take the entry (the exception of an allocation that
    /// failed goes to the caller).
    void logFailure(int code, std::string_view ownText = {});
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
    /// status of its first call that failed, 0 when none did. A set-up in which a call failed is
    /// run again by the next access.
    NL_ErrorEnum ConfigureBiss(std::uint32_t mode);
    std::uint32_t ulSlaveCount() const { return slaveCount_; }
    /// The number of slaves in the chain (1 to 8), as the slave detection finds it.
    void vSetSlaveCount(std::uint32_t count) { slaveCount_ = count; }
    /// Marks the link set-up as out of date (protocol of the chip changed).
    void vConfigChanged() { configChanged_ = true; }

    /// Writes `bank` (below 80, else 7) to the bank register of the current slave.
    NL_ErrorEnum SwitchToBank(std::uint32_t bank);
    /// Writes one register given by its image index. With `switchBank` its bank is selected first;
    /// a selection that failed is the result, and the register is not written (it would reach the
    /// bank selected before). The same holds for the block transfers below.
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
    /// back), the bits beside the parameter the chip's own: where the current slave's image does
    /// not hold that chip's settings, they are read from the chip first. The old value stays in
    /// the image when a transfer fails.
    NL_ErrorEnum SetParam(std::uint32_t number, std::uint64_t value, std::uint32_t mode);
    /// Sets the 5-bit sync offset (parameter 20) to the low `bits` (1 to 4) bits of value, placed
    /// at the top of the field.
    NL_ErrorEnum AdjustSyncOffset(std::uint32_t value, std::uint32_t bits, std::uint32_t mode);
    /// Reads every parameter register of banks 0 to 14 (15 in the extended mode) into the image;
    /// the image changes only when every bank was read, and then holds the chip's settings.
    NL_ErrorEnum ReadParams();
    /// Writes every parameter register of banks 0 to 14 (15 in the extended mode) from the image;
    /// once every one was written, the image holds the chip's settings.
    NL_ErrorEnum WriteParams();

    // ---- SPI data channels -------------------------------------------------------------------------

    /// Sends the data-channel activation with `mask` to the chip on the SPI cable: 4 without the
    /// SPI interface, 8 when the transfer fails.
    NL_ErrorEnum SpiActivateDataChannels(std::uint8_t mask);

    /// The handle's failures, as `logFailure` logged them.
    const chip_library::ErrorRing& ring() const { return ring_; }
    bool bConfigChanged() const { return configChanged_; }
    int iConnection() const { return connection_; }

    // ---- Sensor read, slave detection, status groups, chip commands, value groups, identity ----

    /// Multiturn, single-turn, error bit, warning bit, additional field.
    using SensorData = std::array<std::uint32_t, NL_SENSOR_WORDS>;
    /// Chip registers of the commands.
    static constexpr std::uint32_t kCommandUnlockRegister = 103;
    static constexpr std::uint32_t kCommandStatusRegister = 118;
    static constexpr std::uint32_t kCommandRegister = 119;
    /// How long the polls of the command register wait for the chip.
    static constexpr std::int32_t kCommandTimeoutMs = 10000;
    /// The value register 103 must hold for command 0xA3 to run.
    static constexpr std::uint32_t kCommandUnlockValue = 0xA5;
    /// The bank of the multiturn configuration, registers 0 to 63.
    static constexpr std::uint32_t kMultiturnBank = 32;
    static constexpr std::uint32_t kMultiturnRegisters = 64;

    /// One sensor record of the current slave; written only on success. Over BiSS: 28 when the
    /// current slave is not among the detected ones, 7 for a layout whose data fields are wider
    /// than 32 bits or whose frame is longer than 64 bits, else the converted frame status.
    NL_ErrorEnum ReadSens(SensorData& record);
    /// The BiSS sensor read of ReadSens: 28 and 7 as there, else 0; a failed frame read throws
    /// BissError with its status.
    NL_ErrorEnum bissReadSens(SensorData& record);
    /// Looks for NL slaves on the BiSS line (positions 0 to 2 on the ZI3V, else 0 to 7) and sets
    /// the slave count to the highest found position + 1; each found slave's frame parameters
    /// are read into its image. The mask of the slaves found into *slaveMask; 0 without a BiSS
    /// interface, then nothing is sent and the slave count stays. A position where no slave
    /// answers on a link that works is passed; a transfer that fails otherwise gives its code, and
    /// the slave count, the images and *slaveMask stay as they were.
    NL_ErrorEnum DetectBissConfiguration(std::uint8_t* slaveMask);
    /// Status registers 104 to 115 into the image.
    NL_ErrorEnum ReadStatusRegisters();
    /// Register 77: its bit 2 and its bit 3 (masked, not shifted) into gpio[NL_GPIO_WORDS].
    NL_ErrorEnum ReadGPIORegister(std::uint32_t* gpio);
    /// Registers 78 (low) and 79 (high).
    NL_ErrorEnum ReadTempRegister(std::uint64_t* temperature);
    /// revision[NL_REVISION_WORDS]: registers 72 to 75 as one little-endian word, the high and
    /// the low nibble of register 76.
    NL_ErrorEnum ReadRevisionRegister(std::uint64_t* revision);
    /// Registers 116 (low) and 117 (high).
    NL_ErrorEnum ReadCrcStat(std::uint64_t* status);
    /// Register 118.
    NL_ErrorEnum ReadCmdStat(std::uint64_t* status);

    /// Runs a chip command (0 to 0xFF, else 7): written to register 119, then polled for up to
    /// 10 s until the chip clears it (0), reports failure (0xFF: 21) or the time runs out (22).
    /// 0x10 takes one second and 0xB0 to 0xB3 finish at once; neither is polled, nor is any
    /// command while the chip speaks SSI. 0xC1 and 0xC2 switch the chip to BiSS or SSI.
    NL_ErrorEnum ExecuteCommand(std::uint32_t code);
    /// Switches a chip that does not answer BiSS register reads from SSI to BiSS: *switched 1
    /// when the switch command was sent, 0 when the chip already answered. 4 over SPI; 17 when
    /// the command register does not read 0 afterwards.
    NL_ErrorEnum SwitchToBiss(std::uint64_t* switched);
    /// Runs command 0xA3 with the unlock value in register 103 (bank 15); register 103 gets its
    /// old value back once the unlock value was written, also when the command failed (held for
    /// the slave when that fails twice). The first failure.
    NL_ErrorEnum UnlockCommand();
    /// Writes the multiturn configuration registers (bank 32) whose flags are set, in runs that
    /// start at a flag equal to 1 and go on over nonzero flags. 7 for a count above 64.
    NL_ErrorEnum WriteMultiturnConfiguration(std::uint32_t count, const std::uint32_t* values,
                                             const std::uint32_t* flags);
    /// Reads `count` multiturn configuration registers from `first`: 6 when first + count is
    /// above 63, 7 for a count of 0.
    NL_ErrorEnum ReadMultiturnConfiguration(std::uint32_t first, std::uint32_t count, std::uint32_t* values);

    /// Offsets and adjustment values: the group's registers into the image (bank selected
    /// first), then the parameters and internal parameters in the order of the chip's group.
    /// Outputs of the image alone are written once the group's registers were read; where a
    /// group holds internal parameters, each output is written right after its value was read,
    /// and a failed read ends the group with the outputs before it written.
    NL_ErrorEnum ReadAbzOffset(std::uint64_t* value);
    NL_ErrorEnum ReadUvwOffset(std::uint64_t* value);
    NL_ErrorEnum ReadMultiturnOffset(std::uint64_t* value);
    NL_ErrorEnum ReadSingleturnOffset(std::uint64_t* value);
    /// Eight outputs: parameter 37, internal 0, 38, internal 1, 39, internal 2, 40, internal 3.
    NL_ErrorEnum ReadAnalogAdjustmentParameters(const std::array<std::uint64_t*, 8>& outputs);
    /// Four outputs: parameter 41, internal 4, parameter 42, internal 5.
    NL_ErrorEnum ReadDigitalAdjustmentParameters(const std::array<std::uint64_t*, 4>& outputs);
    /// values[NL_ECCENTRICITY_WORDS]: parameters 49, 50, 51.
    NL_ErrorEnum ReadEccentricityAdjustmentParameters(std::uint64_t* values);
    /// values[NL_CHECKSUM_WORDS]: register 16 of banks 0 to 14; bank 14 stays selected.
    NL_ErrorEnum ReadChecksums(std::uint64_t* values);
    NL_ErrorEnum ReadSyncBits(std::uint64_t* value);
    /// values[NL_PROFILE_INFORMATION_WORDS]: internal 9, 10, 11, then internals 12 to 15 as one
    /// big-endian word.
    NL_ErrorEnum ReadProfileInformation(std::uint64_t* values);
    /// values[NL_IDENTIFIER_WORDS]: internals 24 to 31, as the chip holds them.
    NL_ErrorEnum ReadBissIdentifier(std::uint64_t* values);
    /// One internal parameter read from the chip: its bank selected (unless it is 32 or above
    /// 79), then one block of as many registers as it has areas.
    NL_ErrorEnum ReadInternalParameter(int id, std::uint64_t* value);

    /// The identifier computed from the current slave's image into words[NL_IDENTIFIER_WORDS]: 0.
    NL_ErrorEnum GenerateBissIdentifier(std::uint64_t* words) const;
    /// The profile id of the current slave's frame layout: selector 0 from parameters 18 and 17
    /// and the layout, any other selector from the data length alone; 0, 0 when none fits.
    nl_1sl::ProfileId profileId(std::uint32_t selector) const;
    /// 5 for a selector above 1 (outputs untouched); else both bytes written, 29 when the id is 0.
    NL_ErrorEnum GenerateBissProfileId(std::uint32_t selector, std::uint8_t* first,
                                       std::uint8_t* second) const;

    // ---- Host settings a procedure could not give back -------------------------------------------

    /// Gives the chip at slave position `slave` the host settings held for it (0 when none are
    /// held), before a call that reaches it; over SPI, where every position is the one chip on the
    /// cable, every position's.
    NL_ErrorEnum giveBackHeld(std::uint32_t slave);
    /// Of the current slave position.
    NL_ErrorEnum giveBackHeld() { return giveBackHeld(ulCurrentSlave()); }
    /// Of every slave position: before a count of the line, a call that leaves it, and at Close.
    NL_ErrorEnum giveBackAllHeld();
    /// Of every slave position the last search of the line found a chip at (every position before
    /// the first search, and over SPI): before a call that reaches the whole line, and after a
    /// search. A chip the search did not find is left as it is.
    NL_ErrorEnum giveBackLineHeld();
    /// The interface the handle is on.
    std::uint32_t currentInterface() const { return interface_; }
    /// The adapter the handle is on, by its interface and serial number (chip_library::AdapterInUse).
    chip_library::AdapterInUse& adapterInUse() { return adapterInUse_; }
    const chip_library::AdapterInUse& adapterInUse() const { return adapterInUse_; }
    /// The serial number of the adapter the last selection opened (empty: none, or it gives none).
    std::string adapterSerial() const { return chip_library::openedAdapterSerial(*biss_, connection_); }
    /// The handle moved to another adapter's line: the last search, of the line it left, no
    /// longer tells which chips are missing, and no slave position's image holds the settings of
    /// a chip there.
    void movedToAnotherLine() {
        foundChips_ = kEveryPosition;
        for (chip_library::ImageOwner& owner : imageOwners_) {
            owner.clear();
        }
        frames_.clear();
    }
    /// What decodes each chip's position, as the chip holds its frame registers (nl_1sl::FrameRecord).
    const nl_1sl::FrameRecord& frames() const { return frames_; }
    /// Lets the adapter a selection has just opened go, the handle left on none as by a selection
    /// that found no adapter, and gives that selection's code.
    NL_ErrorEnum letOpenedAdapterGo();
    /// Gives the chip at `slave` the host's value of a parameter a procedure changed for its own
    /// work: written and read back, tried twice, held for that chip when it does not go back and
    /// is owed (`owed`: by default where the chip took a write of this call, or may have). Its
    /// image holds the host's value either way.
    NL_ErrorEnum giveBackParameter(std::uint32_t slave, std::uint32_t number, std::uint64_t value,
                                   chip_library::Owed owed = chip_library::Owed::ifChanged);

private:
    NL_ErrorEnum masterCheck(std::uint32_t n);

    // ---- BiSS link set-up, register transfers and banks, parameters ----------------------------
    bool bBiss() const { return interface_ >= eNL_INTERFACE_ZI3V; }
    std::uint32_t ulCurrentSlave() const { return config_[eNL_CURRENT_SLAVE]; }
    /// Parameter 82 of the current slave: nonzero while the chip speaks SSI.
    bool bSsiMode() const;
    /// Frame length, CRC polynomial, CRC inversion and CRC start value of every slave's data
    /// channel: slave i on channel (slave count − 1 − i).
    void setupSlaveFrames(chip_library::SetupCalls& setup);
    NL_ErrorEnum readBankRangeInto(NL_DataClass& image, std::uint32_t first, std::uint32_t last,
                                   std::uint32_t base);
    /// Runs `read(image)`, a read of many registers of the current slave's chip into `image`, on a
    /// copy of its image: the image takes the copy only when the read went through, so a read that
    /// gives a code part-way leaves it as it was, with the host's values set in the image only.
    template <class Read>
    NL_ErrorEnum readIntoImage(Read&& read) {
        auto image = std::make_unique<NL_DataClass>(data());
        const NL_ErrorEnum r = read(*image);
        if (r == eNL_OK) {
            data() = *image;
        }
        return r;
    }
    /// Writes `count` registers of a parameter from image index `first` with `values`, each
    /// read back in mode 2.
    NL_ErrorEnum writeParamRegisters(std::uint32_t first, std::uint32_t count, const std::uint32_t* values,
                                     std::uint32_t mode);
    /// Whether the current slave position's image holds the settings of the chip there.
    bool imageHoldsCurrent() const { return imageOwners_[ulCurrentSlave()].is(ulCurrentSlave()); }
    /// The registers a write of parameter `number` sends (`count` from image index `first`):
    /// `values` holds them as the image does, with the parameter's new bits. Where the current
    /// slave's image does not hold its chip's settings, the registers are read from the chip and
    /// the bits beside the parameter in `values` become the chip's own: 0, or the read's code
    /// (27 where the image says the chip speaks SSI, which answers no register read).
    NL_ErrorEnum chipsOwnBeside(std::uint32_t number, std::uint32_t first, std::uint32_t count,
                                std::uint32_t* values);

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
    // ---- Sensor read, slave detection, chip commands, value groups ----
    /// The direct SPI road of the sensor read, in the layout of parameters 87 to 90 as the chip
    /// holds them.
    NL_ErrorEnum spiReadSens(SensorData& record);
    /// The image of the chip at slave position `slot` with its frame registers as the chip holds
    /// them (`frames_`): what its sensor reads decode by, and its data channel is set up with.
    NL_DataClass chipFrames(std::uint32_t slot) const { return frames_.decoding(slot, data_[slot]); }
    /// Makes `frames_` hold the frame registers of `bank` (6 BiSS, 7 SPI) of the chip at slave
    /// position `slot`, reading them from that chip where nothing told them (its bank selected
    /// for it, and put back as it was): 0, or the read's code. A chip whose image says it speaks
    /// SSI answers no register read: where its read fails, its image's frame stands in.
    NL_ErrorEnum learnFrame(std::uint32_t slot, std::uint32_t bank);
    /// The SPI road told `frames_` of a transfer of the chip on the cable (at the current slave
    /// position): its code, passed on.
    NL_ErrorEnum spiNoted(bool write, std::uint32_t address, std::uint32_t count, const std::uint32_t* values,
                          NL_ErrorEnum code);
    /// Detection command 0xE0 to the current slave: the BiSS status of its transfers (that of the
    /// register-access set-up when that failed), and with 0 *answered tells whether the slave
    /// answered it (in SSI, that it took the write).
    int detectionCommand(bool* answered);
    /// The control communication started afresh and the register-access frame set up again, after
    /// a detection command whose transfers failed: 0, or the BiSS status of the first step that
    /// failed.
    int restartRegisterAccess();
    /// The switch-to-BiSS command 0xC1, sent with the SSI set-up.
    NL_ErrorEnum switchToBissCommand();
    /// Registers first to last of the unbanked area into the image.
    NL_ErrorEnum readUnbanked(std::uint32_t first, std::uint32_t last);
    /// Selects the bank and reads its registers first to last into the image.
    NL_ErrorEnum readBankGroup(std::uint32_t bank, std::uint32_t first, std::uint32_t last);

    /// Each chip's frame registers as last read from it or written into it, filled by every
    /// register transfer (those over BiSS through `biss_`).
    nl_1sl::FrameRecord frames_;
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::array<NL_DataClass, kSlots> data_;
    /// Of each slave position's image, the chip whose settings it holds: the one at that position
    /// once its parameters were read into it whole, or written from it whole.
    std::array<chip_library::ImageOwner, kSlots> imageOwners_;
    std::uint32_t interface_ = eNL_INTERFACE_NONE;
    int connection_ = 0;
    const NL_1SL::InternalParameters& internal_;
    chip_library::ErrorRing ring_;
    bool configChanged_ = false;
    /// A call met a failure of the adapter or of its USB connection since the interface in use was
    /// opened.
    bool connectionFailed_ = false;
    /// A BiSS call of the current call gave a status telling of a failure of the adapter or of its
    /// USB connection (noted by the calls of `biss_`).
    bool adapterFailureMet_ = false;
    /// The BiSS status of the first call that failed in the last register-access set-up, 0 when
    /// none did.
    int registerSetupStatus_ = 0;
    std::array<std::uint32_t, kConfigValues> config_{0, 0, 0, 4, 124, 0, 23, 20, 0};
    std::uint32_t lastMode_ = kRegisterMode;
    std::uint32_t slaveCount_ = 1;
    static constexpr std::uint32_t kEveryPosition = 0xFFu;
    /// The slave positions (by bit) the last search of the line found a chip at.
    std::uint32_t foundChips_ = kEveryPosition;
    chip_library::AdapterInUse adapterInUse_;
    /// A host setting a procedure changes for its own work: a chip register written as it is (the
    /// command-unlock register), or a parameter written through the image (the multiturn raw-data
    /// settings).
    struct HeldSetting {
        enum Kind : std::uint8_t { kRegister, kParameter };
        Kind kind;
        std::uint32_t number;
        bool operator==(const HeldSetting&) const = default;
    };
    /// Host settings whose give-back failed, by slave position, given back by the next call that
    /// reaches that chip.
    chip_library::HeldSettings<HeldSetting, std::uint64_t> held_;
    /// Writes one held setting into the chip at `slave`, as its procedure gives it back: its code.
    NL_ErrorEnum writeHeld(std::uint32_t slave, const HeldSetting& setting, std::uint64_t value);
    /// The handle's code of the BiSS status of a slave register access (`write`: a write); a write
    /// tells the held settings whether the current slave's chip took it, or may have.
    NL_ErrorEnum accessed(int status, bool write);
    /// Gives back one setting into the chip at `slave`, tried twice; held for it when that fails
    /// and it is owed. Over SPI every write may have reached the one chip on the cable: what a
    /// procedure forced there is owed whatever.
    NL_ErrorEnum giveBack(std::uint32_t slave, const HeldSetting& setting, std::uint64_t value,
                          chip_library::Owed owed = chip_library::Owed::ifChanged);
    /// Runs `operation` (→ code) with the current slave position `slave`, the host's again on every
    /// exit.
    template <class Operation>
    NL_ErrorEnum onSlave(std::uint32_t slave, Operation&& operation);
};
