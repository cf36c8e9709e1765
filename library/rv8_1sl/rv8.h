// The RV8 chip object behind one handle of the RV8 library.
//
// It owns the register image, the OTP procedure, the calibration object and the error ring of
// its handle, and holds one connection of the BISS_ call interface, through which alone it
// reaches the adapter, the BiSS master and the chip. Every operation answers an RV8_ErrorEnum
// code; none throws on its own (a failed allocation may, and the export layer turns it into a
// code).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "RV8_1SL_interface.h"
#include "calib/calib_class.h"
#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/common/master_setup.h"
#include "library/rv8_1sl/rv8_data_class.h"
#include "library/rv8_1sl/rv8_error_log.h"
#include "library/rv_family/carried_register_read.h"
#include "library/rv_family/decoding_record.h"
#include "library/rv_family/rv_family_settings.h"

class RV8ZapClass;

/// Frame set-ups of `RV8::ulConfigBiss`.
enum ConfigBissEnum : std::uint32_t {
    eConfigRegisterAccess = 0,
    eConfigBissSensor = 1,
    eConfigSsiSensor = 2,
    eConfigSsiWrite = 3,
};

class RV8 {
public:
    /// Slaves on one line, and so the data channels of a frame.
    static constexpr std::uint32_t kMaxSlaves = 8;
    /// Most registers one raw register access moves (the chip has 128).
    static constexpr std::uint32_t kMaxRegisterCount = 128;
    /// Samples of one acquisition: fewer than this (the calibration library's limit).
    static constexpr std::uint32_t kMaxSamples = std::uint32_t{1} << 29;
    /// Registers with OTP cells: 0..12 and 125..127.
    static constexpr std::uint32_t kZapRegisters = 16;
    static constexpr std::uint32_t kCalDataKinds = 6;

    /// The link goes through `biss`; the default is the BISS_ call interface of the library.
    explicit RV8(std::unique_ptr<chip_library::BissCalls> biss = chip_library::makeBissCallInterface());
    /// Releases the adapter and closes the BiSS connection.
    ~RV8();
    RV8(const RV8&) = delete;
    RV8& operator=(const RV8&) = delete;

    // ---- Open, interfaces and BiSS set-up -------------------------------------------------
    /// Opens the BiSS connection. 0, or the mapped status.
    RV8_ErrorEnum eOpen();
    RV8_ErrorEnum eSetInterface(RV8_InterfaceEnum interfaceId, chip_library::AdapterSerial serial);
    /// With `fromConnection` the connection's interface (3 when the query fails, output
    /// untouched), else the stored one.
    RV8_ErrorEnum eGetInterface(RV8_InterfaceEnum* interfaceId, bool fromConnection);
    RV8_InterfaceEnum currentInterface() const { return interface_; }
    /// RV8 interface → BISS_ interface number: 1..6 unchanged, anything else 0.
    static std::uint32_t eConvertRv8Interface(std::uint32_t interfaceId);
    RV8_ErrorEnum eInitialize();
    /// text: RV8_INTERFACE_INFO_SIZE bytes.
    RV8_ErrorEnum eGetInterfaceInfo(std::uint32_t infoId, char* text);
    RV8_ErrorEnum eSaveMasterConfig(const char* fileName);
    /// The frame set-up run before chip accesses; 0 or a result code.
    std::uint32_t ulConfigBiss(ConfigBissEnum mode);
    /// Writes a master register and tells whether it reads back as written.
    bool bConfigMaster(std::uint32_t address, std::uint32_t value);
    bool bCheckLPT();
    bool bCheckUSB();
    /// Whether the shared library of that file name loads (an empty name: not present).
    static bool bCheckDLL(const std::string& fileName);

    // ---- Register and parameter access -----------------------------------------------------
    RV8_ErrorEnum eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count);
    RV8_ErrorEnum eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count);
    RV8_ErrorEnum eSetRegister(std::uint32_t address, std::uint32_t value, std::uint32_t mode);
    /// mode: 0 image only, 2 write and read back, anything else write.
    RV8_ErrorEnum eSetParam(RV8_ParamEnum id, std::uint32_t value, std::uint32_t mode);
    RV8_ErrorEnum eGetParam(RV8_ParamEnum id, std::uint32_t* value) const;
    RV8_ErrorEnum eGetZapParam(RV8_ParamEnum id, std::uint32_t* value) const;
    /// The parameter's value in the image (0 for the undefined ones).
    std::uint32_t valueOf(RV8_ParamEnum id) const;
    RV8_ErrorEnum eReadParams(bool probe);
    /// The slave probe: register 6 read from slave ids 0, 1, 2 … in the register-access frame;
    /// the number of slaves that answered before the first where none answers on a link that works
    /// becomes the slave count. A transfer that fails otherwise gives a code, and the slave count
    /// stays as it was.
    RV8_ErrorEnum vAutoDetectFrame();
    /// The control communication started afresh and the register-access frame set up again, after
    /// a probe of the slave count whose transfer failed: 0, or the status of the first step that
    /// failed.
    int restartRegisterAccess();
    /// flags: 20 entries, written only with verify 1.
    RV8_ErrorEnum eWriteParams(std::uint32_t verify, std::uint32_t* flags);
    RV8_ErrorEnum eReadZapParams();
    RV8_ErrorEnum eReadStatus();
    RV8_ErrorEnum eReadGain();
    RV8_ErrorEnum clearStatus() { return eReadStatus(); }
    /// id: 4 entries.
    RV8_ErrorEnum eReadDevId(std::uint32_t* id);

    // ---- Sensor data, gain and position preset ---------------------------------------------
    RV8_ErrorEnum eReadSens(std::uint32_t* position, std::uint32_t* status);
    /// positions, statuses: n entries each.
    RV8_ErrorEnum eReadSensCycles(std::uint32_t* positions, std::uint32_t* statuses, std::uint32_t n);
    RV8_ErrorEnum ePresetPos(std::uint32_t position);
    RV8_ErrorEnum determineOptimalGainRange(std::uint32_t* range);
    /// The gain measurement: parameter 2 := 1 and parameter 0 (the gain range) := 0 written to
    /// the chip, then the gain read (`currentGain`).
    RV8_ErrorEnum measureCurrentGain(std::uint32_t* gain);
    /// Register 118 read from the chip into the image; *gain: the gain value (parameter 35).
    RV8_ErrorEnum currentGain(std::uint32_t* gain);
    RV8_ErrorEnum eAdjustGain();
    static std::uint32_t optimalGainRangeSetting(std::uint32_t gain);
    static bool isGainWithinLimits(std::uint32_t gain);
    /// The mode-1 write of one parameter (the read-only ones give 5).
    RV8_ErrorEnum writeParameter(RV8_ParamEnum id, std::uint32_t value);
    /// 12-bit Gray decode of a raw SSI word; bits 15..12 pass unchanged, bits above 15 are dropped.
    static std::uint32_t grayToBinary12(std::uint32_t value);
    /// The low bits that parameter 17 clears in SSI positions: 1 for 1, k for 3..10, else 0.
    static std::uint32_t ssiClearedBits(std::uint32_t parameter17);

    // ---- Calibration -----------------------------------------------------------------------
    RV8_ErrorEnum eSetCalCfg(RV8_CalCfgEnum id, std::int32_t value);
    RV8_ErrorEnum eGetCalCfg(RV8_CalCfgEnum id, std::int32_t* value) const;
    RV8_ErrorEnum eActivateCalCfg();
    RV8_ErrorEnum eAcquire(std::uint32_t samples);
    RV8_ErrorEnum eDeactivateCalCfg();
    RV8_ErrorEnum eAnalyzeData();
    RV8_ErrorEnum eAdjust(std::uint32_t mode);
    RV8_ErrorEnum eSetCalData(RV8_CalDataEnum kind, std::uint32_t count, const std::int32_t* data);
    RV8_ErrorEnum eGetCalData(RV8_CalDataEnum kind, std::uint32_t* count, std::int32_t* data);
    RV8_ErrorEnum eGetCalParam(Cal_AdjEnum id, std::int32_t* value);
    /// The sequences of RV8_FullCalibration and RV8_FullAcquisition.
    RV8_ErrorEnum eFullCalibration(std::uint32_t samples);
    RV8_ErrorEnum eFullAcquisition(std::uint32_t samples);
    /// The frame time of the calibration settings (25 clock periods of `clockCode` and the time-out
    /// the chip's parameters 10 and 44 select) against the frame period of `repetitionCode`.
    bool calibrationTimingFits(std::uint32_t clockCode, std::uint32_t repetitionCode) const;

    // ---- OTP programming -------------------------------------------------------------------
    /// results: 33 entries.
    RV8_ErrorEnum eZap(std::uint32_t* results);
    /// pattern: 16 entries by zap register index.
    RV8_ErrorEnum eZapping(const std::uint32_t* pattern);
    /// toZap, zappedAgainst: 16 entries each.
    RV8_ErrorEnum eZapVerify(std::uint32_t mode, std::uint32_t* toZap, std::uint32_t* zappedAgainst);
    RV8_ErrorEnum eGetNumberOfZapCycles(std::uint32_t* cycles) const;

    // ---- Error ring ------------------------------------------------------------------------
    RV8_ErrorEnum eSetErrorLog(RV8_ErrorEnum code, bool ownText, RV8_ErrorTypeEnum type,
                               const std::string& text);
    int eGetErrorLog(RV8_ErrorEnum* code, RV8_ErrorTypeEnum* type, std::string* text) const;
    const RV8ErrorLog& errorLog() const { return errorLog_; }

    RV8DataClass& data() { return data_; }
    const RV8DataClass& data() const { return data_; }
    int connectionHandle() const { return handle_; }

    // ---- The host's settings ------------------------------------------------------------------
    using HostSettings = chip_library::RvHostSettings<RV8DataClassValues, RV8>;
    using CalibrationSettings = chip_library::RvCalibrationSettings<RV8DataClassValues, RV8>;
    /// The parameters the calibration settings force, in the order they are kept, written and
    /// given back, each with its calibration value.
    static constexpr std::array<chip_library::RvParamValue<RV8_ParamEnum>, 6> kCalibrationForced = {{
        {eRV8_PARAM_2, 1},
        {eRV8_PARAM_19, 0},
        {eRV8_PARAM_18, 0},
        {eRV8_PARAM_20, 0},
        {eRV8_PARAM_31, 0},
        {eRV8_PARAM_17, 0},
    }};
    HostSettings& host() { return host_; }
    CalibrationSettings& calibration() { return calibration_; }
    /// The slave that register access and the procedures reach (eRV8_SENSID).
    std::uint32_t addressedSlave() const { return config(eRV8_SENSID); }
    /// The slaves of the line, as counted or told.
    std::uint32_t countedSlaves() const { return config(eRV8_SLAVECOUNT); }
    /// The adapter the handle is on, by its interface and serial number (chip_library::AdapterInUse).
    chip_library::AdapterInUse& adapterInUse() { return adapterInUse_; }
    const chip_library::AdapterInUse& adapterInUse() const { return adapterInUse_; }
    /// The serial number of the adapter the last selection opened (empty: none, or it gives none).
    std::string adapterSerial() const { return chip_library::openedAdapterSerial(*biss_, handle_); }
    /// The handle moved to another adapter's line: the image holds none of its chips' settings, and
    /// nothing is known of what decodes their positions.
    void movedToAnotherLine() {
        host_.imageHoldsNone();
        decoding_.clear();
    }
    /// What decodes each chip's position, as the chip holds it (registers 5 and 6 per slave).
    const chip_library::RvDecodingRecord& decoding() const { return decoding_; }
    /// Lets the adapter a selection has just opened go, the handle left on none as by a selection
    /// that found no adapter, and gives that selection's code.
    int letOpenedAdapterGo() { return deselect(eRV8_INTERFACE_NOT_FOUND); }
    /// Whether the image says the chip sends SSI (and so answers no register access).
    bool sendsSsi() const { return valueOf(eRV8_PARAM_12) != 0; }
    RV8_ErrorEnum interfaceCheck() const {
        return interface_ == eRV8_INTERFACE_NONE ? eRV8_NO_INTERFACE : eRV8_OK;
    }
    chip_library::FieldPlace paramPlace(RV8_ParamEnum id) const;
    /// One register of `slave`, as the parameter writes send it: 15 without an interface, 3 when the
    /// register-access set-up fails, else the write's mapped status.
    RV8_ErrorEnum writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value);

private:
    /// Releases the adapter the BiSS layer took, so that the connection and the stored interface
    /// agree: both deselected. Gives `code`.
    RV8_ErrorEnum deselect(RV8_ErrorEnum code);
    std::uint32_t config(RV8_ConfigDataEnum id) const;
    std::uint32_t internal(InternalValueEnum id) const;
    /// The register access step: the re-initialisation when pending, then the access of `count`
    /// registers of `slave`. Returns the BISS_ status.
    int access(bool write, std::uint32_t slave, std::uint32_t address, std::uint32_t* count,
               std::uint32_t* values, bool keepPendingOnFailure = false);
    /// One register of the addressed slave.
    int readOne(std::uint32_t address, std::uint32_t* value);
    int writeOne(std::uint32_t address, std::uint32_t value, bool keepPendingOnFailure = true);
    /// The write loop of a parameter already stored in the image (registers first .. first + n − 1),
    /// the bits beside it the chip's own (`ParamRegisters`), with read-back when `verify`.
    RV8_ErrorEnum writeImageRegisters(RV8_ParamEnum id, std::uint8_t first, std::uint8_t n, bool verify);
    RV8_ErrorEnum readSingle(std::uint32_t address);
    /// The frame set-up of a position read: 4 for a line whose sensor frame the master cannot
    /// carry (nothing sent), else the sensor set-up (SSI with `ssi`) with its result.
    RV8_ErrorEnum eSensorFrames(bool ssi);
    /// Makes the decoding record hold whether the addressed chip sends SSI and, where it does, the
    /// low bits it clears (register 6), reading them from the chip where nothing told them: 0 or the
    /// read's code (RvDecodingRecord::learn). Nothing is read where the position read is refused (a
    /// line the master cannot carry, a slave beyond the line). *ssi: whether it sends SSI.
    RV8_ErrorEnum learnDecoding(bool* ssi);
    /// The position and status of a raw low word of the addressed chip, as it sends them (SSI with
    /// `ssi`), an SSI word with the low bits its own parameter 17 clears.
    void decode(std::uint32_t raw, bool ssi, std::uint32_t* position, std::uint32_t* status) const;
    /// The calibration channel: the addressed slave's.
    std::uint32_t calChannel() const;

    RV8DataClass data_;
    /// What each chip of the line holds in registers 5 and 6, filled by every register access that
    /// goes through `biss_`.
    chip_library::RvDecodingRecord decoding_{6, false};
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::unique_ptr<RV8ZapClass> zap_;
    int handle_ = 0;
    RV8_InterfaceEnum interface_ = eRV8_INTERFACE_NONE;
    CALIBClass calib_;
    std::uint32_t lastAcquisitionCount_ = 1;
    double speed_ = 0.0;
    std::array<std::array<std::uint32_t, kCalDataKinds>, kMaxSlaves> calDataLength_{};
    RV8ErrorLog errorLog_;
    std::uint32_t scdRegisterRequest_ = 1;
    std::uint32_t scdRegisterAddress_ = 118;
    std::uint32_t scdReadCount_ = 0;
    bool initPending_ = false;
    /// The slave and register of the read carried along the sensor frames.
    chip_library::CarriedRegisterRead carriedRead_;
    /// Data channels the selected master decodes in one frame.
    chip_library::MasterChannels masterChannels_;
    /// The first status of a master register that did not answer in the last sensor set-up; 0
    /// when every one answered.
    int masterSetupStatus_ = 0;
    HostSettings host_{*this};
    CalibrationSettings calibration_{*this, host_, kCalibrationForced, eRV8_FREQ_AGS, eRV8_FREQS};
    chip_library::AdapterInUse adapterInUse_;
};
