// The RV chip object behind one handle of the RV library.
//
// It owns the register image, the calibration object and the error ring of its handle, and holds
// one connection of the BISS_ call interface, through which alone it reaches the adapter, the
// BiSS master and the chip. Every operation answers an RV_ErrorEnum code; none throws on its own
// (a failed allocation may, and the export layer turns it into a code).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "RV_1SL_interface.h"
#include "calib/calib_class.h"
#include "library/common/adapter_in_use.h"
#include "library/common/biss_calls.h"
#include "library/common/master_setup.h"
#include "library/rv_1sl/rv_data_class.h"
#include "library/rv_1sl/rv_error_log.h"
#include "library/rv_family/carried_register_read.h"
#include "library/rv_family/decoding_record.h"
#include "library/rv_family/rv_family_calibration.h"
#include "library/rv_family/rv_family_settings.h"

/// Frame set-ups of `RVClass::ulConfigBiss`.
enum ConfigBissEnum : std::uint32_t {
    eConfigRegisterAccess = 0,
    eConfigBissSensor = 1,
    eConfigSsiSensor = 2,
};

class RVClass {
public:
    /// Slaves on one line, and so the data channels of a frame.
    static constexpr std::uint32_t kMaxSlaves = 8;
    /// Most registers one raw register access moves (the chip has 128).
    static constexpr std::uint32_t kMaxRegisterCount = RV_REGISTER_COUNT;
    /// Samples of one acquisition: at least kMinSamples, fewer than kMaxSamples.
    static constexpr std::uint32_t kMinSamples = 32;
    static constexpr std::uint32_t kMaxSamples = std::uint32_t{1} << 29;

    /// The link goes through `biss`; the default is the BISS_ call interface of the library.
    explicit RVClass(std::unique_ptr<chip_library::BissCalls> biss = chip_library::makeBissCallInterface());
    /// Releases the adapter and closes the BiSS connection.
    ~RVClass();
    RVClass(const RVClass&) = delete;
    RVClass& operator=(const RVClass&) = delete;

    // ---- Open, interfaces and BiSS set-up ---------------------------------------------------
    /// Opens the BiSS connection: 0, or the mapped status when it cannot be opened.
    RV_ErrorEnum eOpen();
    RV_ErrorEnum eSetInterface(RV_InterfaceEnum interfaceId, chip_library::AdapterSerial serial);
    /// With `askBiss` the connection's interface (3 when the query fails, output untouched),
    /// else the stored one.
    RV_ErrorEnum eGetInterface(RV_InterfaceEnum* interfaceId, bool askBiss);
    RV_InterfaceEnum currentInterface() const { return interface_; }
    /// The set-up for an access mode: 0, or the BISS_ status of the first call that failed (the
    /// set-up then stays pending).
    std::uint32_t ulConfigBiss(ConfigBissEnum mode);
    /// Writes a master register and tells whether it reads back as written.
    bool bConfigMaster(std::uint8_t address, std::uint8_t value);
    RV_ErrorEnum eInitialize();
    /// kind 0 serial number, 1 driver version; text: RV_INTERFACE_INFO_SIZE bytes.
    RV_ErrorEnum eGetInterfaceInfo(std::uint32_t kind, char* text);
    RV_ErrorEnum eSaveMasterConfig(const char* fileName);

    // ---- Register, parameter and sensor access ----------------------------------------------
    RV_ErrorEnum eGetParam(RV_ParamEnum id, std::uint32_t* value) const;
    RV_ErrorEnum eSetParam(RV_ParamEnum id, std::uint32_t value, RV_WriteVerifyEnum mode);
    RV_ErrorEnum eSetRegister(std::uint32_t address, std::uint32_t value, RV_WriteVerifyEnum mode);
    /// values[*count], *count 1..128 and the range within registers 0..127, values bytes.
    RV_ErrorEnum eWriteRegister(std::uint32_t address, const std::uint32_t* values, std::uint32_t* count);
    /// values[*count], *count 1..128 and the range within registers 0..127.
    RV_ErrorEnum eReadRegister(std::uint32_t address, std::uint32_t* values, std::uint32_t* count);
    RV_ErrorEnum eReadParams(bool reinitialise);
    /// flags: 20 entries, written with verify 1.
    RV_ErrorEnum eWriteParams(std::uint32_t verify, std::uint32_t* flags);
    RV_ErrorEnum eReadStatus();
    RV_ErrorEnum eReadGain();
    /// id: 4 entries.
    RV_ErrorEnum eReadDevId(std::uint32_t* id);
    RV_ErrorEnum eReadSens(std::uint32_t* position, std::uint32_t* status);
    RV_ErrorEnum ePresetPos(std::uint32_t position);
    /// positions, statuses: `count` entries.
    RV_ErrorEnum eReadSensCycles(std::uint32_t* positions, std::uint32_t* statuses, std::uint32_t count);
    /// Position and status of one raw sensor word: BiSS (position in bits 13..2, the two flags
    /// swapped) or SSI (Gray code, scaled by the resolution setting `resolution`).
    static void vDecodeSensor(std::uint32_t raw, bool ssi, std::uint32_t resolution, std::uint32_t* position,
                              std::uint32_t* status);

    // ---- Gain and calibration ---------------------------------------------------------------
    RV_ErrorEnum eAdjustGain();
    RV_ErrorEnum eActivateCalCfg();
    RV_ErrorEnum eAcquire(std::uint32_t samples);
    RV_ErrorEnum eAnalyzeData();
    RV_ErrorEnum eAdjust(RV_WriteVerifyEnum mode);
    RV_ErrorEnum eDeactivateCalCfg();
    RV_ErrorEnum eSetCalData(RV_CalDataEnum array, std::uint32_t count, const std::int32_t* values);
    RV_ErrorEnum eGetCalData(RV_CalDataEnum array, std::uint32_t* count, std::int32_t* values);
    RV_ErrorEnum eGetCalParam(Cal_AdjEnum id, std::int32_t* value);
    /// A clock or frame-rate code the calibration's adapters cannot take is refused, the old value
    /// kept: no master takes it, or (frame-rate codes 125..127) the QZ4 makes no frames at it.
    RV_ErrorEnum eSetCalCfg(RV_CalCfgEnum id, std::int32_t value) {
        if (!chip_library::rv_calibration::settingTaken(static_cast<std::uint32_t>(id), value, true)) {
            return eRV_INVALID_VALUE;
        }
        return data_.eSetCalCfg(id, value);
    }
    RV_ErrorEnum eGetCalCfg(RV_CalCfgEnum id, std::int32_t* value) const {
        return data_.eGetCalCfg(id, value);
    }
    /// The fixed sequences of RV_FullCalibration and RV_FullAcquisition.
    RV_ErrorEnum eFullCalibration(std::uint32_t samples);
    RV_ErrorEnum eFullAcquisition(std::uint32_t samples);
    bool calibrationActive() const { return calibration_.active(); }

    // ---- OTP programming --------------------------------------------------------------------
    /// pattern: 16 entries.
    RV_ErrorEnum eZapping(const std::uint32_t* pattern);
    /// bitsToZap, conflicts: 16 entries each.
    RV_ErrorEnum eZapVerify(bool mode, std::uint32_t* bitsToZap, std::uint32_t* conflicts);
    RV_ErrorEnum eReadZapParams();

    // ---- Error ring --------------------------------------------------------------------------
    RV_ErrorEnum eSetErrorLog(RV_ErrorEnum code, bool useGivenText, RV_ErrorTypeEnum type,
                              const std::string& text);
    int eGetErrorLog(RV_ErrorEnum* code, RV_ErrorTypeEnum* type, std::string* text) const;
    const RVErrorLog& errorLog() const { return errorLog_; }

    RVDataClass& data() { return data_; }
    const RVDataClass& data() const { return data_; }
    int connectionHandle() const { return handle_; }

    // ---- The host's settings ------------------------------------------------------------------
    using HostSettings = chip_library::RvHostSettings<RVDataClassValues, RVClass>;
    using CalibrationSettings = chip_library::RvCalibrationSettings<RVDataClassValues, RVClass>;
    /// The parameters the calibration settings force, in the order they are kept, written and
    /// given back, each with its calibration value.
    static constexpr std::array<chip_library::RvParamValue<RV_ParamEnum>, 6> kCalibrationForced = {{
        {eRV_PARAM_2, 1},
        {eRV_PARAM_18, 0},
        {eRV_PARAM_17, 0},
        {eRV_PARAM_19, 0},
        {eRV_PARAM_30, 0},
        {eRV_PARAM_16, 130},
    }};
    HostSettings& host() { return host_; }
    CalibrationSettings& calibration() { return calibration_; }
    /// The slave that register access and the procedures reach (eRV_SENSID).
    std::uint32_t addressedSlave() const { return config(eRV_SENSID); }
    /// The slaves of the line, as counted or told.
    std::uint32_t countedSlaves() const { return config(eRV_SLAVECOUNT); }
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
    int letOpenedAdapterGo() { return deselect(eRV_INTERFACE_NOT_FOUND); }
    /// Whether the image says the chip sends SSI (and so answers no register access).
    bool sendsSsi() const { return param(eRV_PARAM_11) == 1; }
    RV_ErrorEnum interfaceCheck() const {
        return interface_ == eRV_INTERFACE_NONE ? eRV_NO_INTERFACE : eRV_OK;
    }
    chip_library::FieldPlace paramPlace(RV_ParamEnum id) const;
    /// One register of `slave`, as the parameter writes send it: 15 without an interface, 3 when the
    /// register-access set-up fails, else the write's mapped status.
    RV_ErrorEnum writeRegisterOf(std::uint32_t slave, std::uint32_t address, std::uint32_t value);

private:
    /// Releases the adapter the BiSS layer took, so that the connection and the stored interface
    /// agree. Gives `code`.
    RV_ErrorEnum deselect(RV_ErrorEnum code);
    /// A BISS_ status as a result code.
    static RV_ErrorEnum mapped(int status) {
        return RVErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
    }
    std::uint32_t config(RV_ConfigDataEnum id) const { return data_.config(id); }
    std::uint32_t param(RV_ParamEnum id) const { return data_.valueOf(id); }
    /// One register access (`access` returns its BISS_ status) inside the access frame: the
    /// link re-initialised first while that is pending, the read-along re-armed afterwards
    /// (with `rearmOnFailure` false only when the access succeeded).
    template <class Access>
    int guarded(Access access, bool rearmOnFailure);
    int readRegisters(std::uint32_t address, std::uint32_t count, std::uint32_t* values);
    int writeRegisters(std::uint32_t address, std::uint32_t count, const std::uint32_t* values,
                       bool rearmOnFailure = true);
    /// The same for registers of `slave`.
    int writeRegistersOf(std::uint32_t slave, std::uint32_t address, std::uint32_t count,
                         const std::uint32_t* values, bool rearmOnFailure);
    /// Reads one register into the image: the status and gain reads.
    RV_ErrorEnum readIntoImage(std::uint32_t address);
    /// The result of a failed block transfer of the parameter reads and writes.
    RV_ErrorEnum blockFailure(int status);
    /// Counts the slaves answering a register read, into eRV_SLAVECOUNT: the line ends at the first
    /// position where none answers on a link that works. A transfer that fails otherwise gives a
    /// code, and the slave count stays as it was.
    RV_ErrorEnum vDetectSlaves();
    /// The control communication started afresh and the register-access frame set up again, after
    /// a probe of the slave count whose transfer failed: 0, or the status of the first step that
    /// failed.
    int restartRegisterAccess();
    /// The 64-bit data channels of the register-access frame: one, except for chips sending SSI
    /// on the ZI3V, where the frame spans the SSI words of every slave on the line.
    std::uint32_t registerFrameChannels() const;
    /// The data channel of the addressed slave: 13 with no slave, 7 when it is not on the line.
    RV_ErrorEnum eSensorChannel(std::uint32_t* channel) const;
    /// What every sensor read does first: 15 with no interface, 4 where the master cannot carry
    /// the line's frame; whether the addressed chip sends SSI and its resolution, read from the chip
    /// where nothing told them (`learnDecoding`); the set-up of the sensor mode (SSI where the chip
    /// sends SSI) with its mapped status, then the data channel. *resolution: the addressed chip's
    /// parameter 16.
    RV_ErrorEnum eSensorSetUp(bool* ssi, std::uint32_t* resolution, std::uint32_t* channel);
    /// Makes the decoding record hold whether the addressed chip sends SSI and, where it does, its
    /// resolution (register 6), reading them from the chip where nothing told them: 0 or the read's
    /// code (RvDecodingRecord::learn).
    RV_ErrorEnum learnDecoding();
    /// The checks of the raw register access: 15, 7 for a count of 0 or above 128 (or null
    /// arguments), 6 for a range past register 127.
    RV_ErrorEnum eCheckRawAccess(std::uint32_t address, const std::uint32_t* values,
                                 const std::uint32_t* count) const;
    /// The full sequences; with `adjust` the corrections are written.
    RV_ErrorEnum eFullSequence(std::uint32_t samples, bool adjust);
    /// 0 when the link is on the RU4Z or VO5Z, else 4.
    RV_ErrorEnum eCheckCalInterface();
    std::uint32_t calChannel() const { return config(eRV_SENSID); }

    RVDataClass data_;
    /// What each chip of the line holds in registers 5 and 6, filled by every register access that
    /// goes through `biss_`.
    chip_library::RvDecodingRecord decoding_{6, false};
    std::unique_ptr<chip_library::BissCalls> biss_;
    int handle_ = 0;
    RV_InterfaceEnum interface_ = eRV_INTERFACE_NONE;
    CALIBClass calib_;
    std::uint32_t acquisitionLength_ = 100000;
    double rotationSpeed_ = 0.0;
    std::array<std::array<std::uint32_t, 6>, kMaxSlaves> calDataCounts_{};
    RVErrorLog errorLog_;
    // Register read along with the sensor frames.
    std::uint32_t scdRequest_ = 1;
    std::uint32_t scdAddress_ = 118;
    std::uint32_t scdCounter_ = 0;
    bool reinit_ = false;
    /// The slave and register of the read along.
    chip_library::CarriedRegisterRead carriedRead_;
    /// Data channels the selected master decodes in one frame.
    chip_library::MasterChannels masterChannels_;
    /// The data channels of the last register-access frame set up.
    std::uint32_t registerChannels_ = 1;
    /// The first status of a master register that did not answer in the last sensor set-up; 0
    /// when every one answered.
    int masterSetupStatus_ = 0;
    HostSettings host_{*this};
    CalibrationSettings calibration_{*this, host_, kCalibrationForced, eRV_FREQ_AGS, eRV_FREQS};
    chip_library::AdapterInUse adapterInUse_;
};
