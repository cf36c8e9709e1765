// The RV16 chip object behind one handle of the RV16 library.
//
// It owns the register image, the OTP procedure, the calibration object and the error ring of
// its handle, and holds one connection of the BISS_ call interface, through which alone it
// reaches the adapter, the BiSS master and the chip. Every operation answers an RV16_ErrorEnum
// code; none throws on its own (a failed allocation may, and the export layer turns it into a
// code).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "RV16_1SL_interface.h"
#include "calib/calib_class.h"
#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/common/master_setup.h"
#include "library/rv16_1sl/rv16_data_class.h"
#include "library/rv16_1sl/rv16_error_log.h"
#include "library/rv_family/carried_register_read.h"
#include "library/rv_family/decoding_record.h"
#include "library/rv_family/rv_family_settings.h"

class RV16ZapClass;

/// Frame set-ups of `RV16::ulConfigBiss`.
enum ConfigBissEnum : std::uint32_t {
    eConfigRegisterAccess = 0,
    eConfigBissSensor = 1,
    eConfigSsiSensor = 2,
    eConfigSsiWrite = 3,
};

class RV16 {
public:
    /// Slaves on one line, and so the entries of the per-slave arrays of the sensor reads.
    static constexpr std::uint32_t kMaxSlaves = 8;
    /// Most registers one raw register access moves (the chip has 128).
    static constexpr std::uint32_t kMaxRegisterCount = 128;
    /// Samples of one acquisition: fewer than this.
    static constexpr std::uint32_t kMaxSamples = std::uint32_t{1} << 29;
    /// Registers with OTP cells: 0..13 and 125..127.
    static constexpr std::uint32_t kZapRegisters = 17;

    /// The link goes through `biss`; the default is the BISS_ call interface of the library.
    explicit RV16(std::unique_ptr<chip_library::BissCalls> biss = chip_library::makeBissCallInterface());
    /// Releases the adapter and closes the BiSS connection.
    ~RV16();
    RV16(const RV16&) = delete;
    RV16& operator=(const RV16&) = delete;

    // ---- Open, interfaces and BiSS set-up -------------------------------------------------
    /// Opens the BiSS connection. 0, or the mapped status when it cannot be opened.
    RV16_ErrorEnum eOpen();
    RV16_ErrorEnum eSetInterface(RV16_InterfaceEnum interfaceId, chip_library::AdapterSerial serial);
    /// With `askBiss` the connection's interface (3 when the query fails, output untouched),
    /// else the stored one.
    RV16_ErrorEnum eGetInterface(RV16_InterfaceEnum* interfaceId, bool askBiss);
    RV16_InterfaceEnum currentInterface() const { return interface_; }
    /// The width of RV16's sensor set-up: the data channels it sets or switches off and the QZ3
    /// memory banks it clears, 3 for the ZI3V and 8 for any other interface. It is not what the
    /// selected master carries (`masterChannels_` tells that).
    static int maxNumberSlavesOfDevice(RV16_InterfaceEnum interfaceId);
    /// RV16 interface → BISS_ interface number (0 for anything unknown).
    static std::uint32_t eConvertRv16Interface(std::uint32_t interfaceId);
    /// BISS_ interface number → RV16 interface (0 for anything unknown).
    static RV16_InterfaceEnum eConvertBiSSInterface(std::uint32_t bissInterface);
    RV16_ErrorEnum eInitialize();
    /// text: at least 100 bytes.
    RV16_ErrorEnum eGetInterfaceInfo(std::uint32_t infoId, char* text);
    RV16_ErrorEnum eSaveMasterConfig(const char* fileName);
    /// The frame set-up run before every chip access; 0 or a BISS_ status / RV16 code (callers
    /// treat any nonzero result as a failed set-up).
    std::uint32_t ulConfigBiss(ConfigBissEnum mode);
    /// Writes a master register and tells whether it reads back as written.
    bool bConfigMaster(std::uint8_t address, std::uint8_t value) const;
    /// Counts the slaves on the line into configuration value 6, reading each one's registers 6 and
    /// 7 (which the decoding record takes). A position where no slave answers on a link that works
    /// ends the line; a transfer that fails otherwise gives a code, and the slave count and the
    /// addressed slave stay as they were.
    RV16_ErrorEnum vAutoDetectFrame();
    bool bCheckLPT();
    bool bCheckUSB();
    /// Whether the shared library of that file name loads (an empty name: not present).
    static bool bCheckDLL(const std::string& fileName);

    // ---- Register and parameter access -----------------------------------------------------
    RV16_ErrorEnum eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count);
    RV16_ErrorEnum eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count);
    RV16_ErrorEnum eSetRegister(std::uint32_t address, std::uint32_t value, RV16_WriteVerifyEnum mode);
    RV16_ErrorEnum eSetParam(RV16_ParamEnum id, std::uint32_t value, RV16_WriteVerifyEnum mode);
    RV16_ErrorEnum eGetParam(RV16_ParamEnum id, std::uint32_t* value) const;
    RV16_ErrorEnum eGetZapParam(RV16_ParamEnum id, std::uint32_t* value) const;
    /// The parameter's value in the image (0 for an unknown one).
    std::uint32_t valueOf(RV16_ParamEnum id) const;
    RV16_ErrorEnum eReadParams(bool autoDetect);
    /// okFlags: 20 entries, written only with verify 1.
    RV16_ErrorEnum eWriteParams(std::uint32_t verify, std::uint32_t* okFlags);
    RV16_ErrorEnum eReadZapParams();
    /// id: 4 entries.
    RV16_ErrorEnum eReadDevId(std::uint32_t* id);

    // ---- Sensor data, gain and position preset ---------------------------------------------
    RV16_ErrorEnum eReadStatus();
    RV16_ErrorEnum eReadGain();
    RV16_ErrorEnum eReadPorts();
    RV16_ErrorEnum clearStatus() { return eReadStatus(); }
    RV16_ErrorEnum eWritePorts();
    /// positions, errorBits, warningBits: one entry per slave on the line (at most kMaxSlaves).
    /// Each chip's position is decoded as that chip holds its output and resolution; what nothing
    /// told the library of a chip is read from it first. With `addressedOnly` (the preset, which
    /// reaches the addressed chip alone) only the addressed chip's is made sure of: the other
    /// entries are not to be used then.
    RV16_ErrorEnum eReadSens(std::uint32_t* positions, std::uint32_t* errorBits, std::uint32_t* warningBits,
                             std::uint32_t* status, std::uint32_t* ports, std::uint32_t* gain,
                             bool addressedOnly = false);
    /// positions, errorFlags: `count` entries, of the addressed slave.
    RV16_ErrorEnum eReadSensCycles(std::uint32_t* positions, std::uint32_t* errorFlags, std::uint32_t count);
    std::pair<std::uint32_t, RV16_ErrorEnum> currentGain();
    std::pair<std::uint32_t, RV16_ErrorEnum> measureCurrentGain();
    static std::uint32_t optimalGainRangeSetting(std::uint32_t gain);
    static bool isGainWithinLimits(std::uint32_t gain);
    RV16_ErrorEnum writeParameter(RV16_ParamEnum id, std::uint32_t value);
    RV16_ErrorEnum determineOptimalGainRange(std::uint32_t* range);
    RV16_ErrorEnum eAdjustGain();
    RV16_ErrorEnum ePresetPos(std::uint32_t position);

    // ---- Calibration -----------------------------------------------------------------------
    RV16_ErrorEnum eActivateCalCfg();
    RV16_ErrorEnum eAcquire(std::uint32_t samples);
    RV16_ErrorEnum eDeactivateCalCfg();
    RV16_ErrorEnum eAnalyzeData();
    RV16_ErrorEnum eAdjust(RV16_WriteVerifyEnum mode);
    RV16_ErrorEnum eSetCalCfg(RV16_CalCfgEnum id, std::int32_t value);
    RV16_ErrorEnum eGetCalCfg(RV16_CalCfgEnum id, std::int32_t* value) const;
    RV16_ErrorEnum eSetCalData(RV16_CalDataEnum kind, std::uint32_t count, const std::int32_t* data);
    RV16_ErrorEnum eGetCalData(RV16_CalDataEnum kind, std::uint32_t* count, std::int32_t* data);
    RV16_ErrorEnum eGetCalParam(Cal_AdjEnum id, std::int32_t* value);
    /// The fixed sequences of RV16_FullCalibration and RV16_FullAcquisition.
    RV16_ErrorEnum eFullCalibration(std::uint32_t samples);
    RV16_ErrorEnum eFullAcquisition(std::uint32_t samples);
    bool calibrationActive() const { return calibration_.active(); }
    /// A calibration parameter code moved by a correction, clamped into the code's range.
    struct Adjusted {
        std::uint32_t code;
        bool clamped;
    };
    /// Sign-magnitude code with its sign at `signBit` (6 for the offsets, 4 for HARMCAL).
    static Adjusted adjustSignMagnitude(std::uint32_t code, std::int64_t correction, unsigned signBit);
    /// 7-bit two's-complement code (GCC).
    static Adjusted adjustTwosComplement7(std::uint32_t code, std::int64_t correction);

    // ---- OTP programming -------------------------------------------------------------------
    /// results: 34 entries.
    RV16_ErrorEnum eZap(std::uint32_t* results);
    /// pattern: 17 entries by zap register index.
    RV16_ErrorEnum eZapping(const std::uint32_t* pattern);
    /// ramOnly, otpOnly: 17 entries each.
    RV16_ErrorEnum eZapVerify(RV16_VerifyEnum mode, std::uint32_t* ramOnly, std::uint32_t* otpOnly);
    RV16_ErrorEnum eAutomaticZapping(std::uint32_t* pattern, std::uint32_t* otpOnly);

    // ---- Error ring ------------------------------------------------------------------------
    RV16_ErrorEnum eSetErrorLog(RV16_ErrorEnum code, bool useGivenText, RV16_ErrorTypeEnum type,
                                const std::string& text);
    int eGetErrorLog(RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type, std::string* text) const;
    const RV16ErrorLog& errorLog() const { return errorLog_; }

    RV16DataClass& data() { return data_; }
    const RV16DataClass& data() const { return data_; }
    int connectionHandle() const { return handle_; }
    /// BISS_InitBissComm on the connection: the control communication starts afresh.
    int initBissComm();

    // ---- The host's settings ------------------------------------------------------------------
    using HostSettings = chip_library::RvHostSettings<RV16DataClassValues, RV16>;
    using CalibrationSettings = chip_library::RvCalibrationSettings<RV16DataClassValues, RV16>;
    /// The parameters the calibration settings force, in the order they are kept, written and
    /// given back, each with its calibration value.
    static constexpr std::array<chip_library::RvParamValue<RV16_ParamEnum>, 7> kCalibrationForced = {{
        {eRV16_PARAM_3, 1},
        {eRV16_PARAM_21, 0},
        {eRV16_PARAM_22, 0},
        {eRV16_PARAM_20, 0},
        {eRV16_PARAM_25, 0},
        {eRV16_PARAM_17, 1023},
        {eRV16_PARAM_9, 1},
    }};
    HostSettings& host() { return host_; }
    CalibrationSettings& calibration() { return calibration_; }
    /// The slave that register access and the procedures reach (configuration value 5).
    std::uint32_t addressedSlave() const { return config(eRV16_CFG_SLAVE_ID); }
    /// The slaves of the line, as counted or told (configuration value 6).
    std::uint32_t countedSlaves() const { return config(eRV16_CFG_SLAVE_COUNT); }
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
    /// What decodes each chip's position, as the chip holds it (registers 5 to 7 per slave).
    const chip_library::RvDecodingRecord& decoding() const { return decoding_; }
    /// Lets the adapter a selection has just opened go, the handle left on none as by a selection
    /// that found no adapter, and gives that selection's code.
    int letOpenedAdapterGo() { return deselect(eRV16_INTERFACE_NOT_FOUND); }
    /// Whether the image says the chip sends SSI (and so answers no register access).
    bool sendsSsi() const { return valueOf(eRV16_PARAM_16) == 1; }
    RV16_ErrorEnum interfaceCheck() const {
        return interface_ == eRV16_INTERFACE_NONE ? eRV16_NO_INTERFACE : eRV16_OK;
    }
    chip_library::FieldPlace paramPlace(RV16_ParamEnum id) const;
    /// One register of `slave`, as the parameter writes send it: 15 without an interface, 3 when the
    /// register-access set-up fails, else the write's mapped status.
    RV16_ErrorEnum writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value);

private:
    /// Releases the adapter the BiSS connection took, so that the connection and the stored
    /// interface agree: both deselected. Gives `code`.
    RV16_ErrorEnum deselect(RV16_ErrorEnum code);
    std::uint32_t config(RV16_ConfigDataEnum id) const;
    std::uint32_t internal(InternalValueEnum id) const;
    /// One register access (`access` returns its BISS_ status) after the re-initialisation step.
    template <class Access>
    int guarded(Access access);
    /// BISS_ReadSlaveRegister / BISS_WriteSlaveRegister with the re-initialisation step.
    int guardedRead(std::uint32_t slave, std::uint32_t address, std::uint32_t* count, std::uint32_t* values);
    int guardedWrite(std::uint32_t slave, std::uint32_t address, std::uint32_t* count,
                     const std::uint32_t* values);
    /// One register, slave of configuration value 5, with the re-initialisation step.
    int readOne(std::uint32_t address, std::uint32_t* value);
    int writeOne(std::uint32_t address, std::uint32_t value);
    /// The control communication started afresh and the register-access frame set up again, after
    /// a probe of the slave count whose transfer failed: the status of the first step that failed.
    int restartRegisterAccess();
    /// The result of a failed block transfer of the parameter reads and writes.
    RV16_ErrorEnum blockFailure(int status);
    RV16_ErrorEnum readStatusRegister(std::uint32_t address);
    /// Slaves on the line, as many as the sensor frames and the per-slave arrays hold.
    std::uint32_t lineSlaves() const;
    /// Resolution bits of a resolution setting: ceil(log2((setting + 1) * 4)).
    static std::uint32_t resolutionBits(std::uint32_t setting);
    /// Makes the decoding record hold what decodes the position of the chip at `slave` (with
    /// `output`, whether it sends SSI too), reading it from that chip where nothing told it: 0 or the
    /// read's code (RvDecodingRecord::learn).
    RV16_ErrorEnum learnDecoding(std::uint32_t slave, bool output);
    /// Whether the chip at `slave` sends SSI, as the decoding record has it.
    bool chipSendsSsi(std::uint32_t slave) const;
    /// The resolution setting (registers 6 and 7) of the chip at `slave`, as the decoding record
    /// has it: what the chip was last seen to hold.
    std::uint32_t resolutionOf(std::uint32_t slave) const;
    static std::uint32_t grayToBinary12(std::uint32_t value);
    std::uint32_t calChannel() const;
    RV16_ErrorEnum checkCalInterface();

    RV16DataClass data_;
    /// What each chip of the line holds in registers 5 to 7, filled by every register access that
    /// goes through `biss_`.
    chip_library::RvDecodingRecord decoding_{7, true};
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::unique_ptr<RV16ZapClass> zap_;
    int handle_ = 0;
    std::uint32_t scdRequest_ = 1;
    std::uint32_t scdAddress_ = 117;
    std::uint32_t scdFrameCounter_ = 0;
    bool reinit_ = false;
    /// The slave and register of the read carried along the sensor frames.
    chip_library::CarriedRegisterRead carriedRead_;
    RV16_InterfaceEnum interface_ = eRV16_INTERFACE_NONE;
    CALIBClass calib_;
    std::array<std::array<std::uint32_t, 6>, kMaxSlaves> calDataCounts_{};
    std::uint32_t acquisitionLength_ = 100000;
    double rotationSpeed_ = 0.0;
    RV16ErrorLog errorLog_;
    /// Data channels the selected master decodes in one frame.
    chip_library::MasterChannels masterChannels_;
    HostSettings host_{*this};
    CalibrationSettings calibration_{*this, host_, kCalibrationForced, eRV16_CFG_FREQ_AGS,
                                     eRV16_CFG_FREQ_SCD};
    chip_library::AdapterInUse adapterInUse_;
};
