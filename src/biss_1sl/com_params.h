// The communication parameters of a single-slave handle and their ids.
#pragma once

#include <cstdint>

#include "common/config_value.h"

/// Ids of the communication parameters of BISS_SetComParam and BISS_GetComParam.
enum BISS_ComParamEnum : std::uint32_t {
    // The numbers are also positions in the saved configuration: saveConfigToXmlString writes ids
    // 0 to 23 in ascending order and loading takes the position as the id. Renumbering or
    // inserting an id would change the meaning of files already saved.
    eBISS_MASTER_VERSION = 0,
    eBISS_MASTER_REVISION = 1,
    eBISS_PROTOCOL = 2,
    eBISS_CLKENI = 3,
    eBISS_FREQ_SCD = 4,
    eBISS_FREQ_REG = 5,
    eBISS_FREQ_AGS = 6,
    eBISS_SLAVE_ID = 7,
    eBISS_REGISTER_ADDRESS = 8,
    eBISS_WNR = 9,
    eBISS_REGISTER_VALUE = 10,
    eBISS_SSIWRITE = 11,
    eBISS_SSIWRITE_TIMEOUT = 12,
    eBISS_MAX_DATACHCNT = 13,
    eBISS_MAX_REGCNT = 14,
    eBISS_ENMO = 15,
    eBISS_FREQ_AGS_REG = 16,
    eBISS_EDS_START_BANK = 17,
    eBISS_DISABLE_TIMEOUT = 18,
    eBISS_ENABLE_TTL = 19,
    eBISS_NUMBER_OF_DATACHANNELS = 20,
    eBISS_SSIWRITE_DL = 21,
    eBISS_SLAVELOC = 22,
    eBISS_HOLD_CDM = 23,
};

namespace biss_1sl {

using ReadWriteValue = zemo::ConfigValue<std::uint32_t, zemo::read_write>;
/// Written by the handle itself (operator=), refused through setValue.
using ReadOnlyValue = zemo::ConfigValue<std::uint32_t, zemo::read_only>;

/// The 23 communication parameters; the EDS start bank, the 24th id, lives in the handle's
/// EDS configuration.
class ComParams {
public:
    // Gives ten of the parameters a validator, for example 0 to 2 for Protocol and 0 to 127 for
    // RegisterAddress; FreqScd takes 0 to 31 except 16. The others are default-constructed.
    ComParams();

// Pastes Name into a getter pair and expects a field called Name with an underscore behind it. The
// const overload lets a const handle be read, while the other hands out the value itself for
// changing.
#define BISS_1SL_COM_PARAM(Type, Name) \
    Type& get##Name() {                \
        return Name##_;                \
    }                                  \
    const Type& get##Name() const {    \
        return Name##_;                \
    }

    // A new parameter needs a line here, a field below and an id in BISS_ComParamEnum. This list
    // does not follow the order of the ids.
    BISS_1SL_COM_PARAM(ReadWriteValue, Protocol)
    BISS_1SL_COM_PARAM(ReadWriteValue, FreqScd)
    BISS_1SL_COM_PARAM(ReadWriteValue, FreqReg)
    BISS_1SL_COM_PARAM(ReadWriteValue, FreqAgs)
    BISS_1SL_COM_PARAM(ReadWriteValue, FreqAgsReg)
    BISS_1SL_COM_PARAM(ReadWriteValue, SlaveId)
    BISS_1SL_COM_PARAM(ReadWriteValue, RegisterAddress)
    BISS_1SL_COM_PARAM(ReadWriteValue, Clkeni)
    BISS_1SL_COM_PARAM(ReadWriteValue, Wnr)
    BISS_1SL_COM_PARAM(ReadWriteValue, RegisterValue)
    BISS_1SL_COM_PARAM(ReadOnlyValue, MasterVersion)
    BISS_1SL_COM_PARAM(ReadOnlyValue, MasterRevision)
    BISS_1SL_COM_PARAM(ReadOnlyValue, MaxDatachCnt)
    BISS_1SL_COM_PARAM(ReadOnlyValue, MaxRegCnt)
    BISS_1SL_COM_PARAM(ReadOnlyValue, NumberOfDatachannels)
    BISS_1SL_COM_PARAM(ReadWriteValue, Ssiwrite)
    BISS_1SL_COM_PARAM(ReadWriteValue, SsiwriteTimeout)
    BISS_1SL_COM_PARAM(ReadWriteValue, EnMo)
    BISS_1SL_COM_PARAM(ReadWriteValue, DisableTimeout)
    BISS_1SL_COM_PARAM(ReadWriteValue, EnableTtl)
    BISS_1SL_COM_PARAM(ReadWriteValue, SsiwriteDl)
    BISS_1SL_COM_PARAM(ReadWriteValue, Slaveloc)
    BISS_1SL_COM_PARAM(ReadWriteValue, HoldCdm)

#undef BISS_1SL_COM_PARAM

private:
    // Fields are initialised in the order of declaration, so the constructor's initialiser list
    // keeps the same order.
    ReadWriteValue Protocol_;
    ReadWriteValue FreqScd_;
    ReadWriteValue FreqReg_;
    ReadWriteValue FreqAgs_;
    ReadWriteValue FreqAgsReg_;
    ReadWriteValue SlaveId_;
    ReadWriteValue RegisterAddress_;
    ReadWriteValue Clkeni_;
    ReadWriteValue Wnr_;
    ReadWriteValue RegisterValue_;
    // The five read-only values take no validator; loading a configuration skips them.
    ReadOnlyValue MasterVersion_;
    ReadOnlyValue MasterRevision_;
    ReadOnlyValue MaxDatachCnt_;
    ReadOnlyValue MaxRegCnt_;
    ReadOnlyValue NumberOfDatachannels_;
    // From here on the constructor passes no validator, so no range is set for these values in
    // ComParams.
    ReadWriteValue Ssiwrite_;
    ReadWriteValue SsiwriteTimeout_;
    ReadWriteValue EnMo_;
    ReadWriteValue DisableTimeout_;
    ReadWriteValue EnableTtl_;
    ReadWriteValue SsiwriteDl_;
    ReadWriteValue Slaveloc_;
    ReadWriteValue HoldCdm_;
};

/// The EDS configuration of a handle: the slave's first EDS bank.
class EdsConfig {
public:
    // Limits the start bank to 0 to 255.
    EdsConfig();

    ReadWriteValue& getStartBank() { return startBank_; }
    const ReadWriteValue& getStartBank() const { return startBank_; }

private:
    // Reached through id 17, eBISS_EDS_START_BANK, although it is no member of ComParams.
    ReadWriteValue startBank_;
};

}  // namespace biss_1sl
