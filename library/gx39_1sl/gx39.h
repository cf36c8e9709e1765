// The GX39 chip object behind one handle: its register image and configuration, its error ring,
// one BiSS connection and at most one GX HID adapter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/gx39_1sl/gx39_data_class.h"
#include "library/gx_family/gx_biss_link.h"
#include "library/gx_family/gx_chip_image.h"
#include "library/gx_family/gx_chip_words.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx_family/gx_held_settings.h"
#include "library/gx_family/gx_hid_link.h"

/// Interfaces of the GX39 chip object.
enum GX39Interface : std::uint32_t {
    kGx39None = 0,
    kGx39Hid = 1,
    kGx39Ru4z = 2,
    kGx39Vo5z = 3,
};

/// Configuration values the chip object gives a meaning.
enum GX39Config : std::uint32_t {
    kGx39ConfigHidValue = 0,
    kGx39ConfigMasterVersion = 1,
    kGx39ConfigMasterRevision = 2,
    kGx39ConfigSlaveCount = 3,
    kGx39ConfigSlaveIndex = 4,
    kGx39ConfigBissClock = 5,
    kGx39ConfigSsiClock = 6,
    kGx39ConfigFrameRate = 7,
    kGx39ConfigClockEnable = 8,
};

class GX39Class : public gx::ChipImage<GX39Traits> {
public:
    static constexpr std::uint32_t kNoHighByte = 0xFFFF;

    explicit GX39Class(std::unique_ptr<chip_library::BissCalls> biss);
    ~GX39Class();
    GX39Class(const GX39Class&) = delete;
    GX39Class& operator=(const GX39Class&) = delete;

    /// Opens the BiSS connection; its mapped status.
    int eOpen();

    int eSetInterface(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial);
    int eGetInterface(std::int32_t* interfaceNumber) const;
    int eSetConfig(std::uint32_t index, std::uint32_t value);
    int eGetConfig(std::uint32_t index, std::uint32_t* value) const;
    /// text: at least 100 bytes (at most 99 characters and a terminator are written).
    int eGetInterfaceInfo(std::int32_t kind, char* text);

    int eSetRegister(std::uint32_t address, std::uint32_t value, std::uint32_t writeMode);

    int eInitialize();
    /// Scans the BiSS line for slaves; the count goes to configuration value 3. 0, or the code of a
    /// transfer that failed, which leaves the count and the records as they were.
    int vDetectSlaves();
    // What the scan of the GX family works with.
    gx::BissLink& bissLink() { return link_; }
    gx::SlaveRecords& records() { return slaves_; }
    std::uint32_t slaveCount() const { return slaveCount_; }
    void setSlaveCount(std::uint32_t count) { slaveCount_ = count; }
    void setInterleavedState(int step) { interleavedStep_ = step; }
    /// Sets the BiSS master up for a link mode (gx::LinkMode) unless it is already.
    int ulConfigBiss(int mode);
    /// What a set-up for link mode `mode` is made of.
    gx::LinkSettings linkSettings(int mode) const;

    // ---- Register words (values 0..0xFFFF) ---------------------------------------------------
    int eWriteWord(std::uint32_t address, std::uint16_t value, int mode);
    int eReadWord(std::uint32_t address, std::uint16_t* value, bool writeHigh, bool skipSetUp);
    int eReadWords(std::uint32_t first, std::uint16_t* values, std::uint32_t count);
    int eReadSingleWord(std::uint32_t address, std::uint16_t* value);
    int eWriteRegister(std::uint32_t first, const std::int32_t* values, std::uint32_t count);
    /// values: on a failure the entries not read keep what they held (a failed HID read writes
    /// 0 to its own entry).
    int eReadRegister(std::uint32_t first, std::int32_t* values, std::uint32_t count);

    // ---- Parameters, revision and version -----------------------------------------------------
    int eSetParam(std::uint32_t param, std::uint32_t high, std::uint32_t low, std::uint32_t writeMode);
    int eReadParam(std::uint32_t param);
    int eReadParams();
    int eWriteParams(bool verify);
    /// Brings a chip in SSI mode back to BiSS; the image then holds BiSS mode (parameter 16).
    int eSwitchToBiss(std::int32_t* switched);
    /// The register adjustments of the operating selection, the image's words as the image holds
    /// them and the chip's as `chip` holds them.
    int eAdjustForMode(std::uint32_t writeMode, const gx::ChipWords<GX39DataClass>& chip);
    int eAdjustForMode3(std::uint32_t writeMode, const gx::ChipWords<GX39DataClass>& chip);
    int eReadVersion();

    // ---- Status, dynamic registers, positions, preset, EDS -------------------------------------
    int eReadStatusAndFaults();
    int eSelectDynamicRegisters(const std::uint32_t* params, std::uint32_t count);
    int eReadDynamicRegisters();
    int eReadPosition(std::int32_t* position, std::int32_t* field12, std::int32_t* field14,
                      std::int32_t* field6);
    int eReadNormalizedAngle(std::int32_t* angle, std::int32_t* field26, std::int32_t* field6);
    int eReadBissPosition(std::int32_t* multiturn, std::int32_t* singleturn, std::int32_t* upperFlag,
                          std::int32_t* lowerFlag, std::int32_t* extra);
    int eCalcPresetValue(std::uint32_t* preset);
    int eCalculateEdsChecksum();

    /// Records a nonzero code in the ring; returns it.
    int eSetErrorLog(int code);
    const gx::ErrorLog& errorLog() const { return log_; }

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
    struct WordChange;
    bool bissSelected() const { return interface_ == kGx39Ru4z || interface_ == kGx39Vo5z; }
    std::uint32_t slave() const { return data_.config(kGx39ConfigSlaveIndex); }
    /// A parameter's value in the image; 0 while no revision is in use.
    std::uint32_t paramValue(std::uint32_t param) const;
    bool ssiParamSet() const { return paramValue(16) != 0; }
    /// eReadWords, telling how many entries from the first one it wrote (also on failure).
    int readRun(std::uint32_t first, std::uint16_t* values, std::uint32_t count, std::uint32_t& filled);
    int hidWrite(std::uint32_t address, std::uint16_t value);
    int hidRead(std::uint32_t address, std::uint16_t* value);
    /// A successful BiSS word transfer: the window's address is no longer known, and the
    /// interleaved read starts over.
    void windowTouched();
    int bissReadWindowWord(std::uint32_t address, std::uint16_t* value, bool writeHigh);
    int eReadParamBlocks();
    /// eSwitchToBiss without its change of the image: the chip and the link only.
    int switchToBiss(std::int32_t* switched);
    /// The word that holds the chip's SSI mode (parameter 16).
    std::uint32_t ssiModeWord() const;
    friend class gx::ChipHeldSettings<GX39Class>;
    /// Writes one held setting into the chip at `slave`, as its procedure gives it back.
    int writeHeld(std::uint32_t slave, gx::HeldSetting setting, std::uint32_t value);
    /// The words the operating selection adjusts (mode 3 or another).
    static std::span<const WordChange> modeChanges(bool mode3);
    int adjust(std::uint32_t writeMode, std::span<const WordChange> changes,
               const gx::ChipWords<GX39DataClass>& chip);
    /// The words a write of `param` reaches (`words` from `first` on; not those it fills whole)
    /// and those the operating selection adjusts, read from the addressed chip into `chip`: 0, or
    /// the first failure (the code of a read in SSI mode where the image says the chip sends SSI).
    int readChipWords(gx::ChipWords<GX39DataClass>& chip, bool sendsSsi, std::uint32_t param,
                      std::uint32_t first, std::uint32_t words, std::span<const WordChange> adjusted);
    int interleavedStep();
    int selectHid();
    int selectBiss(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial);
    /// Undoes a failed selection: adapter released, BiSS connection at interface 0, none recorded.
    int failSelection(int code);

    // The register image and configuration come first (the base); the chip object's own state
    // follows.
    // The scan's records per slave position: words 0x28 and 0x1A, the access code once written
    // (0: none yet) and whether a GX39 answered there.
    gx::SlaveRecords slaves_;
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::uint32_t interface_ = kGx39None;
    int bissHandle_ = 0;
    gx::BissLink link_{biss_.get(), bissHandle_};
    std::uint32_t slaveCount_ = 1;
    std::uint32_t dynamicAddress_ = 0;
    int interleavedStep_ = 0;
    std::uint32_t cachedHighByte_ = kNoHighByte;
    std::uint32_t windowSlave_ = 0;  // the slave the interleaved step and cached byte belong to
    gx::HidLink hid_;
    gx::ErrorLog log_;
    /// Host settings whose give-back failed, by chip, given back by the next call that reaches it.
    gx::ChipHeldSettings<GX39Class> held_{*this};
    chip_library::AdapterInUse adapterInUse_;
};
