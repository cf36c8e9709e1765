// BISS_ functions of CRC calculation, the ZI3V adapter's pins and the SPI clock of its QZ3
// channel. Every function returns the status id of the call (0 success); see biss_interface.h.
#pragma once

#include <cstdint>

/// The CRC of count bytes (bits 7..0 of each data word, the first byte sent first) for a
/// polynomial with its top term (0x43 is x^6 + x + 1) and a start value of 0. Polynomials 0
/// and 1 give status 5. *crc gets the low 16 bits of the CRC.
int BISS_CalculateCRC(int handle, std::uint32_t polynomial, const std::uint32_t* data, std::uint32_t count,
                      std::uint32_t* crc);
/// The same with a start value (its low 16 bits, cut to the CRC length).
int BISS_CalculateCRC_Ex(int handle, std::uint32_t polynomial, std::uint32_t startValue,
                         const std::uint32_t* data, std::uint32_t count, std::uint32_t* crc);

/// Pins 0 to 11 of the ZI3V's FTDI bridge: bit i of the direction mask makes pin i an output,
/// bit i of the level mask its output level. Without the ZI3V selected: status 4.
int BISS_SetZi3vPins(int handle, std::uint32_t directionMask, std::uint32_t levelMask);
/// Directions and the levels read from the bridge; bits 12 to 31 are 0.
int BISS_GetZi3vPins(int handle, std::uint32_t* directionMask, std::uint32_t* levelMask);

/// SPI clock of the QZ3 channel: 6 MHz / (divisor + 1), which the bridge must make to within
/// 1 Hz. Without the ZI3V selected: status 4.
int BISS_SetFtdiFreq(int handle, std::uint64_t divisor);
