/*
 * RV_1SL_interface: host interface of the RV chip library.
 *
 * A host opens a handle with RV_Open, selects an adapter with RV_SetInterface and then reads and
 * writes the RV chip's registers and parameters, keeps a register image, stores and loads
 * parameter, register and library configuration files, reads positions, adjusts the gain,
 * calibrates and programs the OTP cells. Every function returns an RV_ErrorEnum code (0 success);
 * RV_GetLastError gives the text and type of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * All integers are 32 bits wide; every enumeration is passed as a 32-bit value.
 *
 * The register image holds the settings of one chip. On a line of several chips they are those of
 * the chip whose parameters were last read into it (RV_ReadParams, and the read RV_ActivateCalCfg
 * makes first) or written from it (RV_WriteParams), as addressed then; loading a file into the
 * image, or setting a parameter or a register in the image alone, leaves them that chip's, a read
 * of some of the addressed chip's configuration registers (0..15, 124..127) into the image where it
 * holds another chip's (RV_ReadZapParams reads register 15) leaves it no chip's, and a selection of
 * another adapter leaves the image no chip's, while one of the adapter the handle is on, also after
 * it was unplugged and plugged in again or after a selection of none, leaves it the chip's it held:
 * a host whose chips lost their power with the adapter reads their parameters again before it
 * writes one parameter into a chip or runs a procedure that computes from the image. A procedure on
 * the addressed chip (the preset, the gain adjustment, the calibration's adjustment into the chip)
 * takes the settings it keeps, computes from and writes back whole out of the image where the image
 * holds that chip's, and otherwise reads those registers from the chip first (a read that fails
 * gives its code before anything is written): it never writes another chip's values into the
 * addressed one, and it leaves the image as the host had it, still the other chip's.
 * RV_DeactivateCalCfg gives the addressed chip's kept settings back into the image only where the
 * image holds that chip's. RV_SetParam into the chip puts the parameter's bits beside the chip's
 * own: where the image does not hold that chip's settings, the registers the parameter shares with
 * others are read from the chip first (a read that fails gives its code before anything is
 * written), and the image takes the parameter as it does where it holds them.
 */
#ifndef RV_1SL_INTERFACE_H
#define RV_1SL_INTERFACE_H

#include <stdint.h>

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define RV_CALL __cdecl
#else
#define RV_CALL
#endif

/* RV_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(RV_1SL_EXPORTS)
#define RV_API __declspec(dllexport)
#else
#define RV_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define RV_API __attribute__((visibility("default")))
#else
#define RV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of RV_GetLastError: the longest text (103 characters) and its terminating zero. */
#define RV_ERROR_TEXT_SIZE 104
/** Text buffer of RV_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define RV_INTERFACE_INFO_SIZE 100
/** Registers of the chip and of the register image (addresses 0..127); also the most registers
    one RV_WriteRegister or RV_ReadRegister moves. */
#define RV_REGISTER_COUNT 128
/** Flags of RV_GetCorrectedRegisters: one per register. */
#define RV_CORRECTED_FLAGS 128
/** Verify flags of RV_WriteParams: registers 0..15, then 124..127. */
#define RV_WRITE_PARAMS_FLAGS 20
/** Words of the OTP pattern and comparisons (RV_ZapEx, RV_ZapVerify): registers 0..12, 125..127. */
#define RV_ZAP_WORDS 16
/** Words of RV_ReadDevId. */
#define RV_DEVICE_ID_WORDS 4
/** Words of RV_GetDLLVersion. */
#define RV_VERSION_WORDS 2

/* ---- Enumerations ------------------------------------------------------------------------- */

/** Result codes. */
typedef enum {
    eRV_OK = 0,                    /* Function call successful. */
    eRV_INVALID_HANDLE = 1,        /* handle not open */
    eRV_DRIVER_NOT_FOUND = 2,      /* FTDI interface driver missing */
    eRV_INTERFACE_NOT_FOUND = 3,   /* adapter or master not answering; sensor set-up failed */
    eRV_INVALID_INTERFACE = 4,     /* interface out of range or not suited */
    eRV_INVALID_PARAMETER = 5,     /* identifier, parameter, mode or index out of range */
    eRV_INVALID_ADDRESS = 6,       /* register address out of range */
    eRV_INVALID_VALUE = 7,         /* value, count or buffer out of range */
    eRV_USB_ERROR = 8,             /* USB connection to the adapter */
    eRV_FILE_NOT_FOUND = 9,        /* file missing or unreadable */
    eRV_INVALID_FILE = 10,         /* file format */
    eRV_VERIFY_FAILED = 11,        /* read-back differs */
    eRV_MASTER_COMM_FAILED = 12,   /* communication with the BiSS master */
    eRV_COMM_FAILED = 13,          /* communication with the chip */
    eRV_MASTER_NOT_SUPPORTED = 14, /* BiSS master version not supported */
    eRV_NO_INTERFACE = 15,         /* no interface selected */
    eRV_ZAP_VOLTAGE = 16,          /* zapping voltage */
    eRV_ZAP_WRITE_FAILED = 17,     /* writing the zap register */
    eRV_RAM_VERIFY_FAILED = 18,    /* RAM registers differ from the image */
    eRV_ROM_VERIFY_FAILED = 19,    /* OTP registers differ from the expected values */
    eRV_USB_NOT_HIGH_SPEED = 20,   /* high-speed device on a slower hub */
    eRV_ZAPPED_BITS_IN_RAM = 21,   /* RAM holds 0 where the OTP holds 1 */
    eRV_ACCESS_DENIED = 22,        /* register address refused by the chip */
    eRV_FILE_PERMISSION = 23,      /* file cannot be written */
    eRV_CORRECTED_REGISTERS = 24,  /* notice: invalid register values were corrected */
    eRV_TEST_MODE = 25,            /* test mode register kept its value */
    eRV_POOR_SIGNAL = 26,          /* USB data loss; poor signal quality */
    eRV_CAL_FAILED = 27,           /* calibration failed */
    eRV_CAL_SENSOR_ERROR = 28,     /* calibration: sensor error during acquisition */
    eRV_CAL_POOR_SIGNAL = 29,      /* calibration: poor signal quality */
    eRV_CAL_TOO_SLOW = 30,         /* calibration: less than one revolution */
    eRV_CAL_TOO_FAST = 31,         /* calibration: too few samples per revolution */
    eRV_CAL_GAIN_LIMIT = 32,       /* gain outside its limits after adjustment */
    eRV_CAL_OFFSET_RANGE = 33,     /* calibration: offset change out of range */
    eRV_CAL_GCC_RANGE = 34         /* calibration: GCC change out of range */
} RV_ErrorEnum;

/** Kinds of result codes. */
typedef enum {
    eRV_ERRTYPE_NONE = 0,         /* success */
    eRV_ERRTYPE_NOTICE = 2,       /* done, with a reservation */
    eRV_ERRTYPE_USAGE = 3,        /* wrong use of the interface */
    eRV_ERRTYPE_ERROR = 4,        /* error */
    eRV_ERRTYPE_COMMUNICATION = 5 /* connection or communication error */
} RV_ErrorTypeEnum;

/** Adapter interfaces. */
typedef enum {
    eRV_INTERFACE_NONE = 0,
    eRV_INTERFACE_ZI3V = 4, /* FTDI-based adapter with the QZ3 master */
    eRV_INTERFACE_RU4Z = 5, /* USB adapter with the QZ4 master */
    eRV_INTERFACE_VO5Z = 6  /* USB adapter with the QZ4 master */
} RV_InterfaceEnum;

/** Configuration values of the library (RV_SetConfig, RV_GetConfig, the library configuration
    file, where the enumerator names are the keys); defaults in brackets. */
typedef enum {
    eRV_CHIPVERSION = 0,        /* stored only [0] */
    eRV_USEUSB = 1,             /* 1 when the FTDI driver library was found [set at open] */
    eRV_USELPT = 2,             /* 1 when the port I/O library was found [set at open] */
    eRV_MASTERVER = 3,          /* BiSS master version [read at interface selection] */
    eRV_MASTERREV = 4,          /* BiSS master revision [read at interface selection] */
    eRV_SENSID = 5,             /* addressed slave, 0..7 [0] */
    eRV_SLAVECOUNT = 6,         /* slaves on the line, 0..8 [1] */
    eRV_FREQS = 7,              /* master clock code of the sensor reads [2] */
    eRV_FREQ_AGS = 8,           /* frame repetition code of the sensor reads [the link's, at open] */
    eRV_READ_STATUS_ENABLE = 9, /* 1: read the status register along with sensor frames [0] */
    eRV_READ_GAIN_ENABLE = 10   /* 1: read the gain register along with sensor frames [0] */
} RV_ConfigDataEnum;

/** Chip parameters: register[bits], most significant bits first. */
typedef enum {
    eRV_PARAM_0 = 0,   /* 0[7:6] gain range */
    eRV_PARAM_1 = 1,   /* 0[5:0] */
    eRV_PARAM_2 = 2,   /* 1[7] */
    eRV_PARAM_3 = 3,   /* 1[6:0] GCC */
    eRV_PARAM_4 = 4,   /* 2[6:0] offset */
    eRV_PARAM_5 = 5,   /* 3[7] */
    eRV_PARAM_6 = 6,   /* 3[6:0] offset */
    eRV_PARAM_7 = 7,   /* 4[7] */
    eRV_PARAM_8 = 8,   /* 4[6] */
    eRV_PARAM_9 = 9,   /* 4[4] */
    eRV_PARAM_10 = 10, /* 4[3:0] */
    eRV_PARAM_11 = 11, /* 5[7] SSI output */
    eRV_PARAM_12 = 12, /* 5[6] */
    eRV_PARAM_13 = 13, /* 5[5:4] */
    eRV_PARAM_14 = 14, /* 5[3:2] */
    eRV_PARAM_15 = 15, /* 5[1:0] */
    eRV_PARAM_16 = 16, /* 6[7:0] resolution */
    eRV_PARAM_17 = 17, /* 7[7:0] position offset */
    eRV_PARAM_18 = 18, /* 8[7:6] */
    eRV_PARAM_19 = 19, /* 8[5] direction */
    eRV_PARAM_20 = 20, /* 8[4] */
    eRV_PARAM_21 = 21, /* 8[3] */
    eRV_PARAM_22 = 22, /* 8[2] */
    eRV_PARAM_23 = 23, /* 8[1:0] */
    eRV_PARAM_24 = 24, /* 9[7:0] */
    eRV_PARAM_25 = 25, /* 10[7:1] */
    eRV_PARAM_26 = 26, /* 10[0] */
    eRV_PARAM_27 = 27, /* 11[7:0] */
    eRV_PARAM_28 = 28, /* 12[7:0] */
    eRV_PARAM_29 = 29, /* 13[7:0] */
    eRV_PARAM_30 = 30, /* 14[7:0] test mode */
    eRV_PARAM_31 = 31, /* none: reads 0 */
    eRV_PARAM_32 = 32, /* none: reads 0 */
    eRV_PARAM_33 = 33, /* 15[0] starts OTP programming */
    eRV_PARAM_34 = 34, /* none: reads 0 */
    eRV_PARAM_35 = 35, /* none: reads 0 */
    eRV_PARAM_36 = 36, /* none: reads 0 */
    eRV_PARAM_37 = 37, /* 118[7:0] gain */
    eRV_PARAM_38 = 38, /* 119[7] zap fault */
    eRV_PARAM_39 = 39, /* 119[6] */
    eRV_PARAM_40 = 40, /* 119[5] */
    eRV_PARAM_41 = 41, /* 119[4] */
    eRV_PARAM_42 = 42, /* 119[3] */
    eRV_PARAM_43 = 43, /* 119[0] zap success */
    eRV_PARAM_44 = 44, /* none: reads 0 */
    eRV_PARAM_45 = 45, /* none: reads 0 */
    eRV_PARAM_46 = 46, /* none: reads 0 */
    eRV_PARAM_47 = 47, /* none: reads 0 */
    eRV_PARAM_48 = 48, /* 124[0] */
    eRV_PARAM_49 = 49, /* 125[7:0] */
    eRV_PARAM_50 = 50  /* 127[7:0] 126[7:0] */
} RV_ParamEnum;

/** Where a set value goes. */
typedef enum {
    eRV_WRITE_IMAGE = 0, /* the register image only */
    eRV_WRITE_CHIP = 1,  /* the image and the chip */
    eRV_WRITE_VERIFY = 2 /* the image and the chip, then read back and compared */
} RV_WriteVerifyEnum;

/** Calibration data arrays (RV_GetCalData, RV_SetCalData). */
typedef enum {
    eRV_CALDATA_RAW = 0,             /* acquired positions */
    eRV_CALDATA_CONTINUOUS = 1,      /* positions with the wrap-arounds removed */
    eRV_CALDATA_REFERENCE_CURVE = 2, /* ideal position at each sample */
    eRV_CALDATA_DEVIATION = 3,       /* deviation from the reference curve */
    eRV_CALDATA_ADJUST_CURVE = 4,    /* correction curve */
    eRV_CALDATA_REFERENCE = 5        /* positions of an external reference */
} RV_CalDataEnum;

/** Calibration configuration (RV_SetCalCfg, RV_GetCalCfg); defaults in brackets. */
typedef enum {
    eRV_CAL_FREQS = 0,      /* master clock code during the acquisition [2] */
    eRV_CAL_FREQ_AGS = 1,   /* frame repetition code during the acquisition [99] */
    eRV_CAL_ANALYSIS = 2,   /* analysis kind, 0..5 [0] */
    eRV_CAL_RESOLUTION = 3, /* resolution value of analysis kind 5 [4096] */
    eRV_CAL_PERIODS = 4,    /* period value of analysis kind 5 [1] */
    eRV_CAL_STEP_CHECK = 5  /* 0: step-regularity check practically off [1] */
} RV_CalCfgEnum;

/* ---- Exports ------------------------------------------------------------------------------ */

/** Opens a handle: *handle receives 1..256 (0 when refused; 7 when every number is in use). */
RV_API int RV_CALL RV_Open(int* handle);
/** Closes the handle and releases its adapter. The settings held for the chips of the line (see
    RV_SetParam) go back first, and an active calibration ends as RV_DeactivateCalCfg ends it; the
    handle closes and releases its adapter all the same, also when a chip stays gone, and a
    give-back that fails is the result: that chip keeps the forced setting until the host sets it
    again. */
RV_API int RV_CALL RV_Close(int handle);
/** Selects an adapter; serial: the adapter's serial number text, or empty for the first one. The
    selected master decodes a data channel per chip: eight on the RU4Z and VO5Z, as many as a line
    holds, and three on the ZI3V. On the ZI3V a line of more than three chips (eRV_SLAVECOUNT) is
    selected for register access alone, whatever the handle held before (another adapter, the sensor
    frames of a longer line), and its sensor reads and master dump are refused with 4; every chip's
    registers stay within reach. The master's register 0xE2 is tested (0x11 written and read back,
    its value then put back): when it cannot be read in the first place, the test has failed (12)
    and nothing is written.
    The settings held for the chips of the line the handle is on (see
    RV_SetParam) go back first, and an active calibration ends as RV_DeactivateCalCfg ends it,
    also where the selection names that same adapter again. The adapter the handle is on is the one
    its last selection of an adapter that went through opened, known by its interface and the serial
    number the adapter gave; a selection that failed, or one of none, changes nothing of it. A
    selection names that adapter by its interface and, for one that gives a serial number (the RU4Z,
    the VO5Z), by any serial text that number ends with, as the adapter's open finds it (the one
    whose serial number is that text before any other; empty: the first one found); for one that
    gives none (the ZI3V), by its interface alone, whatever the text. Where the give-back fails, a
    selection that names that adapter selects it all the same, also after a selection that failed in
    between, as when the adapter was unplugged and plugged in again while the host retried: what
    could not go back stays held, for the next call that reaches the chip. The RU4Z or VO5Z is then
    opened by its whole serial number and no other adapter, neither the first one found nor one
    whose serial number ends alike only in the text named. One whose serial number ends with the
    whole of the handle's (1QZ4-0042 for QZ4-0042), plugged in while the handle's is away, is
    another adapter: the selection sends it nothing (its open reads its descriptors alone, to
    compare serial numbers) and gives 3, as when no adapter is found, and what is held stays held
    for the handle's line. The ZI3V, which gives no serial number, is opened as every selection
    opens it, the first one found: another ZI3V plugged in while the handle's was away is taken for
    the same line and given what is held. A selection of another adapter (another interface or
    serial number, or none) is refused then with the give-back's code, and the handle stays where it
    was, so that nothing owed to a chip of one line is written into another line's chips; a host
    whose chip stays gone counts its line again (RV_Initialize), or closes the handle (RV_Close
    always closes and releases the adapter, its code telling what could not go back). A selection
    that opens another adapter than the handle's (another serial number found first included) leaves
    the image no chip's settings; one of the same adapter, also after a selection of none, leaves
    the image, the slave count and the addressed slave as they were. */
RV_API int RV_CALL RV_SetInterface(int handle, RV_InterfaceEnum interfaceId, const char* serial);
/** The interface the link reports; 0 is written when the handle is invalid or the query fails. */
RV_API int RV_CALL RV_GetInterface(int handle, RV_InterfaceEnum* interfaceId);
/** Re-initialises the BiSS communication and counts the slaves on the line: register 6 of slave
    ids 0, 1, 2 … up to the first where no chip answers: a read that gets no good answer ends the
    line there, with nothing more sent, as the adapters' own counts do. The master cannot tell a
    missing chip from one busy for a moment or one whose header or answer the line corrupted, so
    such a read gives 0 with a shorter line, and a host that must be sure of its line counts again:
    until it does, a call that takes the position of a slave beyond that line (RV_PresetPos,
    RV_Acquire) gives 7 "Value out of range.".
    A read whose transfer failed (a USB
    error, an adapter's or the master's time-out) is made once more after the control communication
    is started afresh; where it fails so again, the call gives the code of that transfer and the
    slave count (eRV_SLAVECOUNT) stays as it was: a lost USB transfer never shortens the line.
    RV_ReadParams and RV_ActivateCalCfg count the slaves the same way, and give that code before
    anything else. */
RV_API int RV_CALL RV_Initialize(int handle);
/** A master-clock code (eRV_FREQS) other than 0..15 and 17..31 (16 selects no clock) and a frame
    repetition code (eRV_FREQ_AGS) above 255 are taken by no adapter's master: they are refused with
    7 and the value before stays. */
RV_API int RV_CALL RV_SetConfig(int handle, RV_ConfigDataEnum id, uint32_t value);
RV_API int RV_CALL RV_GetConfig(int handle, RV_ConfigDataEnum id, uint32_t* value);
/** Sets one parameter in the image, and in the chip by mode. A setting that one of the procedures
    below (preset, gain adjustment, calibration and its adjustment, OTP programming and
    verification) changed for its own work goes back on every exit; a write that fails is tried
    again at once, and what still does not go back is held for the chip it came from (eRV_SENSID as
    the procedure ran) and written into that chip alone, never into another: by the next call that
    reaches that chip (register and parameter reads and writes with mode 1 or 2, RV_WriteParams,
    the position, status, gain and id reads, the procedures and the calibration's steps), by the
    deactivation, which reaches every chip of the counted line, by the calls that count the line
    (RV_Initialize, RV_ReadParams, RV_ReadZapParams, RV_ActivateCalCfg and the full calibration
    and acquisition, which begin with it), by RV_SetInterface, which leaves the line, and by
    RV_Close. A give-back that fails before a call that reaches one chip or the line is that call's
    code, and the call does nothing else: RV_ReadRegister then reads nothing (*count 0), and what is
    held stays held: only a give-back that goes through lets it go.
    A chip that stays gone never takes the handle. The calls that count the line count it all the
    same and give the line they find (it ends where the gone chip was), after giving back what is
    still held for the chips they found; the calls that reach the line then leave a chip beyond it
    as it is, and what that chip is owed goes back when a count finds it again (RV_Close drops it,
    with a code). RV_SetInterface of the adapter the handle is on (the one its last selection that
    went through opened) selects it all the same, also after a selection that failed, what could
    not go back staying held: after a re-plug it is the same line. One of another adapter is
    refused with the give-back's code, so that nothing owed reaches another line's chips: a host
    whose chip stays gone counts its line again, or closes the handle.
    What a chip is owed is decided by the procedure's writes, not by the code of a give-back: a
    missing chip, a busy one and a header or answer the line corrupted all give the same codes, and
    a write that gets no good answer may have landed, so a setting whose forcing write went through,
    or may have, is held whatever a give-back meets. Nothing is held for a chip the image says sends
    SSI (it takes no register write), nor where no write of the procedure reached the link: the
    procedure gives its code and blocks no later call. The image keeps the host's value of every
    setting a procedure forces, so RV_GetParam, RV_SaveParams and RV_WriteParams never see one; the
    calibration settings are the exception (see RV_ActivateCalCfg). */
RV_API int RV_CALL RV_SetParam(int handle, RV_ParamEnum id, uint32_t value, RV_WriteVerifyEnum mode);
/** One parameter from the image. */
RV_API int RV_CALL RV_GetParam(int handle, RV_ParamEnum id, uint32_t* value);
/** Writes *count (1 to RV_REGISTER_COUNT) registers of the chip from address; values[*count].
    *count becomes the number of registers written, also when the write fails part-way (those the
    chip answered before the failure; the one that failed may have landed as well), and 0 when the
    write is refused before anything is sent (no adapter selected, the count, address or values
    refused, or what is held for the chip could not go back first). */
RV_API int RV_CALL RV_WriteRegister(int handle, uint32_t address, uint32_t* count, const uint32_t* values);
/** Reads *count (1 to RV_REGISTER_COUNT) registers of the chip from address into values[*count];
 *count becomes the number read, also when the read fails (0 when it read none, or refused the
 call), and the entries beyond them keep what they held. */
RV_API int RV_CALL RV_ReadRegister(int handle, uint32_t address, uint32_t* count, uint32_t* values);
/** Merges values[*count] (bytes) for the addresses from address on into a register file
    (addresses below 10000). */
RV_API int RV_CALL RV_SaveRegister(int handle, const char* fileName, uint32_t address, uint32_t* count,
                                   const uint32_t* values);
/** Reads *count registers from address of a register file into values[*count]; when one is
    missing, *count becomes the number read. */
RV_API int RV_CALL RV_LoadRegister(int handle, const char* fileName, uint32_t address, uint32_t* count,
                                   uint32_t* values);
/** Reads the configuration registers into the image, correcting invalid values. */
RV_API int RV_CALL RV_ReadParams(int handle);
/** Registers whose values the last marked store corrected: flags[RV_CORRECTED_FLAGS]. */
RV_API int RV_CALL RV_GetCorrectedRegisters(int handle, uint32_t* flags);
/** Writes the configuration registers from the image; with verify 1, flags[RV_WRITE_PARAMS_FLAGS]
    tells per register whether it read back right. */
RV_API int RV_CALL RV_WriteParams(int handle, uint32_t verify, uint32_t* flags);
RV_API int RV_CALL RV_ReadStatusParams(int handle);
RV_API int RV_CALL RV_ReadZapParams(int handle);
RV_API int RV_CALL RV_ReadGainRegister(int handle);
/** version[RV_VERSION_WORDS]: minor numbers, then the major number. Needs no handle. */
RV_API int RV_CALL RV_GetDLLVersion(uint32_t* version);
/** One parameter from the image's copy of the OTP cells: parameters 0..28, 49 and 50. */
RV_API int RV_CALL RV_GetZapParam(int handle, RV_ParamEnum id, uint32_t* value);
/** Gain adjustment, calibration settings, acquisition of samples (32 or more), analysis and
    adjustment of the offsets and GCC. Stops at the first step that fails and returns its code: no
    step after it runs, so nothing is adjusted (a failed acquisition still returns to the user's
    settings first). */
RV_API int RV_CALL RV_FullCalibration(int handle, uint32_t samples);
/** As RV_FullCalibration without the adjustment. */
RV_API int RV_CALL RV_FullAcquisition(int handle, uint32_t samples);
/** Compares RAM and OTP: mode 0 or 1; bitsToZap and conflicts[RV_ZAP_WORDS]. Register 4 goes back
    on every exit once changed. */
RV_API int RV_CALL RV_ZapVerify(int handle, uint32_t mode, uint32_t* bitsToZap, uint32_t* conflicts);
/** Programs pattern[RV_ZAP_WORDS] into the OTP cells bit position by bit position. The RAM
    configuration gets its values back on every exit. */
RV_API int RV_CALL RV_ZapEx(int handle, const uint32_t* pattern);
/** Sets one register (0..127, value 0..0xFF) of the image, and of the chip by mode. */
RV_API int RV_CALL RV_SetRegister(int handle, uint32_t address, uint32_t value, RV_WriteVerifyEnum mode);
/** One register (0..127) of the image. */
RV_API int RV_CALL RV_GetRegister(int handle, uint32_t address, uint32_t* value);
/** Writes the register image as a parameter file. */
RV_API int RV_CALL RV_SaveParams(int handle, const char* fileName);
/** Loads a parameter file into the image; a failed load leaves the image unchanged. */
RV_API int RV_CALL RV_LoadParams(int handle, const char* fileName);
/** One sensor frame of the addressed slave: its position and status (the frame's error and warning
    bits). With configuration values 9 and 10 on, BiSS sensor reads also bring the image's gain and
    status registers (118, 119) up to date one at a time, each read along the frames; a host that
    alternates a sensor read and a register read or write on the chip leaves them as they were, and
    its own RV_ReadGainRegister and RV_ReadStatusParams bring them up to date. A value read along
    from one chip that arrives after the host addressed another (eRV_SENSID) is dropped, and that
    register is read along again from the addressed chip. A read that fails writes neither output.
    On the ZI3V, whose master decodes three data channels, a line of more than three chips
    (eRV_SLAVECOUNT) gives 4 "Interface not specified." before any transfer and reads nothing;
    register access goes on. The first read after a selection, after register access or after a
    change of configuration value 7 or 8 sets the sensor frames up first: a set-up whose frame
    parameters or write of the master's parameters fail gives its code; master registers that do
    not answer do not fail the read, which gives what the frame gives, and the next read makes the
    set-up again.
    The chip is read as it holds its settings, whatever the image holds: SSI or BiSS as it sends
    (its register 5, parameter 11), an SSI word at the resolution of its own parameter 16
    (register 6), as last read from the chip or written into it by any call (the slave count, a
    parameter or register read or write, its SSI writes, the procedures), at once after such a
    write. A value set in the image alone, a parameter file loaded or a write the chip did not take
    changes none of it; a selection of another adapter (a move to another line) forgets it. Where
    nothing read from or written into the chip tells it, the read reads those registers from it
    first: the one transfer it adds, made only on such a chip. A chip sending SSI answers no
    register read, as one busy or gone does: one that nothing read from or wrote into is read as
    the image says where the image says it sends SSI (parameters 11 and 16; that read goes out in
    the frames the image's parameter 11 names); where the image says BiSS, the BiSS frame is read,
    whose CRC checks it. */
RV_API int RV_CALL RV_ReadSens(int handle, uint32_t* position, uint32_t* status);
/** Adapter information into text[RV_INTERFACE_INFO_SIZE]: kind 0 serial number, 1 driver version. */
RV_API int RV_CALL RV_GetInterfaceInfo(int handle, uint32_t kind, char* text);
/** Writes the BiSS master's configuration in the sensor set-up as text to the file. A line longer
    than the master decodes has no sensor set-up: 4 "Interface not specified." before any
    transfer, and no file is written. A sensor set-up that fails, a master register that does not
    answer among it, gives its code and dumps nothing: no file is written, and the next dump or
    sensor read makes the set-up again. */
RV_API int RV_CALL RV_SaveMasterConfig(int handle, const char* fileName);
/** Parameter 2 goes back to the host's value on every exit, and after a failure the gain range
    (parameter 0) too; a give-back that fails is reported. */
RV_API int RV_CALL RV_AdjustGain(int handle);
/** The host's settings that the calibration settings replace (parameters 2, 18, 17, 19, 30 and 16,
    configuration values eRV_FREQ_AGS and eRV_FREQS) are kept for the chip the activation forces
    (its slave, as addressed) from the activation that first forces them there until
    RV_DeactivateCalCfg gives them back: a later activation of that chip, accepted or refused, keeps
    them; the link codes are kept for the line by the first activation while no chip's calibration
    is active. While a chip's calibration is active the image shows the calibration's values, as the
    activation writes them to image and chip: RV_GetParam gives them (parameter 16 reads 130 where
    the host set another resolution), and a parameter file saved then holds them. A host write then
    replaces what is kept of what it wrote, and only that: RV_SetParam the parameter written,
    RV_SetRegister and RV_WriteRegister the whole registers written, a loaded parameter file the
    whole image, RV_SetConfig of eRV_FREQ_AGS or eRV_FREQS the code, and a preset the offset it
    sets; the deactivation gives back the host's last values. RV_WriteRegister, which writes the
    chip alone, puts the registers of the forced parameters it writes into the image as well, as the
    chip then holds them. A refused activation (27) leaves the calibration settings active. A
    parameter read that fails activates nothing (its code); an activation that fails after it forced
    anything (a write, the closing status reads) gives that chip's kept settings back into image and
    chip, and the link codes where no other chip's calibration stays active, before it returns its
    code. */
RV_API int RV_CALL RV_ActivateCalCfg(int handle);
/** Acquires samples (32 or more, below 2^29) positions of the addressed slave, read as RV_ReadSens
    reads it (as the chip holds its output and resolution); RU4Z or VO5Z only, else 4. A slave id
    not below eRV_SLAVECOUNT gives 7. */
RV_API int RV_CALL RV_Acquire(int handle, uint32_t samples);
/** Gives back every chip's kept settings into that chip, whichever slave is addressed (the
    addressed chip's into the image too where the image holds that chip's settings; what is held
    for another chip goes into it first), and the link codes; each write is tried twice. Every
    calibration ends, also when a give-back fails: that failure is the result, and what did not go
    back stays owed to its chip, held for it (see RV_SetParam). A host puts it back either way: by
    any call that reaches that chip, which gives it back first, or by a second RV_DeactivateCalCfg,
    which gives back every chip's that is owed and then answers 0. (The calibration settings do not
    stay active after a failed deactivation: every setting that went back stays back, and only what
    failed is owed.) The link codes go back with the deactivation that ends the last active
    calibration, whatever its chips' give-backs meet, and are not written again: a code the host
    sets after it stands. One set of kept settings per handle would write one chip's settings into
    another. 5 when no calibration is active and nothing is owed. */
RV_API int RV_CALL RV_DeactivateCalCfg(int handle);
RV_API int RV_CALL RV_AnalyzeData(int handle);
/** A write that fails takes back the corrections written before it: the next adjustment adds them
    to the host's values once (a parameter that a failed write left unknown is read from the chip
    first). */
RV_API int RV_CALL RV_Adjust(int handle, RV_WriteVerifyEnum mode);
/** values[*count]; *count must equal the number of samples the array holds. */
RV_API int RV_CALL RV_GetCalData(int handle, RV_CalDataEnum array, uint32_t* count, int32_t* values);
/** index 0, 1: offset corrections; 2: GCC correction; 3: rotation speed in revolutions per minute,
    which gives 7 "Value out of range." and writes nothing when the speed of the last analysis lies
    beyond 32 bits. */
RV_API int RV_CALL RV_GetCalParam(int handle, uint32_t index, int32_t* value);
/** values[count]. */
RV_API int RV_CALL RV_SetCalData(int handle, RV_CalDataEnum array, uint32_t count, const int32_t* values);
RV_API int RV_CALL RV_GetCalCfg(int handle, RV_CalCfgEnum id, int32_t* value);
/** A clock code (eRV_CAL_FREQS) other than 0..15 and 17..31 is refused with 7, the value before
    kept; so is a frame repetition code (eRV_CAL_FREQ_AGS) below 0, above 255, or from 125 to 127, at
    which the master of the RU4Z and VO5Z, the calibration's adapters, makes no frames of its own. */
RV_API int RV_CALL RV_SetCalCfg(int handle, RV_CalCfgEnum id, int32_t value);
/** Device identification: id[RV_DEVICE_ID_WORDS]. A failed read writes only the words it read (none
    when it failed before the registers came). */
RV_API int RV_CALL RV_ReadDevId(int handle, uint32_t* id);
/** Sets the position offset of the addressed slave (eRV_SENSID) so that its current position
    reads as position (0..255), from that chip's own position; the other chips of the line keep
    theirs. On a line longer than the master decodes the position read gives 4 "Interface not
    specified.", and a slave id not below eRV_SLAVECOUNT gives 7 "Value out of range.": the offset
    stays, and the direction and resolution (parameters 19 and 16) are written back as they were,
    as on every other exit, also after a failed transfer. Where a failed write left the chip's
    offset unknown, the preset reads it from the chip before the position: a preset repeated after
    a failure moves the offset once. A new offset whose write fails is put back as it was in image
    and chip. During the chip's calibration the position counts in the host's direction (parameter
    19 as the calibration keeps it), so that the chip reads it after the deactivation. */
RV_API int RV_CALL RV_PresetPos(int handle, uint32_t position);
/** Writes the configuration values as a library configuration file. */
RV_API int RV_CALL RV_SaveLibraryConfig(int handle, const char* fileName);
/** Loads a library configuration file; a failed load leaves the values unchanged. A file with a
    clock or frame repetition code that RV_SetConfig refuses is refused with 7. */
RV_API int RV_CALL RV_LoadLibraryConfig(int handle, const char* fileName);
/** Newest failure of the handle: code, type, and text into text[RV_ERROR_TEXT_SIZE]. */
RV_API int RV_CALL RV_GetLastError(int handle, RV_ErrorEnum* code, RV_ErrorTypeEnum* type, char* text);

#ifdef __cplusplus
}
#endif

#endif /* RV_1SL_INTERFACE_H */
