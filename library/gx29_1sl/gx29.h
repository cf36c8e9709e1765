// The GX29 chip object behind one handle: its register image and configuration, its error ring,
// one BiSS connection and at most one GX HID adapter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/common/master_setup.h"
#include "library/gx29_1sl/gx29_data_class.h"
#include "library/gx_family/gx_biss_link.h"
#include "library/gx_family/gx_chip_image.h"
#include "library/gx_family/gx_chip_words.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx_family/gx_held_settings.h"
#include "library/gx_family/gx_hid_link.h"

/// Interfaces of the GX29 chip object.
enum GX29Interface : std::uint32_t {
    kGx29None = 0,
    kGx29HidMode1 = 1,
    kGx29HidMode2 = 2,
    kGx29Zi3v = 3,
    kGx29Ru4z = 4,
    kGx29Vo5z = 5,
    kGx29HidMode3 = 6,
};

/// Configuration values the chip object gives a meaning.
enum GX29Config : std::uint32_t {
    kGx29ConfigHidValue = 0,
    kGx29ConfigMasterVersion = 1,
    kGx29ConfigMasterRevision = 2,
    kGx29ConfigSlaveCount = 3,
    kGx29ConfigSlaveIndex = 4,
    kGx29ConfigBankAccess = 9,
};

class GX29Class : public gx::ChipImage<GX29Traits> {
public:
    explicit GX29Class(std::unique_ptr<chip_library::BissCalls> biss);
    ~GX29Class();
    GX29Class(const GX29Class&) = delete;
    GX29Class& operator=(const GX29Class&) = delete;

    /// Opens the BiSS connection; its mapped status.
    int eOpen();

    int eSetInterface(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial);
    int eGetInterface(std::int32_t* interfaceNumber) const;
    int eSetConfig(std::uint32_t index, std::int32_t value);
    int eGetConfig(std::uint32_t index, std::uint32_t* value) const;
    /// text: at least 100 bytes (at most 99 characters and a terminator are written).
    int eGetInterfaceInfo(std::int32_t kind, char* text);

    // ---- Chip procedures over the BiSS link: the I2C device behind the chip, ADC, firmware ------
    /// values: `count` I2C bytes (low 8 bits of each).
    int WriteRegisterI2C(std::int32_t first, std::uint32_t count, std::int32_t device,
                         const std::int32_t* values);
    /// Writes every run of elements whose mask is nonzero (a run starts at a mask of 1).
    int WriteRegisterI2CEx(std::uint32_t count, std::int32_t device, const std::int32_t* values,
                           const std::int32_t* mask);
    /// values: room for *count bytes; *count becomes the number read.
    int ReadRegisterI2C(std::int32_t first, std::uint32_t* count, std::int32_t device, std::int32_t* values);
    int ReadAdcValues();
    int ReadFirmwareRevision(std::int32_t* revision);
    int FlashFirmware(const char* fileName);

    // ---- Positions -------------------------------------------------------------------------------
    // Over the HID adapter (modes 1 and 2).
    int eReadPosition(int* o1, int* o2, int* o3, int* o4);
    int eReadCapturedPosition(int* o1, int* o2, int* o3, int* o4);
    int eReadNormalizedAngle(int* o1, int* o2, int* o3);
    /// Over BiSS: multiturn, singleturn, upper and lower bit, 6-bit field, frame-variant bit and
    /// byte; null outputs and fields the frame does not carry are not written. One step of the
    /// dynamic register read follows.
    int eReadBissPosition(int* p1, int* p2, int* p3, int* p4, int* p5, int* p6, int* p7);
    /// The 16-bit preset from the current position.
    int eCalcPresetValue(int* preset);

    // ---- Parameters between image and chip ------------------------------------------------------
    /// mode: 0 image only, 1 written, 2 written and read back.
    int eSetParam(std::uint32_t param, std::uint32_t high, std::uint32_t low, std::uint32_t mode);
    int eReadParam(std::uint32_t param);
    int eReadParamBlocks();
    int eReadParams();
    int eWriteParams(bool verify);

    /// Records a nonzero code in the ring; returns it.
    int eSetErrorLog(int code);
    const gx::ErrorLog& errorLog() const { return log_; }

    // ---- Register-word transport (gx29_transport.cpp) -------------------------------------------
    // Words travel over the HID adapter as whole words, over BiSS through the word window or the
    // bank register. Every function answers a GX29 result code.

    /// Writes one word to the chip; link mode 0 (register frames) or 2 (SSI frames; always 2
    /// while the chip is in SSI mode). The image is not changed.
    int eWriteWord(std::uint32_t address, std::int32_t value, int linkMode);
    /// Reads one word of the chip; `sendHighByte` false leaves the window's address high byte as
    /// it is (the caller knows it is unchanged). `value` is written only on success (0 after a
    /// failed HID exchange).
    int eReadWord(std::uint32_t address, std::int32_t* value, bool sendHighByte);
    /// eReadWord with the high byte; success restarts the interleaved position-read cycle.
    int eReadSingleWord(std::uint32_t address, std::int32_t* value);
    /// Runs of `count` words from an even address; the first failure ends a run. Values read
    /// before it stay in `values`.
    int eReadRegister(std::uint32_t first, std::int32_t* values, std::uint32_t count);
    int eWriteRegister(std::uint32_t first, const std::int32_t* values, std::uint32_t count);
    /// The image word through the correction rules, then by write mode 0 image only, 1 written,
    /// 2 written and read back. 0xE000 and 0xE002 are held in the object and never sent.
    int eSetRegister(std::uint32_t address, std::int32_t value, std::uint32_t writeMode);
    /// Bank 0x18 of a slave with bit 1 of its registers 0x10 and 0x11 set.
    int eEnableI2cBridge(std::uint32_t slave);

    /// The bank register 0x40 of the chip as last written (−1 none recorded).
    int selectedBank() const { return selectedBank_; }
    /// The window's address high byte as the position-read cycle last wrote it (0xFFFF none).
    std::uint32_t cachedHighByte() const { return cachedHighByte_; }
    void setCachedHighByte(std::uint32_t value) { cachedHighByte_ = value; }
    int interleavedState() const { return interleavedState_; }
    void setInterleavedState(int state) { interleavedState_ = state; }
    bool i2cBridge() const { return i2cBridge_; }

    // ---- BiSS link set-up and slave detection (gx29_link.cpp) ---------------------------------

    /// Sets the master up for link mode 0, 1 or 2 (nothing while the master holds that set-up);
    /// the first failing status, mapped, keeping the set-up pending. Position frames of a line
    /// whose sensor frame the selected master does not carry: 4, nothing sent.
    int ulConfigBiss(int mode);
    /// The chip's channel as the image has it (parameters 38, 40, 41 and 46): its position frame
    /// in a set-up made before a position read learnt the chip's own (gx::positionFrames).
    gx::ChannelFrame chipFrame() const;
    /// What a set-up for link mode `mode` is made of.
    gx::LinkSettings linkSettings(int mode) const;
    const gx::SlaveRecords& slaveRecords() const { return slaves_; }
    std::uint32_t slaveCount() const { return slaveCount_; }
    /// Detects the slaves on the BiSS line: their number (configuration value 3), the chip flags
    /// and records; configuration value 4 is kept. 0, or the code of a transfer that failed, which
    /// leaves the count and the records as they were.
    int vDetectSlaves();
    // What slave detection works on.
    gx::BissLink& bissLink() { return link_; }
    gx::SlaveRecords& records() { return slaves_; }
    void setSlaveCount(std::uint32_t count) { slaveCount_ = count; }

    // ---- Re-initialisation, SSI switch, version, monitoring, dynamic words, EDS checksum ------
    // (gx29_version.cpp)

    /// HID: the slave count and the version read (a revision mismatch is no failure);
    /// BiSS: the master's communication re-initialised.
    int eInitialize();
    /// Brings a chip in SSI mode back to BiSS; `switched` (may be null) is 1 when it had to. The
    /// image then holds BiSS mode (parameter 38).
    int eSwitchToBiss(std::int32_t* switched);
    /// The chip id and revision words; on BiSS also the access mode (bank or window).
    int eReadVersion();
    int eReadStatusAndFaults();
    int eReadTemperature();
    int eReadResidueAndMaximumValues();
    int eReadSignalQuality();
    /// The words of the parameters, in order; 5 for a number above the last, keeping the words
    /// added before it.
    int eSelectDynamicRegisters(const std::int32_t* parameters, std::uint32_t count);
    int eReadDynamicRegisters();
    int eCalculateEdsChecksum();

    const gx::HidLink& hid() const { return hid_; }
    bool bankAccess() const { return bankAccess_; }

    // ---- Host settings a procedure could not give back ------------------------------------------

    /// Gives the addressed chip the host settings held for it (0 when none are held), before a
    /// call that reaches it.
    int giveBackHeld();
    /// Gives every chip the host settings held for it, before a count of the line, a call that
    /// leaves it, and at Close.
    int giveBackAllHeld();
    /// The interface the handle is on.
    std::uint32_t currentInterface() const { return interface_; }
    /// The adapter the handle is on, by its interface and serial number (chip_library::AdapterInUse).
    chip_library::AdapterInUse& adapterInUse() { return adapterInUse_; }
    const chip_library::AdapterInUse& adapterInUse() const { return adapterInUse_; }
    /// The serial number of the adapter the last selection opened (empty: none, or it gives none).
    std::string adapterSerial() const { return chip_library::openedAdapterSerial(*biss_, bissHandle_); }
    /// The handle moved to another adapter's line: nothing learnt of the line it left holds there
    /// (gx::forgetLine), and the image holds none of its chips' settings.
    void movedToAnotherLine() {
        gx::forgetLine(*this);
        imageOwner_.clear();
    }
    /// Lets the adapter a selection has just opened go, the handle left on none as by a selection
    /// that found no adapter, and gives that selection's code.
    int letOpenedAdapterGo();
    /// Gives every chip of the counted line the host settings held for it, before a call that
    /// reaches the whole line and after a count; a chip the last count did not find (a gap, or
    /// beyond the line's end) is left as it is.
    int giveBackLineHeld() { return held_.settleLine(slaves_); }

private:
    friend class gx::ChipHeldSettings<GX29Class>;
    /// Writes one held setting into the chip at `slave`, as its procedure gives it back.
    int writeHeld(std::uint32_t slave, gx::HeldSetting setting, std::uint32_t value);
    /// The word that holds the chip's SSI mode (parameter 38).
    std::uint32_t ssiModeWord() const;
    /// eSwitchToBiss without its change of the image: the chip and the link only.
    int switchToBiss(std::int32_t* switched);

    bool hidSelected() const;
    int selectHid(std::uint32_t interfaceNumber);
    int selectBiss(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial);
    /// Undoes a failed selection: adapter released, BiSS connection at interface 0, none recorded.
    int failSelection(int code);

    // Register bytes of the chip (slave id = configuration value 4) over the BiSS link; mapped codes.
    int writeChipRegisters(std::uint32_t address, const std::uint32_t* values, std::uint32_t count);
    int writeChipRegister(std::uint32_t address, std::uint32_t value);
    int readChipRegisters(std::uint32_t address, std::uint32_t* values, std::uint32_t count);
    int selectChipBank(std::uint32_t bank);
    int transferI2C(std::uint32_t first, std::uint32_t count, std::uint32_t device, std::uint32_t* bytes,
                    bool write, std::uint32_t* done);
    /// One HID position command: the checks, then `exchange`; every output 0 on a failure.
    int hidPositionRead(std::initializer_list<int*> outputs, const std::function<int()>& exchange);
    int stepDynamicRead();
    bool paramSet(std::uint32_t param) const;
    int writePresetWords(std::uint32_t mode, const std::function<int(int)>& restore,
                         const gx::ChipWords<GX29DataClass>& chip, std::uint32_t param);
    /// One word over BiSS as the link is set up (no set-up); `value` only on success.
    int readWordOnLink(std::uint32_t address, bool sendHighByte, std::uint16_t* value);
    /// Whether every word of a run is reachable as the link is set up (over BiSS with bank access:
    /// each in its bank), checked before any word of it is sent: by the runs for the whole run, by
    /// eWriteWord and eReadWord for their word, before the link set-up.
    bool runReachable(std::uint32_t first, std::uint32_t count, bool write) const;

    // The register image and configuration come first (the base); the chip object's own state
    // follows.
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::uint32_t interface_ = kGx29None;
    int bissHandle_ = 0;
    std::uint32_t slaveCount_ = 1;
    gx::SlaveRecords slaves_;  // per-slave records of detection, chip flags and enable markers
    std::uint32_t dynamicAddress_ = 0;
    int interleavedState_ = 0;
    std::uint32_t cachedHighByte_ = 0xFFFF;
    std::uint32_t windowSlave_ = 0;  // the slave the interleaved state and cached byte belong to
    bool bankAccess_ = false;
    bool i2cBridge_ = false;
    gx::HidLink hid_;
    gx::ErrorLog log_;
    /// The data channels of the BiSS master selected last.
    chip_library::MasterChannels masterChannels_;
    int selectedBank_ = -1;
    /// The slave whose register 0x40 holds the selected bank: every slave has its own.
    std::uint32_t selectedBankSlave_ = 0;
    /// Host settings whose give-back failed, by chip, given back by the next call that reaches it.
    gx::ChipHeldSettings<GX29Class> held_{*this};
    chip_library::AdapterInUse adapterInUse_;

    // ---- Transport and link helpers ------------------------------------------------------------
    bool bissSelected() const;
    /// The HID slave index when it is below the slave count; else false.
    bool hidSlave(std::uint32_t* slave) const;
    std::uint32_t bissSlave() const;
    /// Selects a bank through register 0x40 of the slave addressed (always when `force`, else only
    /// when it changes or another slave's bank is the one recorded).
    int selectBank(int bank, bool force);
    /// A parameter's value in the image, 0 while no revision is in use.
    std::uint32_t paramValue(std::uint32_t param) const;
    /// Reads a run of words and stores them, all or none: `skip` is not stored.
    int readAndStore(std::uint32_t first, std::uint32_t count, std::uint32_t skip);
    int readVersionBiss();

    gx::BissLink link_{biss_.get(), bissHandle_};
};
