// BISS_ functions of files: register files (Intel HEX), the BiSS-Configuration file and the
// master-configuration dump. Every function returns the status id of the call (0 success); see
// biss_interface.h. Files are written whole or not at all: a failed save leaves an existing file
// as it was, and a failed load leaves the caller's data and the connection as they were.
#pragma once

#include <cstdint>

/// Writes bits 7..0 of values[0 .. count - 1] to an Intel HEX file (32-bit addresses, 16 bytes
/// per record) at startAddress onwards. The connection's state is not used.
int BISS_SaveRegister(int handle, const char* fileName, std::uint32_t startAddress, std::uint32_t count,
                      const std::uint32_t* values);
/// Reads the bytes at startAddress .. startAddress + count - 1 of an Intel HEX file into
/// values[0 .. count - 1], one byte per entry. A file that is not Intel HEX or does not hold
/// every one of these addresses gives status 10.
int BISS_LoadRegister(int handle, const char* fileName, std::uint32_t startAddress, std::uint32_t count,
                      std::uint32_t* values);

/// The master's configuration registers as text, one register per line.
int BISS_SaveMasterConfig(int handle, const char* fileName);
/// The connection's BiSS configuration as an XML file.
int BISS_SaveDLLConfig(int handle, const char* fileName);
/// Applies a BiSS-Configuration file to the connection; a bad file changes nothing.
int BISS_LoadDLLConfig(int handle, const char* fileName);
