/*
 * RV8_1SL_interface: host interface of the RV8 chip library.
 *
 * A host opens a handle with RV8_Open, selects an adapter with RV8_SetInterface and then reads
 * and writes the RV8 chip's registers and parameters, keeps a register image, stores and loads
 * parameter and register files, reads positions, adjusts the gain, calibrates and programs the
 * OTP memory. Every function returns an RV8_ErrorEnum code (0 success); RV8_GetLastError gives
 * the text and type of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * All integers are 32 bits wide; every enumeration is passed as a 32-bit value.
 *
 * The register image holds the settings of one chip. On a line of several chips they are those of
 * the chip whose parameters were last read into it (RV8_ReadParams, and the read RV8_ActivateCalCfg
 * makes first) or written from it (RV8_WriteParams), as addressed then; loading a file into the
 * image, or setting a parameter or a register in the image alone, leaves them that chip's, and a
 * selection of another adapter leaves the image no chip's, while one of the adapter the handle is
 * on, also after it was unplugged and plugged in again or after a selection of none, leaves it the
 * chip's it held: a host whose chips lost their power with the adapter reads their parameters again
 * before it writes one parameter into a chip or runs a procedure that computes from the image. A
 * procedure on the addressed chip (the preset, the gain measurement and adjustment, the
 * calibration's adjustment into the chip) takes the settings it keeps, computes from and writes
 * back whole out of the image where the image holds that chip's, and otherwise reads those
 * registers from the chip first (a read that fails gives its code before anything is written): it
 * never writes another chip's values into the addressed one, and it leaves the image as the host
 * had it, still the other chip's. RV8_DeactivateCalCfg gives the addressed chip's kept settings
 * back into the image only where the image holds that chip's. RV8_SetParam into the chip puts the
 * parameter's bits beside the chip's own: where the image does not hold that chip's settings, the
 * registers the parameter shares with others are read from the chip first (a read that fails gives
 * its code before anything is written), and the image takes the parameter as it does where it holds
 * them.
 */
#ifndef RV8_1SL_INTERFACE_H
#define RV8_1SL_INTERFACE_H

#include <stdint.h>

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define RV8_CALL __cdecl
#else
#define RV8_CALL
#endif

/* RV8_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(RV8_1SL_EXPORTS)
#define RV8_API __declspec(dllexport)
#else
#define RV8_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define RV8_API __attribute__((visibility("default")))
#else
#define RV8_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of RV8_GetLastError: the longest text (103 characters, the corrected-registers
 *  notice naming registers 2 and 15) and its terminating zero. */
#define RV8_ERROR_TEXT_SIZE 104
/** Text buffer of RV8_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define RV8_INTERFACE_INFO_SIZE 100
/** Registers of the chip and of the register image (addresses 0..127); flags of
 *  RV8_GetCorrectedRegisters. */
#define RV8_REGISTER_COUNT 128
/** Verify flags of RV8_WriteParams: registers 0..15, then 124..127. */
#define RV8_WRITE_PARAMS_FLAGS 20
/** Words of RV8_ReadDevId (registers 120..123). */
#define RV8_DEVICE_ID_WORDS 4
/** OTP registers by zap index (RV8_ZapEx, RV8_ZapVerify): registers 0..12 and 125..127. */
#define RV8_ZAP_REGISTERS 16
/** Result words of RV8_Zap: OTP of the low verify in 0..15, of the last high verify in 17..32;
 *  entry 16 is not written. */
#define RV8_ZAP_RESULTS 33
/** Words of RV8_GetDLLVersion. */
#define RV8_VERSION_WORDS 2

/* ---- Enumerations ------------------------------------------------------------------------- */

/** Result codes. */
typedef enum {
    eRV8_OK = 0,                     /* success */
    eRV8_INVALID_HANDLE = 1,         /* handle not open */
    eRV8_DRIVER_NOT_FOUND = 2,       /* FTDI interface driver missing */
    eRV8_INTERFACE_NOT_FOUND = 3,    /* adapter not found or not answering */
    eRV8_INVALID_INTERFACE = 4,      /* interface out of range or not suited */
    eRV8_INVALID_PARAMETER = 5,      /* enumeration value out of range */
    eRV8_INVALID_ADDRESS = 6,        /* register address out of range */
    eRV8_INVALID_VALUE = 7,          /* value, count or buffer out of range */
    eRV8_USB_ERROR = 8,              /* USB connection to the adapter */
    eRV8_FILE_NOT_FOUND = 9,         /* file missing or unreadable */
    eRV8_INVALID_FILE = 10,          /* file format */
    eRV8_VERIFY_FAILED = 11,         /* read-back differs */
    eRV8_MASTER_COMM_FAILED = 12,    /* communication with the BiSS master */
    eRV8_COMM_FAILED = 13,           /* communication with the chip */
    eRV8_MASTER_NOT_SUPPORTED = 14,  /* BiSS master chip not supported */
    eRV8_NO_INTERFACE = 15,          /* no interface selected */
    eRV8_ZAP_VOLTAGE = 16,           /* zapping voltage */
    eRV8_ZAP_WRITE_FAILED = 17,      /* zap pulse without success */
    eRV8_ROM_VERIFY_FAILED = 18,     /* OTP copy differs from the image after programming */
    eRV8_USB_NOT_HIGH_SPEED = 19,    /* high-speed device on a slower hub (not produced) */
    eRV8_CORRECTED_REGISTERS = 20,   /* notice: invalid register values were corrected */
    eRV8_FILE_PERMISSION = 21,       /* file cannot be written */
    eRV8_CAL_TOO_SLOW = 22,          /* calibration: less than one revolution */
    eRV8_CAL_TOO_FAST = 23,          /* calibration: too few samples per revolution */
    eRV8_CAL_GAIN_LIMIT = 24,        /* gain outside 8..245 after the adjustment */
    eRV8_UNEXPECTED_FILESIZE = 25,   /* (not produced) */
    eRV8_CAL_SENSOR_ERROR = 26,      /* calibration timing: frame time not below the period */
    eRV8_CAL_OFFSET_RANGE = 27,      /* calibration: offset change out of range */
    eRV8_CAL_FAILED = 28,            /* calibration failed */
    eRV8_ACCESS_DENIED = 29,         /* register address refused by the chip */
    eRV8_RAM_VERIFY_FAILED = 30,     /* chip RAM registers differ from the image */
    eRV8_ZAPPED_BITS_IN_RAM = 31,    /* RAM holds 0 where the OTP holds 1 */
    eRV8_FRAME_RATE_TOO_HIGH = 32,   /* frame repetition rate too high */
    eRV8_TEST_MODE = 33,             /* test mode registers read back differently */
    eRV8_CAL_GCC_RANGE = 34,         /* calibration: GCC change out of range */
    eRV8_CAL_POOR_SIGNALS = 35,      /* calibration: poor raw signals */
    eRV8_CAL_INVALID_FREQUENCY = 36, /* repetition code not usable for calibration */
    eRV8_IMAGE_OF_ANOTHER_CHIP = 37  /* the image does not hold the addressed chip's settings */
} RV8_ErrorEnum;

/** Kinds of result codes (RV8_GetLastError). */
typedef enum {
    eRV8_ERRTYPE_NONE = 0,         /* success */
    eRV8_ERRTYPE_NOTICE = 2,       /* done, with a reservation */
    eRV8_ERRTYPE_USAGE = 3,        /* wrong use of the interface */
    eRV8_ERRTYPE_ERROR = 4,        /* error */
    eRV8_ERRTYPE_COMMUNICATION = 5 /* connection or communication error */
} RV8_ErrorTypeEnum;

/** Adapter interfaces (RV8_SetInterface). */
typedef enum {
    eRV8_INTERFACE_NONE = 0,      /* closes the adapter */
    eRV8_INTERFACE_RESERVED1 = 1, /* refused by the BiSS layer (13) */
    eRV8_INTERFACE_RESERVED2 = 2, /* refused by the BiSS layer (13) */
    eRV8_INTERFACE_RESERVED3 = 3, /* refused by the BiSS layer (13) */
    eRV8_INTERFACE_ZI3V = 4,      /* FTDI-based adapter with the QZ3 master */
    eRV8_INTERFACE_RU4Z = 5,      /* USB adapter with the QZ4 master */
    eRV8_INTERFACE_VO5Z = 6       /* USB adapter with the QZ4 master */
} RV8_InterfaceEnum;

/** Configuration values of the library (RV8_SetConfig, RV8_GetConfig); defaults in brackets. */
typedef enum {
    eRV8_CHIPVERSION = 0,         /* stored only [0] */
    eRV8_USEUSB = 1,              /* 1 when the FTDI driver library was found [set at open] */
    eRV8_USELPT = 2,              /* 1 when the port I/O library was found [set at open] */
    eRV8_MASTERVER = 3,           /* BiSS master version [read at interface selection] */
    eRV8_MASTERREV = 4,           /* BiSS master revision [read at interface selection] */
    eRV8_SENSID = 5,              /* slave id of the chip, 0..7 [0] */
    eRV8_SLAVECOUNT = 6,          /* slaves on the line, 0..8 [1] */
    eRV8_FREQS = 7,               /* single-cycle master clock code [4] */
    eRV8_FREQ_AGS = 8,            /* frame repetition code [99] */
    eRV8_ZAP_MAXCYCLES = 9,       /* largest number of zap cycles [10] */
    eRV8_ZAP_CYCLES = 10,         /* zap cycles of the last RV8_Zap [0] */
    eRV8_ZAP_ADVANCED = 11,       /* nonzero: zap bit by bit [0] */
    eRV8_READ_STATUS_ENABLE = 12, /* BiSS position reads carry reads of register 119 [1] */
    eRV8_READ_GAIN_ENABLE = 13    /* BiSS position reads carry reads of register 118 [1] */
} RV8_ConfigDataEnum;

/** Chip parameters: register[bits] in value order, most significant first. Parameters 32, 33,
 *  41 and 42 are not defined (5); 35..43 are read only. */
typedef enum {
    eRV8_PARAM_0 = 0,   /* 0[7:6] gain range */
    eRV8_PARAM_1 = 1,   /* 0[5:0] */
    eRV8_PARAM_2 = 2,   /* 1[7] set while the gain is measured */
    eRV8_PARAM_3 = 3,   /* 1[6:0] GCC, 7-bit two's complement */
    eRV8_PARAM_4 = 4,   /* 2[6:0] offset, sign-magnitude */
    eRV8_PARAM_5 = 5,   /* 3[7] */
    eRV8_PARAM_6 = 6,   /* 3[6:0] offset, sign-magnitude */
    eRV8_PARAM_7 = 7,   /* 4[7] */
    eRV8_PARAM_8 = 8,   /* 4[6] */
    eRV8_PARAM_9 = 9,   /* 4[5] */
    eRV8_PARAM_10 = 10, /* 4[4] */
    eRV8_PARAM_11 = 11, /* 4[3:0] */
    eRV8_PARAM_12 = 12, /* 5[7] 1: SSI output */
    eRV8_PARAM_13 = 13, /* 5[6] */
    eRV8_PARAM_14 = 14, /* 5[5:4] */
    eRV8_PARAM_15 = 15, /* 5[3:2] */
    eRV8_PARAM_16 = 16, /* 5[1:0] */
    eRV8_PARAM_17 = 17, /* 6[3:0] low bits cleared in SSI reads */
    eRV8_PARAM_18 = 18, /* 7[7:0] position offset */
    eRV8_PARAM_19 = 19, /* 8[7:6] */
    eRV8_PARAM_20 = 20, /* 8[5] */
    eRV8_PARAM_21 = 21, /* 6[7] */
    eRV8_PARAM_22 = 22, /* 6[6:4] */
    eRV8_PARAM_23 = 23, /* 8[4] */
    eRV8_PARAM_24 = 24, /* 8[3:2] */
    eRV8_PARAM_25 = 25, /* 8[1:0] */
    eRV8_PARAM_26 = 26, /* 9[7:0] */
    eRV8_PARAM_27 = 27, /* 10[7:0] */
    eRV8_PARAM_28 = 28, /* 11[7:0] */
    eRV8_PARAM_29 = 29, /* 12[7:0] */
    eRV8_PARAM_30 = 30, /* 13[7:0] */
    eRV8_PARAM_31 = 31, /* 14[7:0] test mode */
    eRV8_PARAM_32 = 32, /* not defined */
    eRV8_PARAM_33 = 33, /* not defined */
    eRV8_PARAM_34 = 34, /* 15[7] high OTP read level */
    eRV8_PARAM_35 = 35, /* 118[7:0] gain (read only) */
    eRV8_PARAM_36 = 36, /* 119[7] zap-voltage fault (read only) */
    eRV8_PARAM_37 = 37, /* 119[6] (read only) */
    eRV8_PARAM_38 = 38, /* 119[5] (read only) */
    eRV8_PARAM_39 = 39, /* 119[4] (read only) */
    eRV8_PARAM_40 = 40, /* 119[3] (read only) */
    eRV8_PARAM_41 = 41, /* not defined */
    eRV8_PARAM_42 = 42, /* not defined */
    eRV8_PARAM_43 = 43, /* 119[0] zap pulse success (read only) */
    eRV8_PARAM_44 = 44, /* 124[0] */
    eRV8_PARAM_45 = 45, /* 125[7:0] */
    eRV8_PARAM_46 = 46  /* 127[7:0] 126[7:0] */
} RV8_ParamEnum;

/** Where a set value goes. */
typedef enum {
    eRV8_WRITE_IMAGE = 0, /* the register image only */
    eRV8_WRITE_CHIP = 1,  /* the image and the chip */
    eRV8_WRITE_VERIFY = 2 /* the image and the chip, then read back and compared */
} RV8_WriteVerifyEnum;

/** Calibration configuration (RV8_SetCalCfg, RV8_GetCalCfg); defaults in brackets. */
typedef enum {
    eRV8_CAL_FREQS = 0,    /* master clock code while calibrating [4] */
    eRV8_CAL_FREQ_AGS = 1, /* frame repetition code while calibrating; 124..127 refused [99] */
    eRV8_CAL_MODE = 2,     /* analysis mode 0..5 [0] */
    eRV8_CAL_COUNTS = 3,   /* reference counts per cycle in mode 5 [4096] */
    eRV8_CAL_PERIODS = 4,  /* periods per cycle in mode 5 [1] */
    eRV8_CAL_STEPCHECK = 5 /* 0: step-regularity check practically off [1] */
} RV8_CalCfgEnum;

/** Calibration data arrays (RV8_GetCalData, RV8_SetCalData). */
typedef enum {
    eRV8_CALDATA_RAW = 0,             /* raw positions */
    eRV8_CALDATA_CONTINUOUS = 1,      /* continuous positions */
    eRV8_CALDATA_REFERENCE_CURVE = 2, /* reference curve */
    eRV8_CALDATA_DEVIATION = 3,       /* deviation */
    eRV8_CALDATA_ADJUST_CURVE = 4,    /* adjust curve */
    eRV8_CALDATA_REFERENCE = 5        /* reference positions */
} RV8_CalDataEnum;

/** Result indexes of RV8_GetCalParam. */
typedef enum {
    eRV8_CALRESULT_OFFSET_SIN = 0, /* adjustment of parameter 4 */
    eRV8_CALRESULT_OFFSET_COS = 1, /* adjustment of parameter 6 */
    eRV8_CALRESULT_GCC = 2,        /* adjustment of parameter 3 */
    eRV8_CALRESULT_SPEED = 3       /* rotation speed of the last analysis, rpm, truncated */
} RV8_CalResultEnum;

/** Read settings of the OTP verification (RV8_ZapVerify). */
typedef enum {
    eRV8_VERIFY_MODE_0 = 0, /* register 4 bits 3..0 set, high level off */
    eRV8_VERIFY_MODE_1 = 1, /* register 4 bits 3..0 clear, high level off */
    eRV8_VERIFY_MODE_2 = 2, /* register 4 bits 3..0 = 1000, high level on */
    eRV8_VERIFY_MODE_3 = 3  /* register 4 bits 3..0 clear, high level off */
} RV8_VerifyEnum;

/* ---- Exports ------------------------------------------------------------------------------ */

/* Handles and library */

/** Opens a handle. The handle is written before the BiSS connection is opened and stays open when
 *  that fails (the failure is returned and logged; give the handle back with RV8_Close). With 256
 *  handles counted: 7 and 0 written. */
RV8_API int RV8_CALL RV8_Open(int32_t* handle);
/** The settings held for the chips of the line (see RV8_SetParam) go back first, and an active
 *  calibration ends as RV8_DeactivateCalCfg ends it; the handle closes and releases its adapter all
 *  the same, also when a chip stays gone, and a give-back that fails is the result: that chip keeps
 *  the forced setting until the host sets it again. */
RV8_API int RV8_CALL RV8_Close(int32_t handle);
/** version[RV8_VERSION_WORDS]: 0x20004 (parts 2..4 of 3.4.0.2), then 3. Needs no handle. */
RV8_API int RV8_CALL RV8_GetDLLVersion(uint32_t* version);
/** The newest failure of the handle; text: RV8_ERROR_TEXT_SIZE bytes. */
RV8_API int RV8_CALL RV8_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text);

/* Interface */

/** The selected master decodes a data channel per chip: eight on the RU4Z and VO5Z, as many as a
 *  line holds, and three on the ZI3V. On the ZI3V a line of more than three chips (eRV8_SLAVECOUNT)
 *  is selected for register access alone, whatever the handle held before (another adapter, the
 *  sensor frames of a longer line), and its sensor reads and master dump are refused with 4; every
 *  chip's registers stay within reach. The master's register 0xE2 is tested (0x11 written and read
 *  back, its value then put back): when it cannot be read in the first place, the test has failed
 *  (12) and nothing is written.
 *  The settings held for the chips of the line the handle is on (see
 *  RV8_SetParam) go back first, and an active calibration ends as RV8_DeactivateCalCfg ends it,
 *  also where the selection names that same adapter again. The adapter the handle is on is the one
 *  its last selection of an adapter that went through opened, known by its interface and the serial
 *  number the adapter gave; a selection that failed, or one of none, changes nothing of it. A
 *  selection names that adapter by its interface and, for one that gives a serial number (the RU4Z,
 *  the VO5Z), by any serial text that number ends with, as the adapter's open finds it (the one
 *  whose serial number is that text before any other; empty: the first one found); for one that
 *  gives none (the ZI3V), by its interface alone, whatever the text. Where the give-back fails, a
 *  selection that names that adapter selects it all the same, also after a selection that failed in
 *  between, as when the adapter was unplugged and plugged in again while the host retried: what
 *  could not go back stays held, for the next call that reaches the chip. The RU4Z or VO5Z is then
 *  opened by its whole serial number and no other adapter, neither the first one found nor one
 *  whose serial number ends alike only in the text named. One whose serial number ends with the
 *  whole of the handle's (1QZ4-0042 for QZ4-0042), plugged in while the handle's is away, is
 *  another adapter: the selection sends it nothing (its open reads its descriptors alone, to
 *  compare serial numbers) and gives 3, as when no adapter is found, and what is held stays held
 *  for the handle's line. The ZI3V, which gives no serial number, is opened as every selection
 *  opens it, the first one found: another ZI3V plugged in while the handle's was away is taken for
 *  the same line and given what is held. A selection of another adapter (another interface or
 *  serial number, or none) is refused then with the give-back's code, and the handle stays where it
 *  was, so that nothing owed to a chip of one line is written into another line's chips; a host
 *  whose chip stays gone counts its line again (RV8_ReadParams), or closes the handle (RV8_Close
 *  always closes and releases the adapter, its code telling what could not go back). A selection
 *  that opens another adapter than the handle's (another serial number found first included) leaves
 *  the image no chip's settings; one of the same adapter, also after a selection of none, leaves
 *  the image, the slave count and the addressed slave as they were. */
RV8_API int RV8_CALL RV8_SetInterface(int32_t handle, RV8_InterfaceEnum interfaceId, const char* serial);
/** Writes 0 for an invalid handle or a failing query. */
RV8_API int RV8_CALL RV8_GetInterface(int32_t handle, RV8_InterfaceEnum* interfaceId);
/** infoId 0 or 1; text: RV8_INTERFACE_INFO_SIZE bytes. */
RV8_API int RV8_CALL RV8_GetInterfaceInfo(int32_t handle, uint32_t infoId, char* text);
RV8_API int RV8_CALL RV8_Initialize(int32_t handle);
/** Writes the BiSS master's configuration in the sensor set-up as text to the file. A line longer
 *  than the master decodes has no sensor set-up: 4 "Interface not specified." before any
 *  transfer, and no file is written. A sensor set-up that fails, a master register that does not
 *  answer among it, gives its code and dumps nothing: no file is written, and the next dump or
 *  sensor read makes the set-up again. */
RV8_API int RV8_CALL RV8_SaveMasterConfig(int32_t handle, const char* fileName);

/* Configuration values */

/** A master-clock code (eRV8_FREQS) other than 0..15 and 17..31 (16 selects no clock) and a frame
 *  repetition code (eRV8_FREQ_AGS) above 255 are taken by no adapter's master: they are refused with
 *  7 and the value before stays. */
RV8_API int RV8_CALL RV8_SetConfig(int32_t handle, RV8_ConfigDataEnum id, uint32_t value);
RV8_API int RV8_CALL RV8_GetConfig(int32_t handle, RV8_ConfigDataEnum id, uint32_t* value);

/* Registers and parameters */

/** Sets one parameter in the image, and in the chip by mode. A setting that one of the procedures
 *  below (preset, gain measurement and adjustment, calibration and its adjustment, OTP programming
 *  and verification) changed for its own work goes back on every exit; a write that fails is tried
 *  again at once, and what still does not go back is held for the chip it came from (eRV8_SENSID as
 *  the procedure ran) and written into that chip alone, never into another: by the next call that
 *  reaches that chip (register and parameter reads and writes with mode 1 or 2, RV8_WriteParams,
 *  the position, status, gain and id reads, the procedures and the calibration's steps), by the
 *  deactivation, which reaches every chip of the counted line, by the calls that count the line
 *  (RV8_ReadParams, RV8_ActivateCalCfg and the full calibration and acquisition, which begin with
 *  it), by RV8_SetInterface, which leaves the line, and by RV8_Close. A give-back that fails
 *  before a call that reaches one chip or the line is that call's code, and the call does nothing
 *  else: RV8_ReadRegister then reads nothing (*count 0), and what is held stays held: only a
 *  give-back that goes through lets it go.
 *  A chip that stays gone never takes the handle. The calls that count the line count it all the
 *  same and give the line they find (it ends where the gone chip was), after giving back what is
 *  still held for the chips they found; the calls that reach the line then leave a chip beyond it
 *  as it is, and what that chip is owed goes back when a count finds it again (RV8_Close drops it,
 *  with a code). RV8_SetInterface of the adapter the handle is on (the one its last selection
 *  that went through opened) selects it all the same, also after a selection that failed, what
 *  could not go back staying held: after a re-plug it is the same line. One of another adapter is
 *  refused with the give-back's code, so that nothing owed reaches another line's chips: a host
 *  whose chip stays gone counts its line again, or closes the handle.
 *  What a chip is owed is decided by the procedure's writes, not by the code of a give-back: a
 *  missing chip, a busy one and a header or answer the line corrupted all give the same codes, and
 *  a write that gets no good answer may have landed, so a setting whose forcing write went through,
 *  or may have, is held whatever a give-back meets. Nothing is held for a chip the image says sends
 *  SSI (it takes no register write), nor where no write of the procedure reached the link: the
 *  procedure gives its code and blocks no later call. The image keeps the host's value of every
 *  setting a procedure forces, so RV8_GetParam, RV8_SaveParams and RV8_WriteParams never see one;
 *  the calibration settings are the exception (see RV8_ActivateCalCfg). */
RV8_API int RV8_CALL RV8_SetParam(int32_t handle, RV8_ParamEnum id, uint32_t value, RV8_WriteVerifyEnum mode);
RV8_API int RV8_CALL RV8_GetParam(int32_t handle, RV8_ParamEnum id, uint32_t* value);
/** The parameter in the image's OTP copy. */
RV8_API int RV8_CALL RV8_GetZapParam(int32_t handle, RV8_ParamEnum id, uint32_t* value);
RV8_API int RV8_CALL RV8_SetRegister(int32_t handle, uint32_t address, uint32_t value,
                                     RV8_WriteVerifyEnum mode);
/** The image value of a register. */
RV8_API int RV8_CALL RV8_GetRegister(int32_t handle, uint32_t address, uint32_t* value);
/** Writes *count registers (1..RV8_REGISTER_COUNT) from address on, none past register 127 (a
 *  run beyond it gives eRV8_INVALID_ADDRESS, before anything is sent); values[*count]. *count
 *  becomes the number of registers written, also when the write fails part-way (those the chip
 *  answered before the failure; the one that failed may have landed as well), and 0 when the
 *  write is refused before the registers are sent (no adapter selected, the count, address or
 *  values refused, or what is held for the chip could not go back first). */
RV8_API int RV8_CALL RV8_WriteRegister(int32_t handle, uint32_t address, uint32_t* count,
                                       const uint32_t* values);
/** Reads *count registers (1..RV8_REGISTER_COUNT) from address on, none past register 127 (as
 *  the write), into values[*count]; *count becomes the number read, also when the read fails (0
 *  when it read none, or refused the call), and the entries beyond them keep what they held. */
RV8_API int RV8_CALL RV8_ReadRegister(int32_t handle, uint32_t address, uint32_t* count, uint32_t* values);
/** Counts the slaves on the line and reads the configuration registers into the image. The count
 *  reads register 6 of slave ids 0, 1, 2 … up to the first where no chip answers: a read that gets
 *  no good answer ends the line there, with nothing more sent, as the adapters' own counts do. The
 *  master cannot tell a missing chip from one busy for a moment or one whose header or answer the
 *  line corrupted, so such a read gives 0 with a shorter line, and a host that must be sure of its
 *  line counts again: until it does, a call that takes the position of a slave beyond that line
 *  (RV8_PresetPos, RV8_Acquire) gives 7 "Value out of range.". A read whose
 *  transfer failed (a USB error, an adapter's or the master's time-out) is made once more after
 *  the control communication is started afresh; where it fails so again, the call gives the code
 *  of that transfer and the slave count (eRV8_SLAVECOUNT), the addressed slave and the image stay
 *  as they were: a lost USB transfer never shortens the line. */
RV8_API int RV8_CALL RV8_ReadParams(int32_t handle);
/** flags[RV8_WRITE_PARAMS_FLAGS], written with verify 1. */
RV8_API int RV8_CALL RV8_WriteParams(int32_t handle, uint32_t verify, uint32_t* flags);
RV8_API int RV8_CALL RV8_ReadStatusParams(int32_t handle);
RV8_API int RV8_CALL RV8_ReadZapParams(int32_t handle);
RV8_API int RV8_CALL RV8_ReadGainRegister(int32_t handle);
/** id[RV8_DEVICE_ID_WORDS]. A failed read writes only the words it read (none when it failed before
 *  the registers came). */
RV8_API int RV8_CALL RV8_ReadDevId(int32_t handle, uint32_t* id);
/** flags[RV8_REGISTER_COUNT]. */
RV8_API int RV8_CALL RV8_GetCorrectedRegisters(int32_t handle, uint32_t* flags);

/* Files */

/** Merges values[*count] for the addresses from startAddress on into a register file. */
RV8_API int RV8_CALL RV8_SaveRegister(int32_t handle, const char* fileName, uint32_t startAddress,
                                      uint32_t* count, const uint32_t* values);
/** Reads *count registers from startAddress on; *count is reduced at the first one missing. */
RV8_API int RV8_CALL RV8_LoadRegister(int32_t handle, const char* fileName, uint32_t startAddress,
                                      uint32_t* count, uint32_t* values);
RV8_API int RV8_CALL RV8_SaveParams(int32_t handle, const char* fileName);
/** Loads a parameter file into the image; a failed load leaves the image unchanged. */
RV8_API int RV8_CALL RV8_LoadParams(int32_t handle, const char* fileName);

/* Sensor data, gain and position preset */

/** One sensor frame of the chip at eRV8_SENSID: its position and status (the frame's error and
 *  warning bits). BiSS sensor reads also bring the image's gain and status registers (118, 119)
 *  up to date one at a time, each read along the frames (configuration values 12, 13); a host that
 *  alternates a sensor read and a register read or write on the chip leaves them as they were, and
 *  its own RV8_ReadGainRegister and RV8_ReadStatusParams bring them up to date. A value read along
 *  from one chip that arrives after the host addressed another (eRV8_SENSID) is dropped, and that
 *  register is read along again from the addressed chip. A read that fails writes neither output.
 *  On the ZI3V, whose master decodes three data channels, a line of more than three chips
 *  (eRV8_SLAVECOUNT) gives 4 "Interface not specified." before any transfer and reads nothing;
 *  register access goes on. The first read after a selection, after register access or after a
 *  change of configuration value 7 or 8 sets the sensor frames up first: a set-up whose write of
 *  the master's parameters fails gives its code; master registers that do not answer do not fail
 *  the read, which gives what the frame gives, and the next read makes the set-up again.
 *  The chip is read as it holds its settings, whatever the image holds: SSI or BiSS as it sends
 *  (its register 5, parameter 12), an SSI word with the low bits its own parameter 17 clears
 *  (register 6), as last read from the chip or written into it by any call (the slave count, a
 *  parameter or register read or write, the procedures), at once after such a write. A value set
 *  in the image alone, a parameter file loaded or a write the chip did not take changes none of
 *  it; a selection of another adapter (a move to another line) forgets it. Where nothing read from
 *  or written into the chip tells it, the read reads those registers from it first: the one
 *  transfer it adds, made only on such a chip. A chip sending SSI answers no register read, as one
 *  busy or gone does: one that nothing read from or wrote into (an OTP that makes it send SSI from
 *  power-up) is read as the image says where the image says it sends SSI (parameters 12 and 17);
 *  where the image says BiSS, the BiSS frame is read, whose CRC checks it. */
RV8_API int RV8_CALL RV8_ReadSens(int32_t handle, uint32_t* position, uint32_t* status);
/** position 0..255. Sets the position offset of the chip at eRV8_SENSID from that chip's own
 *  position; the other chips of the line keep theirs. Reads the position first: 4 on a line longer
 *  than the master decodes, 7 for a slave id not below eRV8_SLAVECOUNT, each with nothing
 *  written. Where a failed write left the chip's offset unknown, the preset reads it from the chip
 *  before the position: a preset repeated after a failure moves the offset once. A new offset
 *  whose write fails is put back as it was in image and chip. */
RV8_API int RV8_CALL RV8_PresetPos(int32_t handle, uint32_t position);
/** Parameter 2 goes back to the host's value on every exit, and after a failure the gain range
 *  (parameter 0) too; a give-back that fails is reported. */
RV8_API int RV8_CALL RV8_AdjustGain(int32_t handle);
/** Parameters 2 and 0 go back to the host's values on every exit; a give-back that fails is
 *  reported. */
RV8_API int RV8_CALL RV8_DetermineOptimalGainRange(int32_t handle, uint32_t* range);

/* Calibration */

/** The host's settings that the calibration settings replace (parameters 2, 19, 18, 20, 31 and 17,
 *  configuration values 8 and 7) are kept for the chip the activation forces (its slave, as
 *  addressed) from the activation that first forces them there until RV8_DeactivateCalCfg gives
 *  them back: a later activation of that chip, accepted or refused, keeps them; the link codes are
 *  kept for the line by the first activation while no chip's calibration is active. While a chip's
 *  calibration is active the image shows the calibration's values, as the activation writes them to
 *  image and chip: RV8_GetParam gives them (parameter 2 reads 1 where the host set 0), and a
 *  parameter file saved then holds them. A host write then replaces what is kept of what it wrote,
 *  and only that: RV8_SetParam the parameter written, RV8_SetRegister and RV8_WriteRegister the
 *  whole registers written, a loaded parameter file the whole image, RV8_SetConfig of 8 or 7 the
 *  code, and a preset the offset it sets; the deactivation gives back the host's last values.
 *  RV8_WriteRegister, which writes the chip alone, puts the registers of the forced parameters it
 *  writes into the image as well, as the chip then holds them. A refused activation (36, 26) forces
 *  nothing and keeps nothing. A parameter read that fails activates nothing (its code); an
 *  activation that fails after it forced anything (a write, the closing status reads) gives that
 *  chip's kept settings back into image and chip, and the link codes where no other chip's
 *  calibration stays active, before it returns its code. */
RV8_API int RV8_CALL RV8_ActivateCalCfg(int32_t handle);
/** At least 8 samples of the chip at eRV8_SENSID, read as RV8_ReadSens reads it (as the chip holds
 *  its output and the low bits it clears); RU4Z or VO5Z only, else 4. A slave id not below
 *  eRV8_SLAVECOUNT gives 7. */
RV8_API int RV8_CALL RV8_Acquire(int32_t handle, uint32_t samples);
/** Gives back every chip's kept settings into that chip, whichever slave is addressed (the
 *  addressed chip's into the image too where the image holds that chip's settings; what is held
 *  for another chip goes into it first), and the link codes; each write is tried twice. Every
 *  calibration ends, also when a give-back fails: that failure is the result, and what did not go
 *  back stays owed to its chip, held for it (see RV8_SetParam). A host puts it back either way: by
 *  any call that reaches that chip, which gives it back first, or by a second
 *  RV8_DeactivateCalCfg, which gives back every chip's that is owed. (The calibration settings do
 *  not stay active after a failed deactivation: every setting that went back stays back, and only
 *  what failed is owed.) The link codes go back with the deactivation that ends the last active
 *  calibration, whatever its chips' give-backs meet, and are not written again: a code the host
 *  sets after it stands. One set of kept settings per handle would write one chip's settings into
 *  another. Every deactivation ends with two reads of the addressed chip's status register into the
 *  image; with no calibration active and nothing owed it writes nothing, and answers that read: 0
 *  where it goes through (15 with no adapter selected). */
RV8_API int RV8_CALL RV8_DeactivateCalCfg(int32_t handle);
RV8_API int RV8_CALL RV8_AnalyzeData(int32_t handle);
/** A write that fails takes back the corrections written before it: the next adjustment adds them
 *  to the host's values once (a parameter that a failed write left unknown is read from the chip
 *  first). */
RV8_API int RV8_CALL RV8_Adjust(int32_t handle, RV8_WriteVerifyEnum mode);
/** Gain adjustment, calibration settings, acquisition, return to the user's settings, analysis and
 *  adjustment of the offsets and GCC in the chip, in turn. Stops at the first step that fails and
 *  returns its code: no step after it runs, so nothing is adjusted (a failed acquisition still
 *  returns to the user's settings first). */
RV8_API int RV8_CALL RV8_FullCalibration(int32_t handle, uint32_t samples);
RV8_API int RV8_CALL RV8_FullAcquisition(int32_t handle, uint32_t samples);
/** *count must equal the stored length of the array; data[*count]. */
RV8_API int RV8_CALL RV8_GetCalData(int32_t handle, RV8_CalDataEnum kind, uint32_t* count, int32_t* data);
RV8_API int RV8_CALL RV8_SetCalData(int32_t handle, RV8_CalDataEnum kind, uint32_t count,
                                    const int32_t* data);
/** index: RV8_CalResultEnum. Index 3 gives 7 "Value out of range." and writes nothing when the
 *  speed of the last analysis lies beyond 32 bits. */
RV8_API int RV8_CALL RV8_GetCalParam(int32_t handle, uint32_t index, int32_t* value);
RV8_API int RV8_CALL RV8_GetCalCfg(int32_t handle, RV8_CalCfgEnum id, int32_t* value);
/** A clock code (eRV8_CAL_FREQS) other than 0..15 and 17..31 and a repetition code
 *  (eRV8_CAL_FREQ_AGS) below 0 or above 255 are refused with 7, the value before kept; the codes
 *  124..127 are taken here and refused by RV8_ActivateCalCfg with 36. */
RV8_API int RV8_CALL RV8_SetCalCfg(int32_t handle, RV8_CalCfgEnum id, int32_t value);

/* OTP programming */

/** Programs the OTP from the register image; results[RV8_ZAP_RESULTS]. A run that fails part-way
 *  gives the RAM registers their image values back and leaves registers 4 and 15 as a completed
 *  run does. While the addressed chip's calibration settings are active the image shows the
 *  calibration's values: the zap is refused with 5 before anything is sent (deactivate first).
 *  Where the image does not hold the addressed chip's settings (no chip's before the first
 *  parameter read or write of the line, or on a line of several chips another chip's, whose
 *  parameters were read last), the zap is refused with 37 before anything is sent: read the
 *  addressed chip's parameters first. */
RV8_API int RV8_CALL RV8_Zap(int32_t handle, uint32_t* results);
/** pattern[RV8_ZAP_REGISTERS]: the bits to burn, by zap index. The RAM registers get their
 *  values back on every exit. */
RV8_API int RV8_CALL RV8_ZapEx(int32_t handle, const uint32_t* pattern);
/** toZap, zappedAgainst: RV8_ZAP_REGISTERS words each. Register 4 and the high read level
 *  (parameter 34) go back on every exit once changed, also after a failed read. */
RV8_API int RV8_CALL RV8_ZapVerify(int32_t handle, RV8_VerifyEnum mode, uint32_t* toZap,
                                   uint32_t* zappedAgainst);
/** Zap cycles of the last RV8_Zap; 7 when it ran none. */
RV8_API int RV8_CALL RV8_GetNumberOfZapCycles(int32_t handle, uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* RV8_1SL_INTERFACE_H */
