/*
 * NL_1SL_interface: host interface of the NL chip library.
 *
 * A host opens a handle with NL_Open, selects an interface (the NL chip directly over SPI through
 * the FTDI bridge of the ZI3V adapter, or one of the BiSS adapters) with NL_SetInterface, sets the
 * library's configuration values, keeps a register image per BiSS slave position, and stores and
 * loads parameter and register files. Every function returns an NL_ErrorEnum code (0 success);
 * NL_GetLastError gives the text and type of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * Host settings that a procedure changes for its own work (register 103 of the command unlock, the
 * multiturn settings of the raw-data mode) go back on every exit, a write that fails tried once
 * more at once. One that still does not go back is held for the slave position of the chip it came
 * from, and goes back into that chip alone: before the next call that reaches it (every call that
 * reads or writes the chip at the current slave position, or at the raw-data object's position;
 * NL_ReadSens reaches every chip the last NL_DetectBissConfiguration found, and over SPI every
 * position is the one chip of the cable), before NL_DetectBissConfiguration (every chip), before
 * another NL_SetInterface and at NL_Close. A call whose give-back fails gives its code and does
 * nothing else, and the setting stays held: only a give-back that goes through lets it go.
 * A chip that stays gone never takes the handle: NL_DetectBissConfiguration searches the line all
 * the same and gives the chips it finds (a gap where the gone chip was), after giving back what is
 * still held for them; NL_ReadSens then leaves a chip the search did not find as it is, and what
 * that chip is owed goes back when a search finds it again (NL_Close drops it, with a code).
 * What a chip is owed is decided by the procedure's writes, not by the code of a give-back (a
 * missing chip, a busy one and a header or answer the line corrupted give the same codes, and a
 * write that gets no good answer may have landed): nothing is held for a chip the image says sends
 * SSI (it takes no register write), nor where no write of the procedure reached the link; such a
 * procedure gives its code and blocks no later call. What the raw-data mode forced while it was on
 * is owed whatever its switch-off meets. The image and a saved file keep the host's values
 * throughout.
 *
 * All integers are 32 bits wide unless declared otherwise; every enumeration is passed as a
 * 32-bit value.
 */
#ifndef NL_1SL_INTERFACE_H
#define NL_1SL_INTERFACE_H

#include <stdint.h>

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define NL_CALL __cdecl
#else
#define NL_CALL
#endif

/* NL_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(NL_1SL_EXPORTS)
#define NL_API __declspec(dllexport)
#else
#define NL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define NL_API __attribute__((visibility("default")))
#else
#define NL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of NL_GetLastError: the longest standard text (134 characters) and its zero;
 *  longer texts are cut to fit. */
#define NL_ERROR_TEXT_SIZE 135
/** Text buffer of NL_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define NL_INTERFACE_INFO_SIZE 100
/** Registers of the register image of one slave position (image indices 0..1087); words of
 *  NL_GetCorrectedRegisters. */
#define NL_REGISTER_IMAGE_SIZE 1088
/** Words of NL_GetLibraryVersion. */
#define NL_VERSION_WORDS 4

/* Chip operations: sensor record, status groups, value groups and identity */

/** Words of NL_ReadSens: multiturn, single-turn, error bit, warning bit, additional field. */
#define NL_SENSOR_WORDS 5
/** Words of NL_ReadGPIORegister. */
#define NL_GPIO_WORDS 2
/** Words of NL_ReadRevisionRegister. */
#define NL_REVISION_WORDS 3
/** Words of NL_ReadEccentricityAdjustmentParameters. */
#define NL_ECCENTRICITY_WORDS 3
/** Words of NL_ReadChecksums: the checksums of banks 0..14. */
#define NL_CHECKSUM_WORDS 15
/** Words of NL_ReadProfileInformation. */
#define NL_PROFILE_INFORMATION_WORDS 4
/** Words of NL_ReadBissIdentifier and NL_GenerateBissIdentifier, one byte value each. */
#define NL_IDENTIFIER_WORDS 8

/* ---- Enumerations ------------------------------------------------------------------------- */

/** Result codes. */
typedef enum {
    eNL_OK = 0,                     /* success */
    eNL_INVALID_HANDLE = 1,         /* handle not open */
    eNL_DRIVER_NOT_FOUND = 2,       /* FTDI driver library missing */
    eNL_INTERFACE_NOT_FOUND = 3,    /* adapter not found or not answering */
    eNL_INVALID_INTERFACE = 4,      /* interface out of range or not suited */
    eNL_INVALID_PARAMETER = 5,      /* id, number or mode out of range; argument missing */
    eNL_INVALID_ADDRESS = 6,        /* register out of range */
    eNL_INVALID_VALUE = 7,          /* value out of range */
    eNL_USB_ERROR = 8,              /* USB connection to the adapter */
    eNL_FILE_NOT_FOUND = 9,         /* file missing, unreadable or not writable */
    eNL_INVALID_FILE = 10,          /* file format */
    eNL_FILE_PERMISSION = 11,       /* file cannot be written */
    eNL_VERIFY_FAILED = 12,         /* read-back differs */
    eNL_SPI_COMM_FAILED = 13,       /* SPI port or chip communication */
    eNL_NO_INTERFACE = 14,          /* no interface selected */
    eNL_CORRECTED_REGISTERS = 15,   /* notice: invalid register values were corrected */
    eNL_MASTER_COMM_FAILED = 16,    /* communication with the BiSS master */
    eNL_BISS_COMM_FAILED = 17,      /* BiSS communication */
    eNL_USB_NOT_HIGH_SPEED = 18,    /* FTDI burst or purge failed */
    eNL_MASTER_NOT_SUPPORTED = 19,  /* BiSS master chip not supported */
    eNL_ACCESS_DENIED = 20,         /* register address refused */
    eNL_COMMAND_ERROR = 21,         /* notice: the chip command reported an error */
    eNL_COMMAND_TIMEOUT = 22,       /* the chip command did not finish */
    eNL_SENSOR_DATA_INVALID = 23,   /* sensor data invalid */
    eNL_ADDRESS_REFUSED = 24,       /* register address refused by the chip */
    eNL_DATA_REQUEST_FAILED = 25,   /* data request failed */
    eNL_SLAVE_BUSY = 26,            /* chip busy */
    eNL_SSI_MODE = 27,              /* registers cannot be read in SSI mode */
    eNL_NO_SLAVES = 28,             /* no NL slaves detected */
    eNL_INVALID_PROFILE_CONFIG = 29 /* notice: no profile id for this configuration */
} NL_ErrorEnum;

/** Kinds of result codes (NL_GetLastError). */
typedef enum {
    eNL_ERRTYPE_NONE = 0,         /* success */
    eNL_ERRTYPE_NOTICE = 2,       /* done, with a reservation */
    eNL_ERRTYPE_USAGE = 3,        /* wrong use of the interface */
    eNL_ERRTYPE_ERROR = 4,        /* error */
    eNL_ERRTYPE_COMMUNICATION = 5 /* connection or communication error */
} NL_ErrorTypeEnum;

/** Interfaces (NL_SetInterface, NL_GetInterface). */
typedef enum {
    eNL_INTERFACE_NONE = 0, /* no interface; releases the adapter */
    eNL_INTERFACE_SPI = 1,  /* the NL chip directly over SPI through the ZI3V's FTDI bridge */
    eNL_INTERFACE_ZI3V = 2, /* BiSS through the ZI3V adapter (QZ3 master) */
    eNL_INTERFACE_RU4Z = 3, /* BiSS through the RU4Z adapter (QZ4 master) */
    eNL_INTERFACE_VO5Z = 4  /* BiSS through the VO5Z adapter (QZ4 master) */
} NL_InterfaceEnum;

/** Configuration values (NL_SetConfig, NL_GetConfig); defaults in brackets. */
typedef enum {
    eNL_MASTER_VERSION = 0,        /* BiSS master version [read at interface selection] */
    eNL_MASTER_REVISION = 1,       /* BiSS master revision [read at interface selection] */
    eNL_CURRENT_SLAVE = 2,         /* slave position 0..7 the image operations use [0] */
    eNL_FREQ_SCD_BISS = 3,         /* single-cycle data clock code for BiSS [4] */
    eNL_FREQ_AGS = 4,              /* frame repetition code [124] */
    eNL_CONFIG_UNUSED = 5,         /* refused */
    eNL_SPI_DIVISOR = 6,           /* SPI clock divisor d: 12 MHz / ((d + 1) * 2) [23] */
    eNL_FREQ_SCD_SSI = 7,          /* single-cycle data clock code for SSI [20] */
    eNL_ENABLE_TTL = 8,            /* TTL enable [0] */
    eNL_EXTENDED_PARAMETERS = 100, /* NL_SetConfig only: parameters 500..544 of the current slave */
    eNL_COMMAND_UNLOCK = 101       /* NL_SetConfig only: unlocks the chip's commands; register 103
                                      gets its value back also after a failure, or else is held
                                      (see the top) */
} NL_ConfigDataEnum;

/** Write modes of the setters. */
typedef enum {
    eNL_WRITE_IMAGE = 0,     /* register image only */
    eNL_WRITE_CHIP = 1,      /* image and chip */
    eNL_WRITE_AND_VERIFY = 2 /* image and chip, read back */
} NL_WriteVerifyEnum;

/* ---- Multiturn tools: types ---------------------------------------------------------------- */

/** A multiturn raw-data object on one slave of a handle, made by NL_Mt_FromChip and owned by the
 *  host until NL_Mt_Delete. It keeps the handle's chip state alive after NL_Close. */
typedef struct NL_Mt NL_Mt;
/** Raw-data layout of NL_Mt_EnableRawDataWithConfig. */
typedef struct {
    int32_t stageCount;  /* external multiturn stages */
    int32_t dataBits;    /* data bits per stage */
    int32_t param19;     /* low bits per stage (chip parameter 19) */
    int32_t param21;     /* extra bits per stage (chip parameter 21) */
    int32_t param29;     /* nonzero: repeat bits present (chip parameter 29) */
    int32_t param32;     /* nonzero: Gray coded (chip parameter 32) */
    uint8_t interleaved; /* nonzero with two or more stages: the stages' bits interleaved
                            (parameter 21 taken as 2) */
} NL_MtRawDataConfig;
/** Words of one stage record of NL_Mt_CurrentRawData and NL_Mt_DecodeRawData: data bits, low
 *  bits, extra bits, repeat bits. */
#define NL_RAW_RECORD_WORDS 4

/** An offset analysis, made by NL_Mt_OffsetAnalysis_Create and owned by the host until
 *  NL_Mt_OffsetAnalysis_Delete. */
typedef struct NL_MtOffsetAnalysis NL_MtOffsetAnalysis;
/** Words of one sample of NL_Mt_OffsetAnalysis_AddData: the multiturn value, then the
 *  single-turn value. */
#define NL_MT_SAMPLE_WORDS 2

/* ---- Functions ---------------------------------------------------------------------------- */

/* Handles and library */

NL_API int NL_CALL NL_Open(int32_t* handle);
/** Gives every chip its held settings back (above), then closes the handle and releases its
 *  adapter, also when that failed (a chip that stays gone): the result is then the failure's code,
 *  and that chip keeps the forced setting until the host sets it again. */
NL_API int NL_CALL NL_Close(int32_t handle);
/** version[NL_VERSION_WORDS]: 4, 4, 0, 0. */
NL_API int NL_CALL NL_GetLibraryVersion(uint32_t* version);
/** text[NL_ERROR_TEXT_SIZE]. */
NL_API int NL_CALL NL_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text);

/* Interface and configuration */

/** A BiSS adapter's master register 0xE2 is tested (0x11 written and read back, its value then put
 *  back): when it cannot be read in the first place, the test has failed (eNL_MASTER_COMM_FAILED)
 *  and nothing is written. A selection of the interface in use does nothing, unless a call of the
 *  handle (of any function, the NL_Mt_ ones too) failed since it was opened because the adapter or
 *  the USB connection to it failed: a USB transfer lost or failed, an answer of the adapter that did
 *  not come in time, the adapter gone from the bus or not found, its BiSS master not answering.
 *  Such a call gives eNL_INTERFACE_NOT_FOUND, eNL_USB_ERROR or eNL_MASTER_COMM_FAILED (3, 8, 16),
 *  or eNL_BISS_COMM_FAILED (17), which a BiSS adapter gives for a fault of the line too: the handle
 *  tells them apart by what the adapter reported, not by the code. Other failures (a busy chip, a
 *  read-back that differs, a fault of the line or of the chip's answer, a sensor frame that did not
 *  come or whose CRC does not match, a wrong use) leave the adapter open as it is, and such a
 *  selection sends nothing. After a failure of the adapter the selection opens the adapter again,
 *  as one unplugged and plugged in again must be (while the adapter is away, it fails and leaves no
 *  interface selected); so does a selection whose give-back of held settings (above), which comes
 *  first, fails so. Held settings go back into their chips first. The adapter
 *  the handle is on is the one its last selection of an adapter that went through opened, known by
 *  its interface and the serial number a BiSS adapter gave; a selection that failed, or one of
 *  none, changes nothing of it. A selection names it by its interface. When the give-back fails, a
 *  selection of that interface selects it all the same, also after a selection that failed in
 *  between (after a re-plug it is the same line), what could not go back staying held. Where it
 *  opens the adapter again, whether something is held or not, it opens the RU4Z or VO5Z by its
 *  whole serial number and no other adapter, not the first one found, and so does every selection
 *  of that interface until a selection of an adapter goes through (also one after a selection of
 *  none): while the adapter is away they give 3 and send nothing to another adapter; once it is
 *  back, the next selection opens it. An RU4Z or VO5Z whose serial number ends with the whole of
 *  the handle's (1QZ4-0042 for QZ4-0042), plugged in while the handle's is away, is another
 *  adapter: the selection sends it nothing (its open reads its descriptors alone, to compare
 *  serial numbers) and gives 3, as when no adapter is found, and
 *  what is held stays held for the handle's line. A first selection, and one after a selection of
 *  another interface went through, opens the first adapter of the interface found; where the
 *  handle's adapter stays away for good, NL_Close and a new handle take another one. The selection
 *  opens the ZI3V and the SPI cable, which give no serial number, as every selection opens them,
 *  the first one of the interface found: another one plugged in while the handle's was away is
 *  taken for the same line and given what is held. When the give-back fails, a selection of none or
 *  of another interface is refused with its code and the handle stays where it was, so that nothing
 *  owed to a chip of one line is written into another line's chips. Where a chip of the line stays
 *  gone, the host searches its line again, or closes the handle (NL_Close always closes it). A
 *  selection that opens another adapter than the handle's leaves no slave position's image that
 *  chip's settings and forgets the slaves the last search found; one of the same adapter, also
 *  after a selection of none, leaves both as they were. */
NL_API int NL_CALL NL_SetInterface(int32_t handle, NL_InterfaceEnum interfaceId);
NL_API int NL_CALL NL_GetInterface(int32_t handle, uint32_t* interfaceId);
/** Starts the BiSS communication of the selected adapter afresh; over the SPI cable it sends
 *  nothing. eNL_NO_INTERFACE with no interface selected; eNL_BISS_COMM_FAILED when it fails, for
 *  whatever failed: the adapter, its USB connection or the line. Where the adapter or its USB
 *  connection failed (one unplugged, say), NL_Initialize keeps failing until the interface is
 *  selected again: the next NL_SetInterface of it opens the adapter anew (above), and once the
 *  adapter is back, that selection and NL_Initialize give 0. */
NL_API int NL_CALL NL_Initialize(int32_t handle);
/** Values the adapter cannot take are refused with eNL_INVALID_VALUE and the value before stays: a
 *  clock code (eNL_FREQ_SCD_BISS, eNL_FREQ_SCD_SSI) other than 0..15 and 17..31 (16 selects no
 *  clock), a frame repetition code above 255, an SPI clock divisor above 0xFFFF. */
NL_API int NL_CALL NL_SetConfig(int32_t handle, NL_ConfigDataEnum id, uint32_t value);
NL_API int NL_CALL NL_GetConfig(int32_t handle, NL_ConfigDataEnum id, uint32_t* value);
/** infoId 0 adapter serial number, 1 driver version; text[NL_INTERFACE_INFO_SIZE]. */
NL_API int NL_CALL NL_GetInterfaceInfo(int32_t handle, uint32_t infoId, char* text);

/* Direct SPI interface: data channels */

/** Sends the data-channel activation with the channel mask to the chip on the SPI cable:
 *  eNL_INVALID_INTERFACE unless the SPI interface is selected, eNL_USB_ERROR when the transfer
 *  fails. */
NL_API int NL_CALL NL_SpiActivateDataChannels(int32_t handle, uint8_t channelMask);

/* Register image of the current slave position */

NL_API int NL_CALL NL_GetParam(int32_t handle, uint32_t parameter, uint64_t* value);
/** index: image index 0..1087. */
NL_API int NL_CALL NL_GetRegister(int32_t handle, uint32_t index, uint32_t* value);
/** marks[NL_REGISTER_IMAGE_SIZE]. */
NL_API int NL_CALL NL_GetCorrectedRegisters(int32_t handle, uint32_t* marks);

/* Chip registers and parameters of the current slave position
 *
 * Registers are addressed by chip address (0..127; addresses 0..63 lie in the bank that chip
 * register 64 selects, banks 0..79) or by image index (NL_SetRegister: 0..63 bank 0, 64..127
 * unbanked, 128..1087 bank index / 64 - 1 at address index % 64). Register values are bytes in
 * 32-bit words. A transfer that selects its bank first gives the code of a selection that failed
 * and is not sent: it would reach the bank selected before. */

/** Writes bank (0..79) to the bank register 64. */
NL_API int NL_CALL NL_SwitchToBank(int32_t handle, uint32_t bank);
/** Stores value (0..255) in the image at index; mode 1 also writes it to the chip after
 *  selecting its bank, mode 2 reads it back. */
NL_API int NL_CALL NL_SetRegister(int32_t handle, uint32_t index, uint32_t value, NL_WriteVerifyEnum mode);
/** values[*count], *count 1..128: chip registers from start (low byte; above 127 folded into
 *  0..63), in the bank selected; on a failure *count is set to the registers written (0 when the
 *  write is refused before anything is sent, also when what is held for the chip could not go
 *  back first). */
NL_API int NL_CALL NL_WriteRegister(int32_t handle, uint32_t start, uint32_t* count, const uint32_t* values);
/** values[*count], *count 1..128: chip registers from start (low byte; with bit 7 set folded
 *  into 0..63); *count is set to the registers read, also when the read fails (0 when it read
 *  none, or refused the call), and only those are stored: over SPI too, a register the chip
 *  refused leaves its entry as it was. */
NL_API int NL_CALL NL_ReadRegister(int32_t handle, uint32_t start, uint32_t* count, uint32_t* values);
/** Sets parameter to valueHigh * 2^32 + valueLow in the image; mode 1 also writes its
 *  registers, mode 2 reads them back (a failed transfer or read-back leaves the old value). The
 *  parameter's bits go beside the chip's own: where the current slave's image does not hold that
 *  chip's settings (its parameters read into it or written from it), the registers it shares with
 *  others are read from the chip first, and a read that fails writes nothing. */
NL_API int NL_CALL NL_SetParam(int32_t handle, uint32_t parameter, uint32_t valueLow, uint32_t valueHigh,
                               NL_WriteVerifyEnum mode);
/** Sets the low bits (1..4) of offset at the top of the 5-bit sync-offset parameter 20. */
NL_API int NL_CALL NL_AdjustSyncOffset(int32_t handle, int8_t offset, uint32_t bits, NL_WriteVerifyEnum mode);
/** Reads the parameter registers of banks 0..14 (0..15 with the extended parameters) into the
 *  image; on a failure the image is unchanged. */
NL_API int NL_CALL NL_ReadParams(int32_t handle);
/** Writes the parameter registers of banks 0..14 (0..15 with the extended parameters) from the
 *  image; the two values are not used. */
NL_API int NL_CALL NL_WriteParams(int32_t handle, uint32_t unused1, uint32_t unused2);

/* Files */

NL_API int NL_CALL NL_SaveParams(int32_t handle, const char* fileName);
/** Loads a parameter file into the image; a failed load leaves the image unchanged. */
NL_API int NL_CALL NL_LoadParams(int32_t handle, const char* fileName);
/** values[count]: value i for register start + i (low byte stored); start + count <= 10000. */
NL_API int NL_CALL NL_SaveRegister(int32_t handle, const char* fileName, int32_t start, uint32_t count,
                                   const int32_t* values);
/** values[*count]; *count is set to the registers delivered when one is missing. */
NL_API int NL_CALL NL_LoadRegister(int32_t handle, const char* fileName, uint32_t start, uint32_t* count,
                                   uint32_t* values);
/** values[count]: value i for register start + i, in records of 16 from start. */
NL_API int NL_CALL NL_SaveRegisterEx(int32_t handle, const char* fileName, int32_t start, uint32_t count,
                                     const int32_t* values);
/** values[count], present[count]: registers 0..count - 1, present[i] 1 when the file holds i. */
NL_API int NL_CALL NL_LoadRegisterEx(int32_t handle, const char* fileName, uint32_t count, uint32_t* values,
                                     uint32_t* present);

/* Chip operations: sensor read and slave detection. Over BiSS they address the current slave
 * (configuration value eNL_CURRENT_SLAVE) on the adapter's BiSS line. */

/** Looks for NL slaves at positions 0..7 of the BiSS line (0..2 on the ZI3V): *slaveMask bit s
 *  set for each found. The slave count becomes the highest position found + 1, and each found
 *  slave's frame parameters (75..83) are read into its image. Without a BiSS interface the mask
 *  is 0 and nothing is sent. A position whose detection command gets no good answer is passed,
 *  with nothing more sent, as the adapters' own counts do: the master cannot tell a missing chip
 *  from one busy for a moment or one whose header or answer the line corrupted, so such a
 *  position is left out with 0, and a host that must be sure of its line detects again. A
 *  detection command whose transfer failed (a USB error, an adapter's or the master's time-out)
 *  is sent once more after the control communication is started afresh; where it fails so
 *  again, and where a read of a slave that answered fails (its register 118 or its frame
 *  parameters), the call gives that code, where it always gave 0: the
 *  slave count, every slave's image and *slaveMask stay as they were, and a lost USB transfer
 *  never shortens the line. Held settings (see the top) go back first; what does not stays held,
 *  and the search runs all the same. After a search that went through, what is still held for a
 *  chip it found goes back: when that fails, the call gives its code, the search standing. */
NL_API int NL_CALL NL_DetectBissConfiguration(int32_t handle, uint8_t* slaveMask);
/** record[NL_SENSOR_WORDS] of the current slave, in the layout its parameters 75..83 give (over
 *  SPI: 87..90) as the chip holds them: bank 6 (SPI: bank 7) registers 8 to 11 as last read from
 *  that chip or written into it by any call (the slave search, a parameter or register read or
 *  write, the switching commands for parameter 82), at once after such a write; the data channel
 *  of every slave of the line is set up so too. A value set in a slave's image alone, a parameter
 *  file loaded or a write the chip did not take changes none of it; a selection of another adapter
 *  (a move to another line) forgets it. Where nothing read from or written into a chip tells it,
 *  the read reads those registers from the chip first (its bank selected for it, and put back where
 *  the handle knows the bank it held): the one kind of transfer it adds, made only on such a chip
 *  and, over BiSS, only at a slave position the last search found a chip at. A chip speaking SSI
 *  answers no register read, as one busy or gone does: one that nothing read from or wrote into is
 *  read as its image says where its image says it speaks SSI (parameter 82); otherwise the read
 *  gives the code of the read that got no answer.
 *  eNL_NO_SLAVES for a slave beyond the detected ones; eNL_INVALID_VALUE for a
 *  layout with a data field wider than 32 bits or a BiSS frame longer than 64 bits;
 *  eNL_SPI_COMM_FAILED when the CRC of an SPI frame is wrong. A read that fails writes no word of
 *  record. Over BiSS, the first read after a selection, after register access or after a change of
 *  the link settings sets the sensor frames up first; a set-up that fails (a transfer to the
 *  master lost, for one) gives its code, and the next read makes the set-up again. */
NL_API int NL_CALL NL_ReadSens(int32_t handle, uint32_t* record);

/* Chip operations: status registers. Each refuses with eNL_SSI_MODE while the chip speaks SSI. */

/** Status registers 104..115 into the image (NL_GetRegister). */
NL_API int NL_CALL NL_ReadStatusRegisters(int32_t handle);
/** gpio[NL_GPIO_WORDS]: register 77 AND 4, register 77 AND 8. */
NL_API int NL_CALL NL_ReadGPIORegister(int32_t handle, uint32_t* gpio);
/** Register 78 + 256 * register 79. */
NL_API int NL_CALL NL_ReadTempRegister(int32_t handle, uint64_t* temperature);
/** revision[NL_REVISION_WORDS]: registers 72..75 as a little-endian word, register 76 >> 4,
 *  register 76 AND 0x0F. */
NL_API int NL_CALL NL_ReadRevisionRegister(int32_t handle, uint64_t* revision);
/** Register 116 + 256 * register 117. */
NL_API int NL_CALL NL_ReadCrcStat(int32_t handle, uint64_t* status);
/** Register 118. */
NL_API int NL_CALL NL_ReadCmdStat(int32_t handle, uint64_t* status);

/* Chip operations: commands, protocol switch and multiturn configuration */

/** Runs chip command 0..0xFF (eNL_INVALID_VALUE above) and waits up to 10 s for it to finish:
 *  eNL_COMMAND_ERROR when the chip reports failure, eNL_COMMAND_TIMEOUT when it does not finish.
 *  0xC1 switches the chip to BiSS, 0xC2 to SSI; 0x10 takes one second. */
NL_API int NL_CALL NL_ExecuteCommand(int32_t handle, uint32_t command);
/** Command 0x40: the chip's EEPROM into its registers. */
NL_API int NL_CALL NL_ReadEeprom(int32_t handle);
/** Command 0x41: the chip's registers into its EEPROM. */
NL_API int NL_CALL NL_WriteEeprom(int32_t handle);
/** Switches a chip in SSI to BiSS: *switched 1 when the switch was made, 0 when the chip already
 *  answered in BiSS. eNL_INVALID_INTERFACE over SPI. */
NL_API int NL_CALL NL_SwitchToBiss(int32_t handle, uint64_t* switched);
/** values[count], flags[count], count 0..64: writes multiturn configuration register i (bank 32)
 *  with values[i] in runs that start at a flag equal to 1 and go on over nonzero flags. */
NL_API int NL_CALL NL_WriteMultiturnConfigurationToEeprom(int32_t handle, uint32_t count,
                                                          const uint32_t* values, const uint32_t* flags);
/** values[count]: multiturn configuration registers start..start + count - 1 (bank 32);
 *  eNL_INVALID_ADDRESS when start + count is above 63, eNL_INVALID_VALUE for count 0. A failed
 *  read stores only the registers it read, the first ones; the other entries keep what they held. */
NL_API int NL_CALL NL_ReadMultiturnConfigurationFromEeprom(int32_t handle, uint32_t start, uint32_t count,
                                                           uint32_t* values);

/* Chip operations: value groups. Each selects the group's bank and refuses with eNL_SSI_MODE
 * while the chip speaks SSI. Offsets, eccentricity values and checksums are written only when the
 * whole group was read. The adjustment values, the profile information and the identifier are read
 * one after the other and each output is written as soon as its value was read: a failure returns
 * its code with the outputs before it written and the later ones untouched (the fourth profile
 * word is written once all four of its bytes were read). */

NL_API int NL_CALL NL_ReadSyncBits(int32_t handle, uint64_t* value);
NL_API int NL_CALL NL_ReadAbzOffset(int32_t handle, uint64_t* value);
NL_API int NL_CALL NL_ReadUvwOffset(int32_t handle, uint64_t* value);
NL_API int NL_CALL NL_ReadMultiturnOffset(int32_t handle, uint64_t* value);
NL_API int NL_CALL NL_ReadSingleturnOffset(int32_t handle, uint64_t* value);
/** Eight values: four pairs of an adjustment parameter and its internal value. */
NL_API int NL_CALL NL_ReadAnalogAdjustmentParameters(int32_t handle, uint64_t* value1, uint64_t* value2,
                                                     uint64_t* value3, uint64_t* value4, uint64_t* value5,
                                                     uint64_t* value6, uint64_t* value7, uint64_t* value8);
/** Four values: two pairs of an adjustment parameter and its internal value. */
NL_API int NL_CALL NL_ReadDigitalAdjustmentParameters(int32_t handle, uint64_t* value1, uint64_t* value2,
                                                      uint64_t* value3, uint64_t* value4);
/** values[NL_ECCENTRICITY_WORDS]. */
NL_API int NL_CALL NL_ReadEccentricityAdjustmentParameters(int32_t handle, uint64_t* values);
/** checksums[NL_CHECKSUM_WORDS]: banks 0..14; bank 14 stays selected. */
NL_API int NL_CALL NL_ReadChecksums(int32_t handle, uint64_t* checksums);
/** information[NL_PROFILE_INFORMATION_WORDS]. */
NL_API int NL_CALL NL_ReadProfileInformation(int32_t handle, uint64_t* information);
/** identifier[NL_IDENTIFIER_WORDS]: the BiSS identifier the chip holds. */
NL_API int NL_CALL NL_ReadBissIdentifier(int32_t handle, uint64_t* identifier);

/* Chip operations: identity values computed from the current slave's image; nothing is sent */

/** identifier[NL_IDENTIFIER_WORDS]: device id 'N', 'L', register 76, parameters 75 and 76,
 *  parameter 78 * 128 + parameter 77 * 64 + parameter 83; manufacturer id registers 126, 127. */
NL_API int NL_CALL NL_GenerateBissIdentifier(int32_t handle, uint64_t* identifier);
/** The two bytes of the BiSS profile id of the current slave's frame layout, high byte first;
 *  selector 0: from parameters 18 and 17 and the layout, 1: from the data length alone.
 *  eNL_INVALID_PROFILE_CONFIG with both bytes 0 when the layout has no id. */
NL_API int NL_CALL NL_GenerateBissProfileId(int32_t handle, uint32_t selector, uint8_t* firstByte,
                                            uint8_t* secondByte);

/* Multiturn raw-data mode. The chip passes the undecoded bits of its external multiturn stages
   in the multiturn field of its sensor frame, and the library decodes them into one record per
   stage. A null object gives eNL_INVALID_HANDLE and logs nothing; failures of the chip are logged
   in the ring of the handle the object was made from. An object works on the slave it was made
   on and leaves its handle on the current slave (eNL_CURRENT_SLAVE) the handle was on, also when
   the chip fails: the handle's own calls that follow reach the host's slave. */

/** An object on the handle's current slave; reads the slave's parameters into the image first
 *  and switches the chip's multiturn interface on when it is off. *mt is null on failure. */
NL_API int NL_CALL NL_Mt_FromChip(int32_t handle, NL_Mt** mt);
/** Raw-data mode on with the chip's own stage layout (data bits: multiturn length / stages);
 *  the chip's settings are saved. eNL_INVALID_VALUE, settings restored, when the raw data would
 *  not fit a 32-bit multiturn field (NL_GetLastError gives the length). On while on: nothing.
 *  Settings that a failed enable could not restore are held (see the top). */
NL_API int NL_CALL NL_Mt_EnableRawData(NL_Mt* mt);
/** As NL_Mt_EnableRawData with the given layout. */
NL_API int NL_CALL NL_Mt_EnableRawDataWithConfig(NL_Mt* mt, const NL_MtRawDataConfig* config);
/** records[capacity][NL_RAW_RECORD_WORDS]: the chip's multiturn field decoded, stage 0 first; at
 *  most capacity records are stored. */
NL_API int NL_CALL NL_Mt_CurrentRawData(NL_Mt* mt, uint32_t* records, int32_t capacity);
/** As NL_Mt_CurrentRawData for a given raw value. eNL_INVALID_VALUE for a layout wider than 32
 *  bits. */
NL_API int NL_CALL NL_Mt_DecodeRawData(NL_Mt* mt, uint32_t raw, uint32_t* records, int32_t capacity);
/** Raw-data mode off, the saved settings written back, each tried; one that does not go back is
 *  held (see the top), and the mode is off all the same. */
NL_API int NL_CALL NL_Mt_DisableRawData(NL_Mt* mt);
/** Destroys *mt (if any; raw-data mode off first, failures dropped) and sets it to null; a null
 *  argument gives eNL_INVALID_HANDLE. */
NL_API int NL_CALL NL_Mt_Delete(NL_Mt** mt);

/* Multiturn offset analysis: pairs of multiturn and single-turn raw values taken while the
   encoder turns give the single-turn distance travelled and the multiturn offset. */

/** singleTurnBits at most 31 and multiTurnBits at most singleTurnBits, else 7 and *analysis
 *  null; a null output gives 1. */
NL_API int NL_CALL NL_Mt_OffsetAnalysis_Create(NL_MtOffsetAnalysis** analysis, uint32_t singleTurnBits,
                                               uint32_t multiTurnBits);
/** Destroys *analysis (if any) and sets it to null; a null argument gives 1. */
NL_API int NL_CALL NL_Mt_OffsetAnalysis_Delete(NL_MtOffsetAnalysis** analysis);
/** samples[count][NL_MT_SAMPLE_WORDS], in order; a count of 0 or less adds nothing. */
NL_API int NL_CALL NL_Mt_OffsetAnalysis_AddData(NL_MtOffsetAnalysis* analysis, const uint32_t* samples,
                                                int32_t count);
/** The signed sum of all single-turn steps (0 before the second sample). */
NL_API int NL_CALL NL_Mt_OffsetAnalysis_TotalDistanceSt(NL_MtOffsetAnalysis* analysis, int64_t* distance);
/** The multiturn offset, a signed value in multiturn units, as its low byte. */
NL_API int NL_CALL NL_Mt_OffsetAnalysis_CalcOffset(NL_MtOffsetAnalysis* analysis, uint8_t* offset);

#ifdef __cplusplus
}
#endif

#endif /* NL_1SL_INTERFACE_H */
