// The NL chip's SPI side of the FTDI bridge: the port set-up (open, re-program the clock,
// close) and the driver version text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/ft_class.h"

class NLSpi : public FTClass {
public:
    /// Description of the ZI3V's FTDI bridge.
    static constexpr const char* kDescription = "ZI3V A";

    /// Read and write time-out of the port for the clock divisor d, in ms: 18 × k with
    /// k = trunc(32 × 2(d + 1) / 12 + 32.5), at least 8000.
    static std::uint32_t portTimeoutMs(std::uint32_t divisor);

    /// With `open`: opens the port (3 when the bridge does not open, 8 when MPSSE does not start)
    /// or, when it is open, re-programs the time-out and the SPI clock (8, or 13 when the clock
    /// command or the purge fails). Without: closes the port (13 when that fails).
    NL_ErrorEnum ePortSetup(bool open, std::uint32_t divisor);
    bool bPortOpen() const { return portOpen_; }

    /// The FTDI driver version (word 9) as "major.minor.build" in hexadecimal.
    void vDriverVersionText(char* text, std::size_t capacity) const;

private:
    bool portOpen_ = false;
};
