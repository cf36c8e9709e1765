// BiSS master register traffic that the RV-family chip objects share: the master register test
// of the interface selection and the master part of the sensor set-up.
#pragma once

#include <cstdint>

#include "library/common/biss_calls.h"

namespace chip_library {

/// Writes a master register and tells whether it reads back as written (a failed read: no).
bool configMaster(BissCalls& biss, int handle, std::uint8_t address, std::uint8_t value);

/// The master register test: register 0xE2 is read and kept, 0x11 written and read back, the
/// kept value written back. False when the read-back is not 0x11 (nothing then written back).
bool masterRegisterTest(BissCalls& biss, int handle);

/// The master registers of the sensor set-up: 0xE0 to 0xE3 cleared (0xE3 read back), 0xE4
/// cleared, 0xE5 = 0xC0, 0xE9 cleared; on a master of version 0x83 with a nonzero revision the
/// memory banks 0 .. banks − 1 cleared; on a version with bit 6 set 0xEF and 0xF5 cleared. The
/// values read are not judged; true when every call was answered with status 0.
bool sensorMasterSetup(BissCalls& biss, int handle, std::uint32_t version, std::uint32_t revision,
                       std::uint32_t banks);

}  // namespace chip_library
