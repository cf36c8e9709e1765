// The BISS_ call interface: the one way in which a chip library reaches the BiSS link.
//
// Internal to each deliverable, never exported. Every function but BISS_Open, BISS_Close and
// BISS_GetDLLVersion runs its work on the connection of the handle through DllCore's dispatcher
// and returns the status id of the call: 0 for success, otherwise the id of the numbered
// exception that describes the failure (see common/vt_exception.h). Nothing is thrown out of a
// BISS_ function. For a handle that is not open nothing is written. A required pointer that is
// null gives status 5 (invalid parameter).
#pragma once

#include <cstdint>

#include "biss_1sl/biss_connection.h"
#include "biss_1sl/central_controller.h"
#include "biss_1sl/com_params.h"
#include "biss_1sl/frame_params.h"

/// The controller of this library: connection table, dispatcher and the status of the last call.
extern zemo::CentralController<zemo::BISS_Dll::BISSConnection> DllCore;

/// Size of the text buffer of BISS_GetInterfaceInfo: 99 characters and the terminating zero.
inline constexpr std::uint32_t BISS_INTERFACE_INFO_SIZE = 100;
/// Entries of the per-channel arrays of BISS_ReadSCD and BISS_GetSCDFrame.
inline constexpr std::uint32_t BISS_MAX_DATA_CHANNELS = 8;

/// Creates a connection and writes its handle (1 upwards), or 0 with status 27 (out of memory).
int BISS_Open(int* handle);
/// Selects interface 0, then removes the connection; 1 for a handle that is not open.
int BISS_Close(int handle);
/// Writes the minor and the major version of this layer; returns 0 and leaves the status alone.
int BISS_GetDLLVersion(std::uint32_t* minor, std::uint32_t* major);

/// 0 none, 4 ZI3V, 5 RU4Z, 6 VO5Z; serial selects the RU4Z/VO5Z adapter (null or empty: the first
/// found). After a selection the master's version (register 0xEB) and revision (0xEA) stand in
/// communication parameters 0 and 1.
int BISS_SetInterface(int handle, std::uint32_t interfaceNumber, const char* serial);
/// BISS_SetInterface, but the RU4Z or VO5Z is opened only where its serial number is the whole of
/// `serial` (not empty): one whose serial number ends with it, or that gives none, is passed over
/// untouched, and with no other the selection finds no adapter (3). For a chip library's selection
/// that must take the adapter its handle was on and no other; the ZI3V and interface 0 as
/// BISS_SetInterface.
int BISS_SetInterfaceByWholeSerial(int handle, std::uint32_t interfaceNumber, const char* serial);
int BISS_GetInterface(int handle, std::uint32_t* interfaceNumber);
/// 7 for a value that the parameter refuses, 5 for a read-only parameter or an unknown id.
int BISS_SetComParam(int handle, BISS_ComParamEnum id, std::uint32_t value);
int BISS_GetComParam(int handle, BISS_ComParamEnum id, std::uint32_t* value);
int BISS_SetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t value);
int BISS_GetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t* value);
/// Programs protocol, clocks, frame rate, line interface and data channels into the master.
int BISS_WriteMasterParams(int handle);
int BISS_InitBissComm(int handle);

/// One frame: high and low word of each configured data channel (arrays of
/// BISS_MAX_DATA_CHANNELS entries), bit i of *crcOk for each channel with a good CRC. Mode 1 also
/// starts the register access of the parameters SlaveId, RegisterAddress, Wnr and RegisterValue;
/// *done (optional) tells that such an access completed.
int BISS_ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk,
                 std::uint32_t mode, bool* done);
/// count frames back to back: per frame the value of data channel 0 in halves; timestamps and
/// status words optional. Every array holds count entries.
int BISS_ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                       std::uint32_t* timestamps, std::uint32_t* statusWords);
/// One frame of the last read: high and low word of each configured data channel (arrays of
/// BISS_MAX_DATA_CHANNELS entries); timestamp and status word optional.
int BISS_GetSCDFrame(int handle, std::uint32_t index, std::uint32_t* high, std::uint32_t* low,
                     std::uint32_t* timestamp, std::uint32_t* statusWord);

/// Writes bits 7..0 of values[0 .. *count - 1] to consecutive slave registers; *count becomes the
/// number written.
int BISS_WriteSlaveRegister(int handle, std::uint32_t registerProtocol, std::uint32_t slaveId,
                            std::uint32_t address, std::uint32_t* count, const std::uint32_t* values);
/// Reads *count consecutive slave registers into values (one byte per entry, at most *count
/// entries written); *count becomes the number read.
int BISS_ReadSlaveRegister(int handle, std::uint32_t registerProtocol, std::uint32_t slaveId,
                           std::uint32_t address, std::uint32_t* count, std::uint32_t* values);
int BISS_WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value);
int BISS_ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value);

/// Id 0: the adapter's serial number, 1: its driver version; text holds BISS_INTERFACE_INFO_SIZE
/// bytes.
int BISS_GetInterfaceInfo(int handle, std::uint32_t id, char* text);

// The rest of the family: labels, contents and stored frames, files, tools, EDS and auto-detection.
#include "biss_1sl/biss_interface_data.h"
#include "biss_1sl/biss_interface_eds.h"
#include "biss_1sl/biss_interface_files.h"
#include "biss_1sl/biss_interface_tools.h"
