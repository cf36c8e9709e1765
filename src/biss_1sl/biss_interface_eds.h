// BISS_ functions of the EDS image and auto-detection. Every function returns the status id of
// the call (0 success); see biss_interface.h.
#pragma once

#include <cstdint>

/// Finds the answering slaves (ids 0 upwards) and configures one data channel per slave: from
/// the slaves' EDS when the path is null or empty, otherwise from that slave-profile file.
/// *result gets the number of slaves found; a nonzero apply then programs the master
/// (BISS_WriteMasterParams).
int BISS_AutoDetection(int handle, const char* profileFilePath, std::uint32_t* result, int apply);

/// One named parameter of the handle's EDS image, by its id in the EDS parameter database.
int BISS_SetEdsParam(int handle, std::uint32_t id, std::uint32_t value);
int BISS_GetEdsParam(int handle, std::uint32_t id, std::uint32_t* value);
/// One byte of the EDS image: addresses 0 to 63 the common part, 64 to 127 the BP part.
int BISS_SetEdsRegister(int handle, std::uint32_t address, std::uint32_t value);
int BISS_GetEdsRegister(int handle, std::uint32_t address, std::uint32_t* value);
/// Moves the EDS between a slave (0 to 7) and the image.
int BISS_ReadEdsParams(int handle, std::uint32_t slave);
int BISS_WriteEdsParams(int handle, std::uint32_t slave);
