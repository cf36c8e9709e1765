// BISS_ functions of labels, contents and stored frames, commands, master registers and the
// error-log read-out. Every function returns the status id of the call (0 success); see
// biss_interface.h. Text buffers come with their capacity in bytes: a text is cut to
// capacity - 1 characters and always terminated. A null text pointer marked optional is skipped.
#pragma once

#include <cstdint>

/// The parameters of one content of a data channel.
struct BISS_ScdContentParams {
    std::uint32_t zero;        ///< nonzero: the content is set
    std::uint32_t dataLength;  ///< bits
    std::uint32_t resolution;
    std::uint32_t offset;  ///< bits within the data channel
};

/// Selects slaves (bit field, 8 bits) and sends a command (0 to 3) to them.
int BISS_SendCommand(int handle, std::uint32_t slaveSelection, std::uint32_t command);

/// Labels of slave 0 to 7; every text optional.
int BISS_SetSlaveLabel(int handle, std::uint32_t slave, const char* manufacturerLabel, const char* label,
                       const char* completeLabel);
int BISS_GetSlaveLabel(int handle, std::uint32_t slave, char* manufacturerLabel,
                       std::uint32_t manufacturerSize, char* label, std::uint32_t labelSize,
                       char* completeLabel, std::uint32_t completeSize);

/// Label and unit of content 0 to 65535 of data channel 0 to 7; every text optional.
int BISS_SetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, const char* label,
                             const char* unit);
int BISS_GetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, char* label,
                             std::uint32_t labelSize, char* unit, std::uint32_t unitSize);
int BISS_SetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                             const BISS_ScdContentParams* params);
/// A resolution of 0 reads as 2 to the power of the data length (0xFFFFFFFF above 31 bits).
int BISS_GetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                             BISS_ScdContentParams* params);

/// The contents of a channel in the last frame read (the frame of BISS_ReadSCD, the first of
/// BISS_ReadSCDFrames): bits 31..0 of each content value, one per content. *count holds the
/// capacity of the arrays on entry and the number of contents on return; a channel with more
/// contents than the capacity writes nothing and gives status 5.
int BISS_GetScdContent(int handle, std::uint32_t channel, std::uint32_t* values, std::uint32_t* count);
/// The same with both halves; high optional.
int BISS_GetScdContentEx(int handle, std::uint32_t channel, std::uint32_t* high, std::uint32_t* low,
                         std::uint32_t* count);

/// One channel of the first `count` stored frames: its value in halves, timestamps and status
/// words (optional). Every array holds count entries.
int BISS_GetSCDFrameEx(int handle, std::uint32_t count, std::uint32_t channel, std::uint32_t* high,
                       std::uint32_t* low, std::uint32_t* timestamps, std::uint32_t* statusWords);
/// One content of one channel in the first sampleCount stored frames: bits 31..0 of each value
/// (sampleCount entries).
int BISS_GetScdFrameContent(int handle, std::uint32_t sampleCount, std::uint32_t channel,
                            std::uint32_t content, std::uint32_t* values);
/// The same with whole 64-bit values, each stored as two words, low word first (2 x sampleCount
/// entries).
int BISS_GetScdFrameContentEx(int handle, std::uint32_t sampleCount, std::uint32_t channel,
                              std::uint32_t content, std::uint32_t* values);

/// The same as BISS_ReadMasterRegister.
int BISS_GetMasterRegister(int handle, std::uint32_t address, std::uint32_t* value);

/// Id, type and description of the connection's newest error-log entry (0, 0, "OK" for an empty
/// log); for a handle that is not open the invalid-handle status itself, returning 1.
int BISS_GetLastError(int handle, int* id, int* type, char* text, std::uint32_t textSize);
