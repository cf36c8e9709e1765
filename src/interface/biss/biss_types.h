// Enumerations shared by the BiSS master interface and the layers above it.
#pragma once

#include <string>

namespace biss {

/// Line interface of the master's BiSS port.
enum class PhysicalInterface : int {
    TTL = 0,
    CMOS = 1,
    RS422 = 2,
    LVDS = 3,
};

/// Frame protocol of the master.
enum class Protocol : int {
    BISS_C = 0,
    BISS_B = 1,
    SSI = 2,
};

/// How slave registers are reached: 0 in the CDM/CDS control bits of BiSS C frames, 1 by the
/// master chip's own register-communication function.
enum class RegisterProtocol : int {
    BISS_C = 0,
    BISS_B = 1,
};

/// Alignment of a channel's data; only the default is ever stored and nothing evaluates it.
enum class DataAlignment : int {
    DEFAULT = 0,
};

/// "TTL", "CMOS", "RS422" or "LVDS"; any other value gives "unknown".
std::string to_string(PhysicalInterface physicalInterface);

}  // namespace biss
