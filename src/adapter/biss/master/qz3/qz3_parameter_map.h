// The register fields of the QZ3 BiSS master chip: 93 named fields over its 8-bit register
// space, the list of all of them and nine maps that reach per-channel fields by number.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/chip/parameter_dyn.h"

namespace biss::master {

/// Never instantiated: every member is static, built when the library loads and constant
/// until it unloads. Fields are named like the chip's data-sheet fields.
class Qz3ParameterMap {
public:
    /// A QZ3 register field: 8-bit addresses, 64-bit values, 8-bit registers. Default and reset
    /// value are 0.
    class Parameter : public chip::Parameter_dyn<unsigned char, unsigned long long, unsigned char> {
    public:
        using Area = chip::ParameterArea<unsigned char, unsigned char>;

        /// Builds the field and appends it to `parameters`.
        Parameter(std::string&& label, unsigned int bitLength, std::vector<Area>&& areas);
        /// As above, then hands the field to `registrar` (which files it in one of the maps).
        Parameter(std::string&& label, unsigned int bitLength, std::vector<Area>&& areas,
                  const std::function<void(Parameter*)>& registrar);
        ~Parameter() = default;
        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;
    };

    using FieldMap = std::map<int, const Parameter&>;

    Qz3ParameterMap() = delete;

    /// Every field in construction order: ascending register, most significant bit first.
    static std::vector<const Parameter*> parameters;

    // Per master channel (keys 1 to 3) and register-data byte (keys 1 to 32).
    static FieldMap _scdata;
    static FieldMap _svalid;
    static FieldMap _act_n_sens;
    static FieldMap _ensens;
    static FieldMap _sdlen;
    static FieldMap _invcrcs;
    static FieldMap _senscrcpoly;
    static FieldMap _gray;
    static FieldMap _rdata;

    static const Parameter SCDATA1;
    static const Parameter SCDATA2;
    static const Parameter SCDATA3;
    static const Parameter IDS;
    static const Parameter RDATA1;
    static const Parameter RDATA2;
    static const Parameter RDATA3;
    static const Parameter RDATA4;
    static const Parameter RDATA5;
    static const Parameter RDATA6;
    static const Parameter RDATA7;
    static const Parameter RDATA8;
    static const Parameter RDATA9;
    static const Parameter RDATA10;
    static const Parameter RDATA11;
    static const Parameter RDATA12;
    static const Parameter RDATA13;
    static const Parameter RDATA14;
    static const Parameter RDATA15;
    static const Parameter RDATA16;
    static const Parameter RDATA17;
    static const Parameter RDATA18;
    static const Parameter RDATA19;
    static const Parameter RDATA20;
    static const Parameter RDATA21;
    static const Parameter RDATA22;
    static const Parameter RDATA23;
    static const Parameter RDATA24;
    static const Parameter RDATA25;
    static const Parameter RDATA26;
    static const Parameter RDATA27;
    static const Parameter RDATA28;
    static const Parameter RDATA29;
    static const Parameter RDATA30;
    static const Parameter RDATA31;
    static const Parameter RDATA32;
    static const Parameter ACTnSENS1;
    static const Parameter ENSENS1;
    static const Parameter SDLEN1;
    static const Parameter INVCRCS1;
    static const Parameter SENSCRCPOLY1;
    static const Parameter GRAY1;
    static const Parameter ACTnSENS2;
    static const Parameter ENSENS2;
    static const Parameter SDLEN2;
    static const Parameter INVCRCS2;
    static const Parameter SENSCRCPOLY2;
    static const Parameter GRAY2;
    static const Parameter ACTnSENS3;
    static const Parameter ENSENS3;
    static const Parameter SDLEN3;
    static const Parameter INVCRCS3;
    static const Parameter SENSCRCPOLY3;
    static const Parameter GRAY3;
    static const Parameter WNR;
    static const Parameter REGADR;
    static const Parameter REGNUM;
    static const Parameter REGVERS;
    static const Parameter SLAVEID;
    static const Parameter FREQR;
    static const Parameter FREQS;
    static const Parameter FREQAGS;
    static const Parameter REVISION;
    static const Parameter VERSION;
    static const Parameter SELSSI1;
    static const Parameter BISSMOD1;
    static const Parameter nERR;
    static const Parameter nWDERR;
    static const Parameter nSENSERR;
    static const Parameter nREGERR;
    static const Parameter REGEND;
    static const Parameter EOT;
    static const Parameter SVALID3;
    static const Parameter SVALID2;
    static const Parameter SVALID1;
    static const Parameter CDMTIMEOUT;
    static const Parameter REG;
    static const Parameter REGBYTES;
    static const Parameter BREAK;
    static const Parameter UCREADSENS;
    static const Parameter SWRAMBANK;
    static const Parameter INIT;
    static const Parameter REGCMD;
    static const Parameter GETSENS0;
    static const Parameter GETSENS1;
    static const Parameter AGS;
    static const Parameter MAVS;
    static const Parameter MAFS;
    static const Parameter IDDQ;
    static const Parameter IFTEST;
    static const Parameter CLKENI;
    static const Parameter REG1;
    static const Parameter SL1;
};

/// A registrar that files a field under `key` in `map`; a key used twice stops the program.
std::function<void(Qz3ParameterMap::Parameter*)> add_to(Qz3ParameterMap::FieldMap* map, int key);

/// "LABEL: len = N(a,b,...)" with the register addresses in decimal, in area order.
std::ostream& operator<<(std::ostream& out, const Qz3ParameterMap::Parameter& parameter);

}  // namespace biss::master
