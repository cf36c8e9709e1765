/*
 * RV16_1SL_interface: host interface of the RV16 chip library.
 *
 * A host opens a handle with RV16_Open, selects an adapter with RV16_SetInterface and then reads
 * and writes the RV16 chip's registers and parameters, keeps a register image, stores and loads
 * parameter and register files, reads positions, adjusts the gain, calibrates and programs the
 * OTP memory. Every function returns an RV16_ErrorEnum code (0 success); RV16_GetLastError gives
 * the text and type of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * All integers are 32 bits wide; every enumeration is passed as a 32-bit value.
 *
 * The register image holds the settings of one chip. On a line of several chips they are those of
 * the chip whose parameters were last read into it (RV16_ReadParams, and the read
 * RV16_ActivateCalCfg makes first) or written from it (RV16_WriteParams), as addressed then;
 * loading a file into the image, or setting a parameter or a register in the image alone, leaves
 * them that chip's, a read of some of the addressed chip's configuration registers (0..15,
 * 124..127) into the image where it holds another chip's (RV16_ReadZapParams reads register 15)
 * leaves it no chip's, and a selection of another adapter leaves the image no chip's, while one of
 * the adapter the handle is on, also after it was unplugged and plugged in again or after a
 * selection of none, leaves it the chip's it held: a host whose chips lost their power with the
 * adapter reads their parameters again before it writes one parameter into a chip or runs a
 * procedure that computes from the image. A procedure on the addressed chip (the preset, the gain
 * measurement and adjustment, the calibration's adjustment into the chip) takes the settings it
 * keeps, computes from and writes back whole out of the image where the image holds that chip's,
 * and otherwise reads those registers from the chip first (a read that fails gives its code before
 * anything is written): it never writes another chip's values into the addressed one, and it leaves
 * the image as the host had it, still the other chip's. RV16_DeactivateCalCfg gives the addressed
 * chip's kept settings back into the image only where the image holds that chip's. RV16_SetParam
 * into the chip puts the parameter's bits beside the chip's own: where the image does not hold that
 * chip's settings, the registers the parameter shares with others are read from the chip first, and
 * so is the ports register (117) where a read stored another chip's ports in the image
 * (RV16_ReadPorts, or a position read that reads it along); a read that fails gives its code before
 * anything is written, and the image takes the parameter as it does where it holds them.
 */
#ifndef RV16_1SL_INTERFACE_H
#define RV16_1SL_INTERFACE_H

#include <stdint.h>

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define RV16_CALL __cdecl
#else
#define RV16_CALL
#endif

/* RV16_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(RV16_1SL_EXPORTS)
#define RV16_API __declspec(dllexport)
#else
#define RV16_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define RV16_API __attribute__((visibility("default")))
#else
#define RV16_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of RV16_GetLastError: the longest text (102 characters) and its terminating zero. */
#define RV16_ERROR_TEXT_SIZE 103
/** Text buffer of RV16_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define RV16_INTERFACE_INFO_SIZE 100
/** Registers of the chip and of the register image (addresses 0..127). */
#define RV16_REGISTER_COUNT 128
/** Slaves on one line (entries of the RV16_ReadSens arrays). */
#define RV16_MAX_SLAVES 8
/** Verify flags of RV16_WriteParams. */
#define RV16_WRITE_PARAMS_FLAGS 20
/** Words of RV16_ReadDevId. */
#define RV16_DEVICE_ID_WORDS 4
/** OTP registers by zap index (RV16_ZapEx, RV16_ZapVerify): registers 0..13 and 125..127. */
#define RV16_ZAP_REGISTERS 17
/** Result words of RV16_Zap: OTP of the low verify, then of the last high verify. */
#define RV16_ZAP_RESULTS 34
/** Words of RV16_GetDLLVersion. */
#define RV16_VERSION_WORDS 2

/* ---- Enumerations ------------------------------------------------------------------------- */

/** Result codes. */
typedef enum {
    eRV16_OK = 0,                     /* Function call successful. */
    eRV16_INVALID_HANDLE = 1,         /* handle not open */
    eRV16_DRIVER_NOT_FOUND = 2,       /* FTDI interface driver missing */
    eRV16_INTERFACE_NOT_FOUND = 3,    /* adapter not found or not answering */
    eRV16_INVALID_INTERFACE = 4,      /* interface out of range or not suited */
    eRV16_INVALID_PARAMETER = 5,      /* enumeration value out of range */
    eRV16_INVALID_ADDRESS = 6,        /* register address out of range */
    eRV16_INVALID_VALUE = 7,          /* value or count out of range */
    eRV16_USB_ERROR = 8,              /* USB connection to the adapter */
    eRV16_FILE_NOT_FOUND = 9,         /* file missing or unreadable */
    eRV16_INVALID_FILE = 10,          /* file format */
    eRV16_VERIFY_FAILED = 11,         /* read-back differs */
    eRV16_MASTER_COMM_FAILED = 12,    /* communication with the BiSS master */
    eRV16_COMM_FAILED = 13,           /* communication with the chip */
    eRV16_MASTER_NOT_SUPPORTED = 14,  /* BiSS master version not supported */
    eRV16_NO_INTERFACE = 15,          /* no interface selected */
    eRV16_ZAP_VOLTAGE = 16,           /* zapping voltage */
    eRV16_ZAP_WRITE_FAILED = 17,      /* writing the zap register */
    eRV16_RAM_VERIFY_FAILED = 18,     /* RAM registers differ from the image */
    eRV16_ROM_VERIFY_FAILED = 19,     /* OTP registers differ from the expected values */
    eRV16_USB_NOT_HIGH_SPEED = 20,    /* high-speed device on a slower hub */
    eRV16_ACCESS_DENIED = 21,         /* register address refused by the chip */
    eRV16_FILE_PERMISSION = 22,       /* file cannot be written */
    eRV16_ZAPPED_BITS_IN_RAM = 23,    /* RAM holds 0 where the OTP holds 1 */
    eRV16_FRAME_RATE_TOO_HIGH = 24,   /* frame repetition rate too high */
    eRV16_CORRECTED_REGISTERS = 25,   /* notice: invalid register values were corrected */
    eRV16_CAL_TOO_SLOW = 26,          /* calibration: less than one revolution */
    eRV16_CAL_TOO_FAST = 27,          /* calibration: too few samples per revolution */
    eRV16_CAL_SENSOR_ERROR = 28,      /* calibration: sensor error during acquisition */
    eRV16_CAL_FAILED = 29,            /* calibration failed */
    eRV16_CAL_GAIN_LIMIT = 30,        /* gain outside its limits after adjustment */
    eRV16_CAL_OFFSET_RANGE = 31,      /* calibration: offset change out of range */
    eRV16_CAL_GCC_RANGE = 32,         /* calibration: GCC change out of range */
    eRV16_CAL_HARMCAL_RANGE = 33,     /* calibration: HARMCAL change out of range */
    eRV16_TEST_MODE = 34,             /* test mode registers read back differently */
    eRV16_CAL_INVALID_FREQUENCY = 35, /* repetition code not usable for calibration */
    eRV16_IMAGE_OF_ANOTHER_CHIP = 36  /* the image does not hold the addressed chip's settings */
} RV16_ErrorEnum;

/** Kinds of result codes. */
typedef enum {
    eRV16_ERRTYPE_NONE = 0,         /* success */
    eRV16_ERRTYPE_NOTICE = 2,       /* done, with a reservation */
    eRV16_ERRTYPE_USAGE = 3,        /* wrong use of the interface */
    eRV16_ERRTYPE_ERROR = 4,        /* error */
    eRV16_ERRTYPE_COMMUNICATION = 5 /* connection or communication error */
} RV16_ErrorTypeEnum;

/** Adapter interfaces. */
typedef enum {
    eRV16_INTERFACE_NONE = 0,
    eRV16_INTERFACE_ZI3V = 1, /* FTDI-based adapter with the QZ3 master; up to 3 slaves */
    eRV16_INTERFACE_RU4Z = 2, /* USB adapter with the QZ4 master */
    eRV16_INTERFACE_VO5Z = 3  /* USB adapter with the QZ4 master */
} RV16_InterfaceEnum;

/** Configuration values of the library (RV16_SetConfig, RV16_GetConfig); defaults in brackets. */
typedef enum {
    eRV16_CFG_USER = 0,            /* stored only [0] */
    eRV16_CFG_FTDI_PRESENT = 1,    /* 1 when the FTDI driver library was found [set at open] */
    eRV16_CFG_PORTIO_PRESENT = 2,  /* 1 when the port I/O library was found [set at open] */
    eRV16_CFG_MASTER_VERSION = 3,  /* BiSS master version [read at interface selection] */
    eRV16_CFG_MASTER_REVISION = 4, /* BiSS master revision [read at interface selection] */
    eRV16_CFG_SLAVE_ID = 5,        /* addressed slave, 0..7 [0] */
    eRV16_CFG_SLAVE_COUNT = 6,     /* slaves on the line, 0..8 [0] */
    eRV16_CFG_FREQ_SCD = 7,        /* single-cycle master clock code [4] */
    eRV16_CFG_ZAP_MAX_CYCLES = 8,  /* largest number of zap cycles [10] */
    eRV16_CFG_ZAP_CYCLES = 9,      /* zap cycles used by the last run [0] */
    eRV16_CFG_ZAP_BITWISE = 10,    /* nonzero: zap bit by bit [0] */
    eRV16_CFG_FREQ_AGS = 11,       /* frame repetition code [124] */
    eRV16_CFG_READ_STATUS = 12,    /* read the status register with the sensor data [1] */
    eRV16_CFG_READ_GAIN = 13,      /* read the gain register with the sensor data [1] */
    eRV16_CFG_READ_PORTS = 14,     /* read the port register with the sensor data [1] */
    eRV16_CFG_ENABLE_TTL = 15      /* TTL line levels [0] */
} RV16_ConfigDataEnum;

/** Chip parameters: register[bits] in value order, most significant first. */
typedef enum {
    eRV16_PARAM_0 = 0,   /* 0[5:0] */
    eRV16_PARAM_1 = 1,   /* 0[7:6] gain range */
    eRV16_PARAM_2 = 2,   /* 1[6:0] GCC */
    eRV16_PARAM_3 = 3,   /* 1[7] */
    eRV16_PARAM_4 = 4,   /* 2[6:0] offset */
    eRV16_PARAM_5 = 5,   /* 2[7] */
    eRV16_PARAM_6 = 6,   /* 3[6:0] offset */
    eRV16_PARAM_7 = 7,   /* 3[7] */
    eRV16_PARAM_8 = 8,   /* 4[3:0] */
    eRV16_PARAM_9 = 9,   /* 4[4] */
    eRV16_PARAM_10 = 10, /* 4[6] */
    eRV16_PARAM_11 = 11, /* 4[7] */
    eRV16_PARAM_12 = 12, /* 5[1:0] */
    eRV16_PARAM_13 = 13, /* 5[3:2] */
    eRV16_PARAM_14 = 14, /* 5[5:4] */
    eRV16_PARAM_15 = 15, /* 5[6] */
    eRV16_PARAM_16 = 16, /* 5[7] SSI output */
    eRV16_PARAM_17 = 17, /* 7[1:0] 6[7:0] resolution */
    eRV16_PARAM_18 = 18, /* 7[3:2] */
    eRV16_PARAM_19 = 19, /* 7[4] */
    eRV16_PARAM_20 = 20, /* 7[5] */
    eRV16_PARAM_21 = 21, /* 7[7:6] */
    eRV16_PARAM_22 = 22, /* 9[3:0] 8[7:0] position offset */
    eRV16_PARAM_23 = 23, /* 9[7:4] */
    eRV16_PARAM_24 = 24, /* 10[4:0] HARMCAL */
    eRV16_PARAM_25 = 25, /* 14[7:0] */
    eRV16_PARAM_26 = 26, /* 15[0] */
    eRV16_PARAM_27 = 27, /* 15[7] */
    eRV16_PARAM_28 = 28, /* 117[0] */
    eRV16_PARAM_29 = 29, /* 117[1] */
    eRV16_PARAM_30 = 30, /* 117[2] */
    eRV16_PARAM_31 = 31, /* 117[3] */
    eRV16_PARAM_32 = 32, /* 117[4] */
    eRV16_PARAM_33 = 33, /* 117[5] */
    eRV16_PARAM_34 = 34, /* 117[6] */
    eRV16_PARAM_35 = 35, /* 117[7] */
    eRV16_PARAM_36 = 36, /* 118[7:0] gain */
    eRV16_PARAM_37 = 37, /* 119[0] zap success */
    eRV16_PARAM_38 = 38, /* 119[2] */
    eRV16_PARAM_39 = 39, /* 119[3] */
    eRV16_PARAM_40 = 40, /* 119[4] */
    eRV16_PARAM_41 = 41, /* 119[5] */
    eRV16_PARAM_42 = 42, /* 119[6] */
    eRV16_PARAM_43 = 43, /* 119[7] zap voltage */
    eRV16_PARAM_44 = 44, /* 124[0] */
    eRV16_PARAM_45 = 45, /* 11[7:0] */
    eRV16_PARAM_46 = 46, /* 12[7:0] */
    eRV16_PARAM_47 = 47, /* 13[7:0] */
    eRV16_PARAM_48 = 48, /* 125[7:0] */
    eRV16_PARAM_49 = 49, /* 126[7:0] 127[7:0] */
    eRV16_PARAM_50 = 50  /* 10[7:5] */
} RV16_ParamEnum;

/** Where a set value goes. */
typedef enum {
    eRV16_WRITE_IMAGE = 0, /* the register image only */
    eRV16_WRITE_CHIP = 1,  /* the image and the chip */
    eRV16_WRITE_VERIFY = 2 /* the image and the chip, then read back and compared */
} RV16_WriteVerifyEnum;

/** Calibration configuration (RV16_SetCalCfg, RV16_GetCalCfg); defaults in brackets. */
typedef enum {
    eRV16_CAL_FREQ_SCD = 0,    /* single-cycle clock code during the acquisition [4] */
    eRV16_CAL_FREQ_AGS = 1,    /* frame repetition code during the acquisition [99] */
    eRV16_CAL_REF_MODE = 2,    /* reference mode of the analysis, 0..5 [0] */
    eRV16_CAL_REF_CYCLES = 3,  /* reference counts per cycle in mode 5 [4096] */
    eRV16_CAL_REF_DIVISOR = 4, /* reference divisor in mode 5 [1] */
    eRV16_CAL_STEP_CHECK = 5   /* 0: step-regularity check practically off [1] */
} RV16_CalCfgEnum;

/** Calibration data arrays (RV16_GetCalData, RV16_SetCalData). */
typedef enum {
    eRV16_CALDATA_RAW = 0,             /* raw positions */
    eRV16_CALDATA_CONTINUOUS = 1,      /* continuous positions */
    eRV16_CALDATA_REFERENCE_CURVE = 2, /* reference curve */
    eRV16_CALDATA_DEVIATION = 3,       /* deviation */
    eRV16_CALDATA_ADJUST_CURVE = 4,    /* adjust curve */
    eRV16_CALDATA_REFERENCE = 5        /* reference positions */
} RV16_CalDataEnum;

/** Read settings of the OTP verification (RV16_ZapVerify). */
typedef enum {
    eRV16_VERIFY_MODE_0 = 0, /* register 4 bits 3..0 set, test bit clear */
    eRV16_VERIFY_MODE_1 = 1, /* register 4 bits 3..0 clear, test bit clear */
    eRV16_VERIFY_MODE_2 = 2, /* register 4 bits 3..0 = 1000, test bit set */
    eRV16_VERIFY_MODE_3 = 3  /* register 4 bits 3..0 clear, test bit clear */
} RV16_VerifyEnum;

/* ---- Exports ------------------------------------------------------------------------------ */

/* Handles and library */

/** Opens a handle: *handle receives 1..256. Refused with 7 when every handle number is used up. */
RV16_API int RV16_CALL RV16_Open(int* handle);
/** Closes the handle and releases its adapter. The settings held for the chips of the line (see
    RV16_SetParam) go back first, and an active calibration ends as RV16_DeactivateCalCfg ends it;
    the handle closes and releases its adapter all the same, also when a chip stays gone, and a
    give-back that fails is the result: that chip keeps the forced setting until the host sets it
    again. */
RV16_API int RV16_CALL RV16_Close(int handle);
/** version[RV16_VERSION_WORDS]: minor number, then major number. Needs no handle. */
RV16_API int RV16_CALL RV16_GetDLLVersion(uint32_t* version);
/** Newest failure of the handle: code, type, and text into text[RV16_ERROR_TEXT_SIZE]. */
RV16_API int RV16_CALL RV16_GetLastError(int handle, RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type,
                                         char* text);

/* Interface */

/** Selects an adapter; serial: the adapter's serial number text, or empty for the first one. The
    ZI3V's master decodes three data channels: a line of more than three chips
    (eRV16_CFG_SLAVE_COUNT) is selected there for register access alone, whatever the handle held
    before (another adapter, the sensor frames of a longer line), and its sensor reads and master
    dump are refused with 4; every chip's registers stay within reach. The master's register 0xE2 is
    tested (0x11 written and read back, its value then put back): when it cannot be read in the
    first place, the test has failed (12) and nothing is written.
    The settings held for the chips of the line the handle is on (see
    RV16_SetParam) go back first, and an active calibration ends as RV16_DeactivateCalCfg ends it,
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
    whose chip stays gone counts its line again (RV16_ReadParams), or closes the handle (RV16_Close
    always closes and releases the adapter, its code telling what could not go back). A selection
    that opens another adapter than the handle's (another serial number found first included) leaves
    the image no chip's settings; one of the same adapter, also after a selection of none, leaves
    the image, the slave count and the addressed slave as they were. */
RV16_API int RV16_CALL RV16_SetInterface(int handle, RV16_InterfaceEnum interfaceId, const char* serial);
/** The selected interface; 0 is written when the handle is invalid or the query fails. */
RV16_API int RV16_CALL RV16_GetInterface(int handle, RV16_InterfaceEnum* interfaceId);
/** Adapter information into text[RV16_INTERFACE_INFO_SIZE]: infoId 0 serial number, 1 driver version. */
RV16_API int RV16_CALL RV16_GetInterfaceInfo(int handle, uint32_t infoId, char* text);
/** Re-initialises the BiSS communication. */
RV16_API int RV16_CALL RV16_Initialize(int handle);
/** Writes the BiSS master's configuration in the sensor set-up as text to the file. A ZI3V line of
    more than three chips has no sensor set-up: 4 "Interface not specified." before any transfer,
    and no file is written. A sensor set-up that fails (a transfer to the master lost, for one)
    gives its code and dumps nothing: no file is written, and the next dump or sensor read makes
    the set-up again. */
RV16_API int RV16_CALL RV16_SaveMasterConfig(int handle, const char* fileName);

/* Configuration values */

/** A master-clock code (eRV16_CFG_FREQ_SCD) other than 0..15 and 17..31 (16 selects no clock) and a
    frame repetition code (eRV16_CFG_FREQ_AGS) above 255 are taken by no adapter's master: they are
    refused with 7 and the value before stays. */
RV16_API int RV16_CALL RV16_SetConfig(int handle, RV16_ConfigDataEnum id, uint32_t value);
RV16_API int RV16_CALL RV16_GetConfig(int handle, RV16_ConfigDataEnum id, uint32_t* value);

/* Registers and parameters */

/** Writes *count (1 to RV16_REGISTER_COUNT) registers from address, none past register 127 (a
    run beyond it gives eRV16_INVALID_ADDRESS); values[*count]. *count becomes the number of
    registers written, also when the write fails part-way (those the chip answered before the
    failure; the one that failed may have landed as well), and 0 when the write is refused before
    anything is sent (no adapter selected, the count, address or values refused, or what is held
    for the chip could not go back first). */
RV16_API int RV16_CALL RV16_WriteRegister(int handle, uint32_t address, uint32_t* count,
                                          const uint32_t* values);
/** Reads *count (1 to RV16_REGISTER_COUNT) registers from address, none past register 127 (a run
    beyond it gives eRV16_INVALID_ADDRESS), into values[*count]; *count becomes the number read,
    also when the read fails (0 when it read none, or refused the call), and the entries beyond
    them keep what they held. */
RV16_API int RV16_CALL RV16_ReadRegister(int handle, uint32_t address, uint32_t* count, uint32_t* values);
/** Sets one register (0..127) of the image, and of the chip by mode. */
RV16_API int RV16_CALL RV16_SetRegister(int handle, uint32_t address, uint32_t value,
                                        RV16_WriteVerifyEnum mode);
/** One register (0..127) of the image. */
RV16_API int RV16_CALL RV16_GetRegister(int handle, uint32_t address, uint32_t* value);
/** Sets one parameter in the image, and in the chip by mode. A setting that one of the procedures
    below (preset, gain measurement and adjustment, calibration and its adjustment, OTP programming
    and verification) changed for its own work goes back on every exit; a write that fails is tried
    again at once, and what still does not go back is held for the chip it came from
    (eRV16_CFG_SLAVE_ID as the procedure ran) and written into that chip alone, never into another:
    by the next call that reaches that chip (register and parameter reads and writes with mode 1 or
    2, RV16_WriteParams, the status, port, gain and id reads, the procedures and the calibration's
    steps), by a call that reaches every chip of the counted line (the position read, whose frame
    passes every chip; the deactivation, and the full calibration and acquisition, which end with
    it), by RV16_ReadParams, which counts the line, by RV16_SetInterface, which leaves it, and by
    RV16_Close. A give-back that fails before a call that reaches one chip or the line is that
    call's code, and the call does nothing else: RV16_ReadRegister then reads nothing (*count 0),
    and what is held stays held: only a give-back that goes through lets it go.
    A chip that stays gone never takes the handle. RV16_ReadParams counts the line all the same and
    gives the line it finds (it ends where the gone chip was), after giving back what is still held
    for the chips it found; the calls that reach the line then leave a chip beyond it as it is, and
    what that chip is owed goes back when a count finds it again (RV16_Close drops it, with a code).
    RV16_SetInterface of the adapter the handle is on (the one its last selection that went through
    opened) selects it all the same, also after a selection that failed, what could not go back
    staying held: after a re-plug it is the same line. One of another adapter is refused with the
    give-back's code, so that nothing owed reaches another line's chips: a host whose chip stays
    gone counts its line again, or closes the handle.
    What a chip is owed is decided by the procedure's writes, not by the code of a give-back: a
    missing chip, a busy one and a header or answer the line corrupted all give the same codes, and
    a write that gets no good answer may have landed, so a setting whose forcing write went through,
    or may have, is held whatever a give-back meets. Nothing is held for a chip the image says sends
    SSI (it takes no register write), nor where no write of the procedure reached the link: the
    procedure gives its code and blocks no later call. The image keeps the host's value of every
    setting a procedure forces, so RV16_GetParam, RV16_SaveParams and RV16_WriteParams never see
    one; the calibration settings are the exception (see RV16_ActivateCalCfg). */
RV16_API int RV16_CALL RV16_SetParam(int handle, RV16_ParamEnum id, uint32_t value,
                                     RV16_WriteVerifyEnum mode);
/** One parameter from the image. */
RV16_API int RV16_CALL RV16_GetParam(int handle, RV16_ParamEnum id, uint32_t* value);
/** One parameter from the image's copy of the OTP registers: parameters 0..24 and 45..50. */
RV16_API int RV16_CALL RV16_GetZapParam(int handle, RV16_ParamEnum id, uint32_t* value);
/** Reads the configuration registers into the image and detects the slaves on the line: slave
    numbers from 0 on, each read at its register 6, up to the first where no chip answers; each
    slave's registers 6 and 7 are kept for its resolution. A read that gets no good answer ends the
    line there, with nothing more sent, as the adapters' own counts do: the master cannot tell a
    missing chip from one busy for a moment or one whose header or answer the line corrupted, so
    such a read gives 0 with a shorter line, and a host that must be sure of its line counts again:
    until it does, a call that takes the position of a slave beyond that line (RV16_PresetPos,
    RV16_Acquire) gives 7 "Value out of range.".
    A read whose transfer failed (a USB
    error, an adapter's or the master's time-out) is made once more after the control communication
    is started afresh; where it fails so again, and where register 7 of a chip that answered cannot
    be read, the call gives the code of that transfer and the slave count (eRV16_CFG_SLAVE_COUNT),
    the addressed slave and the image stay as they were: a lost USB transfer never shortens the
    line. */
RV16_API int RV16_CALL RV16_ReadParams(int handle);
/** Writes the configuration registers from the image; with verify 1, okFlags[RV16_WRITE_PARAMS_FLAGS]
    tells per register whether it read back right. */
RV16_API int RV16_CALL RV16_WriteParams(int handle, uint32_t verify, uint32_t* okFlags);
/** Registers whose values the last parameter read corrected: flags[RV16_REGISTER_COUNT]. */
RV16_API int RV16_CALL RV16_GetCorrectedRegisters(int handle, uint32_t* flags);
RV16_API int RV16_CALL RV16_ReadStatusParams(int handle);
RV16_API int RV16_CALL RV16_ReadZapParams(int handle);
RV16_API int RV16_CALL RV16_ReadGainRegister(int handle);
/** Writes the image's ports register (117) into the addressed chip: the whole register as the image
    holds it, whichever chip's settings the image holds (not a write of one parameter beside the
    chip's own bits, as RV16_SetParam makes). On a line of several chips a host reads the addressed
    chip's ports (RV16_ReadPorts) or parameters first. */
RV16_API int RV16_CALL RV16_WritePorts(int handle);
/** Reads the addressed chip's ports register (117) into the image. */
RV16_API int RV16_CALL RV16_ReadPorts(int handle);
/** Device identification: id[RV16_DEVICE_ID_WORDS]. A failed read writes only the words it read
    (none when it failed before the registers came). */
RV16_API int RV16_CALL RV16_ReadDevId(int handle, uint32_t* id);

/* Files */

/** Writes the register image as a parameter file. */
RV16_API int RV16_CALL RV16_SaveParams(int handle, const char* fileName);
/** Loads a parameter file into the image; a failed load leaves the image unchanged. */
RV16_API int RV16_CALL RV16_LoadParams(int handle, const char* fileName);
/** Merges values[*count] for the addresses from startAddress on into a register file
    (addresses below 10000). */
RV16_API int RV16_CALL RV16_SaveRegister(int handle, const char* fileName, uint32_t startAddress,
                                         uint32_t* count, const uint32_t* values);
/** Reads *count registers from startAddress of a register file into values[*count]; when one is
    missing, *count becomes the number read. */
RV16_API int RV16_CALL RV16_LoadRegister(int handle, const char* fileName, uint32_t startAddress,
                                         uint32_t* count, uint32_t* values);

/* Sensor data, gain and position */

/** One sensor frame: positions, errorBits and warningBits[RV16_MAX_SLAVES] hold one entry per slave
    on the line, the last on the line first: with n slaves (eRV16_CFG_SLAVE_COUNT) entry i holds
    slave n - 1 - i, so slave s (eRV16_CFG_SLAVE_ID) is entry n - 1 - s. A read that fails writes
    none of the outputs. The first read after a selection, after register access or after a change
    of configuration value 7, 11 or 15 sets the sensor frames up first; a set-up that fails (a
    transfer to the master lost, for one) gives its code, and the next read makes it again.
    status, ports and gain are the addressed slave's, the image's registers 119, 117 and 118 (0 in
    SSI mode), which BiSS sensor reads bring up to date one at a time, each read along the frames
    (configuration values 12 to 14). A host that alternates a sensor read and a register read or
    write on the chip keeps getting the image's values; its own RV16_ReadStatusParams,
    RV16_ReadPorts and RV16_ReadGainRegister bring them up to date. A value read along from one
    chip that arrives after the host addressed another (eRV16_CFG_SLAVE_ID) is dropped, and that
    register is read along again from the addressed chip.
    On the ZI3V, whose master decodes three data channels, a line of more than three chips
    (eRV16_CFG_SLAVE_COUNT) gives 4 "Interface not specified." before any transfer, reads
    nothing and writes no output; register access goes on. A slave id not below the slave count
    gives 7 "Value out of range." and writes no output: no chip of the line is addressed.
    Each chip is read as it holds its settings, whatever the image holds: the frames are SSI or
    BiSS as the addressed chip sends (its register 5, parameter 16), and each chip's position has
    the resolution that chip holds (its registers 6 and 7, parameter 17), as last read from the
    chip or written into it by any call (the slave count, a parameter or register read or write,
    the procedures), at once after such a write and with no count between. A value set in the
    image alone, a parameter file loaded or a write the chip did not take changes none of it; a
    selection of another adapter (a move to another line) forgets it. Where nothing read from or
    written into a chip tells it, the read reads those registers from that chip first: the one
    transfer it adds, made only on such a chip. A chip sending SSI answers no register read, as one
    busy or gone does: one that nothing read from or wrote into is read as the image says where
    the image says it sends SSI (parameters 16 and 17); where the image says BiSS, the read gives
    the code of the read that got no answer. */
RV16_API int RV16_CALL RV16_ReadSens(int handle, uint32_t* positions, uint32_t* errorBits,
                                     uint32_t* warningBits, uint32_t* status, uint32_t* ports,
                                     uint32_t* gain);
/** Parameter 3 goes back to the host's value on every exit, and after a failure the gain range
    (parameter 1) too; a give-back that fails is reported. */
RV16_API int RV16_CALL RV16_AdjustGain(int handle);
/** Parameters 3 and 1 go back to the host's values on every exit; a give-back that fails is
    reported. */
RV16_API int RV16_CALL RV16_DetermineOptimalGainRange(int handle, uint32_t* range);
/** Sets the position offset of the addressed chip (eRV16_CFG_SLAVE_ID) so that its current
    position reads as position; the offset is computed from that chip's own position in the frame,
    and the other chips of the line keep theirs. A slave id not below the slave count
    (eRV16_CFG_SLAVE_COUNT) gives 7 "Value out of range." and writes no offset. On a ZI3V line of
    more than three chips the position read gives 4 "Interface not specified.": the offset stays.
    On either refusal the direction and resolution (parameters 20 and 17) are written back as they
    were, as on every other exit, also after a failed transfer. A new offset whose write fails is
    put back as it was, both its registers (8 and 9) in image and chip: a preset that fails leaves
    the chip as before it or as one that succeeds. Where a failed write left the
    chip's offset unknown, the preset reads it from the chip before the position: a preset repeated
    after a failure moves the offset once. During the chip's calibration the position counts in the
    host's direction (parameter 20 as the calibration keeps it), so that the chip reads it after the
    deactivation. */
RV16_API int RV16_CALL RV16_PresetPos(int handle, uint32_t position);

/* Calibration */

/** The calibration runs on the RU4Z and VO5Z only: on the ZI3V, whatever the line, the calibration
    settings and the acquisition give 4 "Interface not specified." (RV16_FullCalibration after its
    gain adjustment). RV16_FullCalibration stops at the first step that fails, the deactivation
    included: no corrections are written from an earlier analysis. */
RV16_API int RV16_CALL RV16_FullCalibration(int handle, uint32_t samples);
RV16_API int RV16_CALL RV16_FullAcquisition(int handle, uint32_t samples);
/** The host's settings that the calibration settings replace (parameters 3, 21, 22, 20, 25, 17 and
    9, configuration values 11 and 7) are kept for the chip the activation forces (its slave, as
    addressed) from the activation that first forces them there until RV16_DeactivateCalCfg gives
    them back: a later activation of that chip, accepted or refused, keeps them; the link codes are
    kept for the line by the first activation while no chip's calibration is active. While a chip's
    calibration is active the image shows the calibration's values, as the activation writes them to
    image and chip: RV16_GetParam gives them (parameter 20 reads 0 and 17 reads 1023 where the host
    set 1 and 511), and a parameter file saved then holds them. A host write then replaces what is
    kept of what it wrote, and only that: RV16_SetParam the parameter written, RV16_SetRegister and
    RV16_WriteRegister the whole registers written, a loaded parameter file the whole image,
    RV16_SetConfig of 11 or 7 the code, and a preset the offset it sets; the deactivation gives back
    the host's last values. RV16_WriteRegister, which writes the chip alone, puts the registers of
    the forced parameters it writes into the image as well, as the chip then holds them. A refused
    activation (35, 29) leaves the calibration settings active. A parameter read that fails
    activates nothing (its code); an activation that fails after it forced anything (a write, the
    closing status reads) gives that chip's kept settings back into image and chip, and the link
    codes where no other chip's calibration stays active, before it returns its code. */
RV16_API int RV16_CALL RV16_ActivateCalCfg(int handle);
/** Acquires samples (at least 64) positions of the addressed chip, read as RV16_ReadSens reads
    it (as the chip holds its output and resolution); RU4Z or VO5Z only, else 4. A slave id not
    below the slave count gives 7. */
RV16_API int RV16_CALL RV16_Acquire(int handle, uint32_t samples);
/** Gives back every chip's kept settings into that chip, whichever slave is addressed (the
    addressed chip's into the image too where the image holds that chip's settings; what is held
    for another chip goes into it first), and the link codes; each write is tried twice. Every
    calibration ends, also when a give-back fails: that failure is the result, and what did not go
    back stays owed to its chip, held for it (see RV16_SetParam). A host puts it back either way:
    by any call that reaches that chip, which gives it back first, or by a second
    RV16_DeactivateCalCfg, which gives back every chip's that is owed and then answers 0. (The
    calibration settings do not stay active after a failed deactivation: every setting that went
    back stays back, and only what failed is owed.) The link codes go back with the deactivation
    that ends the last active calibration, whatever its chips' give-backs meet, and are not written
    again: a code the host sets after it stands. One set of kept settings per handle would write
    one chip's settings into another. 5 when no calibration is active and nothing is owed. */
RV16_API int RV16_CALL RV16_DeactivateCalCfg(int handle);
RV16_API int RV16_CALL RV16_AnalyzeData(int handle);
/** A write that fails takes back the corrections written before it: the next adjustment adds them
    to the host's values once (a parameter that a failed write left unknown is read from the chip
    first). */
RV16_API int RV16_CALL RV16_Adjust(int handle, RV16_WriteVerifyEnum mode);
RV16_API int RV16_CALL RV16_GetCalCfg(int handle, RV16_CalCfgEnum id, int32_t* value);
/** A clock code (eRV16_CAL_FREQ_SCD) other than 0..15 and 17..31 and a repetition code
    (eRV16_CAL_FREQ_AGS) below 0 or above 255 are refused with 7, the value before kept; the codes
    124..127 are taken here and refused by RV16_ActivateCalCfg with 35. */
RV16_API int RV16_CALL RV16_SetCalCfg(int handle, RV16_CalCfgEnum id, int32_t value);
/** data[*count]; *count must equal the number of samples the array holds. */
RV16_API int RV16_CALL RV16_GetCalData(int handle, RV16_CalDataEnum kind, uint32_t* count, int32_t* data);
/** data[count]. */
RV16_API int RV16_CALL RV16_SetCalData(int handle, RV16_CalDataEnum kind, uint32_t count,
                                       const int32_t* data);
/** selector 0, 1: offset corrections; 2: GCC; 3: HARMCAL; 4: rotation speed in revolutions per minute,
    which gives 7 "Value out of range." and writes nothing when the speed of the last analysis lies
    beyond 32 bits. */
RV16_API int RV16_CALL RV16_GetCalParam(int handle, uint32_t selector, int32_t* value);

/* OTP programming */

/** Programs the OTP from the register image; results[RV16_ZAP_RESULTS]. A run that fails
    part-way gives the RAM registers their image values back and leaves registers 4 and 15 as a
    completed run does. While the addressed chip's calibration settings are active the image shows
    the calibration's values: the zap is refused with 5 before anything is sent (deactivate first).
    Where the image does not hold the addressed chip's settings (no chip's before the first
    parameter read or write of the line, or on a line of several chips another chip's, whose
    parameters were read last), the zap is refused with 36 before anything is sent: read the
    addressed chip's parameters first. */
RV16_API int RV16_CALL RV16_Zap(int handle, uint32_t* results);
/** Burns pattern[RV16_ZAP_REGISTERS] bit by bit. The RAM registers get their values back on
    every exit. */
RV16_API int RV16_CALL RV16_ZapEx(int handle, const uint32_t* pattern);
/** Compares RAM and OTP under a read setting: ramOnly and otpOnly[RV16_ZAP_REGISTERS]. Register
    4 and the test bit (parameter 27) go back on every exit once changed. */
RV16_API int RV16_CALL RV16_ZapVerify(int handle, RV16_VerifyEnum mode, uint32_t* ramOnly, uint32_t* otpOnly);

#ifdef __cplusplus
}
#endif

#endif /* RV16_1SL_INTERFACE_H */
