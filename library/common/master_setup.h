// BiSS master register traffic and master rules that the chip libraries share: the master check of
// an interface selection (all six, each giving its own codes for its result); the data channels
// the selected master decodes (RV16, RV8, RV and GX29); the clearing of
// the data channels a register-access frame leaves unused (RV16, RV8, RV and the GX link); and the
// master part of the sensor set-up (RV16, RV8, RV, NL and the GX link).
#pragma once

#include <cstdint>

#include "library/common/biss_calls.h"
#include "library/common/setup_calls.h"

namespace chip_library {

/// Writes a master register and tells whether it reads back as written (a failed read: no).
bool configMaster(BissCalls& biss, int handle, std::uint8_t address, std::uint8_t value);
/// The same within a set-up: the statuses of the write and of the read are noted in `calls`.
bool configMaster(BissCalls& biss, int handle, std::uint8_t address, std::uint8_t value, SetupCalls& calls);

/// The master an interface selection found: its version and revision as the BiSS layer read them.
struct MasterIdentity {
    std::uint32_t version = 0;
    std::uint32_t revision = 0;
    /// The revision the chip libraries keep: 1 on a master whose version has bit 6 set.
    std::uint32_t keptRevision() const { return (version & 0x40u) != 0 ? 1 : revision; }
};

/// What the master checks of an interface selection concluded.
enum class MasterCheck {
    accepted,
    noMaster,            ///< the version reads 0 (or all ones, where that is no master either)
    unsupported,         ///< a version the chip libraries do not drive
    registerTestFailed,  ///< master register 0xE2 could not be read, or did not keep 0x11
};

/// The master checks of an interface selection, after the BiSS layer took the adapter:
/// - the version and revision (communication parameters 0 and 1) read into `identity`, a
///   parameter that cannot be read as 0;
/// - the version judged: 0 is no master, and so is 0xFF unless `allOnesIsAMaster`; 0x83 with a
///   nonzero revision, 0x84 and any version with bit 6 set are masters the libraries drive; any
///   other version is unsupported;
/// - for a master they drive, the register test: master register 0xE2 read and its value kept,
///   0x11 written and read back, the kept value written back. A first read that fails ends the
///   test as failed before anything is written, so that only a value read is ever written back;
///   a read-back that fails or is not 0x11 fails it with nothing written back. The statuses of
///   the two writes are not judged: the read-back decides.
MasterCheck checkMaster(BissCalls& biss, int handle, bool allOnesIsAMaster, MasterIdentity* identity);

/// The result code the RV-family libraries give a master that failed the checks: 3 (interface
/// not found) for no master, 14 (master not supported), 12 (master communication failed); 0 for
/// an accepted one.
constexpr int refusalCode(MasterCheck check) {
    switch (check) {
        case MasterCheck::noMaster:
            return 3;
        case MasterCheck::unsupported:
            return 14;
        case MasterCheck::registerTestFailed:
            return 12;
        case MasterCheck::accepted:
            break;
    }
    return 0;
}

/// The data channels the selected master decodes in one sensor frame: one per slave on the line,
/// three on the ZI3V's master, eight on the RU4Z's and VO5Z's. A line of more slaves has no sensor
/// frame on that master; its chips are reached with the register-access frame alone.
class MasterChannels {
public:
    /// Data channels of one frame, and so the slaves of one line.
    static constexpr std::uint32_t kLine = 8;

    /// After an interface selection: the count the BiSS layer gives for the selected master
    /// (read-only communication parameter 13); a whole line when it gives none.
    void read(BissCalls& biss, int handle);
    /// Whether the sensor frame of a line of `slaves` slaves fits the master.
    bool carry(std::uint32_t slaves) const { return slaves <= count_; }
    /// The status of a sensor-frame set-up or position read of a line of `slaves` slaves: 0 when
    /// the master carries its frame, else "interface not specified" (`biss_id::kInvalidInterface`),
    /// given before anything is sent.
    int refusal(std::uint32_t slaves) const { return carry(slaves) ? 0 : biss_id::kInvalidInterface; }

private:
    std::uint32_t count_ = kLine;
};

/// The data channels of a register-access frame end before `first`: every channel from `first`
/// to the last of a line that carries data (an earlier sensor set-up of a longer line left it, or
/// a set-up made for another master) gets length, CRC polynomial and inversion 0, so that the
/// master is never asked to decode a frame it cannot carry. Channels that carry no data are left
/// as they are. The first failing status; 0 when none.
int clearDataChannelsFrom(BissCalls& biss, int handle, std::uint32_t first);

/// The master registers of the sensor set-up: 0xE0 to 0xE3 cleared (0xE3 read back), 0xE4
/// cleared, 0xE5 = 0xC0, 0xE9 cleared; on a master of version 0x83 with a nonzero revision the
/// memory banks 0 .. banks − 1 cleared; on a version with bit 6 set 0xEF and 0xF5 cleared. The
/// values read are not judged; the status of every call is noted in `calls`.
void sensorMasterSetup(BissCalls& biss, int handle, std::uint32_t version, std::uint32_t revision,
                       std::uint32_t banks, SetupCalls& calls);

}  // namespace chip_library
