// The named fields of the two EDS parts: 67 in the common part, 30 in the BP part.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/chip/parameter_dyn.h"

namespace biss::eds {

class DataBase {
public:
    /// The part a parameter lies in. As a part selector, every value other than 0 selects the
    /// BP part.
    enum Profile_t : std::uint32_t {
        CommonPart = 0,
        BpPart = 1,
    };

    /// The group of a parameter; kept with it, used by nothing.
    enum Group_t : std::uint32_t {
        Structure = 0,         ///< versions, lengths, identifiers
        Timing = 1,            ///< line timing and power-on delays
        DataChannels = 2,      ///< data channel layout
        PositionCount = 3,     ///< number of positions
        PositionFormat = 4,    ///< formats, counts, resolutions, accuracies
        MechanicalLimits = 5,  ///< speed, acceleration, temperature
        ElectricalLimits = 6,  ///< voltage, current
    };

    /// One named field: default and reset value 0, one parameter area over whole bytes of its
    /// part (most significant byte first) or over one bit.
    class EdsParameter : public chip::Parameter_dyn<std::uint8_t, std::uint64_t, std::uint8_t> {
    public:
        /// Registers itself in `parameters` under its id; an id already present keeps its
        /// earlier parameter.
        EdsParameter(std::string label, std::uint32_t bitLength, std::vector<Area> areas, std::int64_t id,
                     Group_t group, Profile_t profile);
        // Registered by address: never copied or moved.
        EdsParameter(const EdsParameter&) = delete;
        EdsParameter& operator=(const EdsParameter&) = delete;

        std::int64_t getId() const { return id_; }
        Group_t getGroup() const { return group_; }
        Profile_t getProfile() const { return profile_; }

    private:
        std::int64_t id_;
        Group_t group_;
        Profile_t profile_;
    };

    /// Every parameter by id (0..96).
    static std::map<std::int64_t, std::reference_wrapper<const EdsParameter>> parameters;
    /// BANK1 to BANK8, in that order.
    static const std::vector<const EdsParameter*> bpAddresses;

    /// The parameter with the id; std::out_of_range for an unknown id.
    static const EdsParameter& get(std::int64_t id);

    struct COMMON {
        static const EdsParameter EDS_VER, EDS_LEN, USR_STA, USR_END;
        static const EdsParameter TMA, TO_MIN, TO_MAX, TOS_MIN, TOS_MAX, TCLK_MIN, TCLK_MAX, TCYC, TBUSY_S,
            BUSY_S, PON_DLY;
        static const EdsParameter DC_NUM, SL_NUM, SL_OFF;
        static const EdsParameter BANK1, DLEN1, FORMAT1_STOP, FORMAT1_ALIGN, FORMAT1_TYPE, CPOLY1;
        static const EdsParameter BANK2, DLEN2, FORMAT2_STOP, FORMAT2_ALIGN, FORMAT2_TYPE, CPOLY2;
        static const EdsParameter BANK3, DLEN3, FORMAT3_STOP, FORMAT3_ALIGN, FORMAT3_TYPE, CPOLY3;
        static const EdsParameter BANK4, DLEN4, FORMAT4_STOP, FORMAT4_ALIGN, FORMAT4_TYPE, CPOLY4;
        static const EdsParameter BANK5, DLEN5, FORMAT5_STOP, FORMAT5_ALIGN, FORMAT5_TYPE, CPOLY5;
        static const EdsParameter BANK6, DLEN6, FORMAT6_STOP, FORMAT6_ALIGN, FORMAT6_TYPE, CPOLY6;
        static const EdsParameter BANK7, DLEN7, FORMAT7_STOP, FORMAT7_ALIGN, FORMAT7_TYPE, CPOLY7;
        static const EdsParameter BANK8, DLEN8, FORMAT8_STOP, FORMAT8_ALIGN, FORMAT8_TYPE, CPOLY8;
        static const EdsParameter BC_OFF;
    };

    struct BP13 {
        static const EdsParameter BP_VER, BP_LEN, BP_ID, FB1, FB2, PON_PDL, EN_TYP, POS_NUM;
        static const EdsParameter MT_LEN, MT_FMT, CO_LEN, CO_FMT, FI_LEN, FI_FMT;
        static const EdsParameter MT_CNT, SIP_CNT, SIP_RES, CPOLY, CSTART;
        static const EdsParameter ABS_ACU, REL_ACU, SPD_ACU, HYST, SPD_MAX, ACC_MAX, TMP_MIN, TMP_MAX_;
        static const EdsParameter VLT_MIN, VLT_MAX, CUR_MAX;
    };
};

/// "LABEL: len = BITS(R1,R2,...)" with the register addresses in decimal, no line end.
std::ostream& operator<<(std::ostream& out, const DataBase::EdsParameter& parameter);

}  // namespace biss::eds
