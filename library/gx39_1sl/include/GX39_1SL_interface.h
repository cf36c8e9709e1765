/*
 * GX39_1SL_interface: host interface of the GX39 chip library.
 *
 * A host opens a handle with GX39_Open, selects an interface (the GX HID adapter or a BiSS master
 * adapter) with GX39_SetInterface, chooses the chip revision (GX39_ReadVersion, GX39_UseRevision)
 * and then reads and writes the chip's register words and parameters, reads positions and status,
 * and stores and loads parameter and register files. Every function returns a GX39_ErrorEnum code
 * (0 success); GX39_GetLastError gives the code, type and text of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * The SSI mode of a chip that GX39_WriteParams switches off for its walk goes back on every exit,
 * a write that fails tried once more at once. One that still does not go back is held for the chip
 * it came from, and goes back into that chip alone: before the next call that reaches it (every
 * call that reads or writes a chip; over BiSS the position reads and GX39_CalcPresetValue reach
 * every chip the last count found), before GX39_ReadParams (every chip, before it counts the
 * line), before another GX39_SetInterface and at GX39_Close. A call whose give-back fails gives
 * its code and does nothing else, and the setting stays held, whatever the code (a missing chip, a
 * busy one and a corrupted header or answer give the same); the image, a saved file and
 * GX39_GetParam keep the host's SSI mode throughout. A chip that stays gone never takes the handle:
 * GX39_ReadParams counts the line all the same and gives the chips it finds (a gap where the gone
 * chip was), after giving back what is still held for them; the position reads then leave a chip
 * the count did not find as it is, and what that chip is owed goes back when a count finds it
 * again. A selection of the adapter the handle is on (the one its last selection that went
 * through opened: its interface, and the serial number a BiSS adapter gave) selects it all the
 * same, also after a selection that failed (after a re-plug it is the same line); one of another
 * adapter is refused while something is owed, so that nothing owed reaches another line's chips,
 * and leaves the host a count of its line, or GX39_Close, which always closes and releases
 * the adapter (its code telling what could not go back).
 *
 * All integers are 32 bits wide; every enumeration is passed as a 32-bit value.
 */
#ifndef GX39_1SL_INTERFACE_H
#define GX39_1SL_INTERFACE_H

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define GX39_CALL __cdecl
#else
#define GX39_CALL
#endif

/* GX39_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(GX39_1SL_EXPORTS)
#define GX39_API __declspec(dllexport)
#else
#define GX39_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define GX39_API __attribute__((visibility("default")))
#else
#define GX39_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of GX39_GetLastError: at most 255 characters and the terminating zero. */
#define GX39_ERROR_TEXT_SIZE 256
/** Text buffer of GX39_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define GX39_INTERFACE_INFO_SIZE 100
/** Annotation buffer of GX39_LoadParams: at most 255 characters and the terminating zero. */
#define GX39_ANNOTATION_SIZE 256
/** Corrected-register flags of GX39_GetCorrectedRegisters: one per word 0x0000..0x40FE. */
#define GX39_REGISTER_WORDS 8320
/** Elements of GX39_GetDLLVersion. */
#define GX39_DLL_VERSION_SIZE 2
/** Parameters 0..207 (206: chip identifier word, 207: revision word). */
#define GX39_PARAMETER_COUNT 208

/* ---- Enumerations ---------------------------------------------------------------------------- */

/** Result codes. */
typedef enum GX39_ErrorEnum {
    eGX39_OK = 0,
    eGX39_INVALID_HANDLE = 1,
    eGX39_NO_FTDI_DRIVER = 2,
    eGX39_NO_CONNECTION = 3,
    eGX39_INTERFACE_NOT_SPECIFIED = 4,
    eGX39_PARAMETER_NOT_SPECIFIED = 5,
    eGX39_ADDRESS_OUT_OF_RANGE = 6,
    eGX39_VALUE_OUT_OF_RANGE = 7,
    eGX39_USB_CONNECTION = 8,
    eGX39_FILE_NOT_FOUND = 9,
    eGX39_FILE_FORMAT = 10,
    eGX39_VERIFICATION_FAILED = 11,
    eGX39_BISS_MASTER_COMMUNICATION = 12,
    eGX39_BISS_COMMUNICATION = 13,
    eGX39_ACCESS_DENIED = 14,
    eGX39_SPI_COMMUNICATION = 15,
    eGX39_USB_HUB = 16,
    eGX39_MASTER_NOT_COMPATIBLE = 17,
    eGX39_NO_INTERFACE_SELECTED = 18,
    eGX39_SSI_MODE = 19,
    eGX39_FILE_PERMISSION = 20,
    eGX39_VALUE_CORRECTED = 21,
    eGX39_REVISION_NOT_SUPPORTED = 22,
    eGX39_REVISION_NOT_KNOWN = 23,
    eGX39_REVISION_MISMATCH = 24,
    eGX39_NO_REVISION = 25,
    eGX39_CONFIGURATION_ERROR = 26
} GX39_ErrorEnum;

/** Interfaces of GX39_SetInterface. */
typedef enum GX39_InterfaceEnum {
    eGX39_INTERFACE_NONE = 0,
    eGX39_INTERFACE_HID = 1, /**< the GX HID adapter (mode 2) */
    eGX39_INTERFACE_RU4Z = 2,
    eGX39_INTERFACE_VO5Z = 3
} GX39_InterfaceEnum;

/** Configuration values of GX39_SetConfig and GX39_GetConfig. */
typedef enum GX39_ConfigDataEnum {
    eGX39_CONFIG_HID_VALUE = 0,       /**< value sent with the HID adapter's set-value command */
    eGX39_CONFIG_MASTER_VERSION = 1,  /**< written by the BiSS interface selection */
    eGX39_CONFIG_MASTER_REVISION = 2, /**< written by the BiSS interface selection */
    eGX39_CONFIG_SLAVE_COUNT = 3,     /**< slaves behind the HID adapter or on the BiSS line */
    eGX39_CONFIG_SLAVE_INDEX = 4,     /**< the chip's HID channel and BiSS slave position */
    eGX39_CONFIG_BISS_CLOCK = 5,      /**< BiSS clock setting in BiSS mode */
    eGX39_CONFIG_SSI_CLOCK = 6,       /**< BiSS clock setting in SSI mode */
    eGX39_CONFIG_FRAME_RATE = 7,      /**< frame repetition setting */
    eGX39_CONFIG_CLOCK_ENABLE = 8     /**< clock enable setting */
} GX39_ConfigDataEnum;

/** Write modes of GX39_SetParam and GX39_SetRegister. */
typedef enum GX39_WriteVerifyEnum {
    eGX39_IMAGE_ONLY = 0,
    eGX39_WRITE = 1,
    eGX39_WRITE_VERIFY = 2
} GX39_WriteVerifyEnum;

/* ---- Handles, interfaces, configuration ------------------------------------------------------ */

/** Opens a handle; the result of the BiSS connection, the handle open also when it failed. */
GX39_API int GX39_CALL GX39_Open(int* handle);
/** Gives every chip its held SSI mode back (above), then closes the handle, also when that failed:
 *  the result is then the failure's code. */
GX39_API int GX39_CALL GX39_Close(int handle);
/** A revision other than 0x1031 puts 0x1031 in use (23 for 0x1032..0xFFFF, 22 otherwise). */
GX39_API int GX39_CALL GX39_UseRevision(int handle, unsigned int revision);
GX39_API int GX39_CALL GX39_ValueOfUsedRevision(int handle, unsigned int* revision);
/** interfaceNumber: a GX39_InterfaceEnum value; serial: the BiSS adapter's serial number (may be null).
 *  A BiSS adapter's master register 0xE2 is tested (0x11 written and read back, its value then put
 *  back): when it cannot be read in the first place, the test has failed (12) and nothing is
 *  written; otherwise the read-back decides, whatever the write of 0x11 reported.
 *  A held SSI mode (above) goes back into its chip first. The adapter the handle is on is the one
 *  its last selection of an adapter that went through opened, known by its interface and the serial
 *  number the adapter gave; a selection that failed, or one of none, changes nothing of it. A
 *  selection names that adapter by its interface and, for one that gives a serial number (the RU4Z,
 *  the VO5Z), by any serial text that number ends with, as the adapter's open finds it (the one
 *  whose serial number is that text before any other; null or empty: the first one found); for one
 *  that gives none (the GX HID adapter), by its interface alone, whatever the text. When the
 *  give-back fails, a selection that names that adapter selects it all the same, also after a
 *  selection that failed in between (an adapter unplugged and plugged in again while the host
 *  retried), the mode staying held for the next call that reaches the chip. The RU4Z or VO5Z is
 *  then opened by its whole serial number and no other adapter, neither the first one found nor one
 *  whose serial number ends alike only in the text named. One whose serial number ends with the
 *  whole of the handle's (1QZ4-0042 for QZ4-0042), plugged in while the handle's is away, is
 *  another adapter: the selection sends it nothing (its open reads its descriptors alone, to
 *  compare serial numbers) and gives 3, as when no adapter is found, and the mode stays held for
 *  the handle's line. The GX HID adapter, which gives no serial number, is opened as every
 *  selection opens it, the first one found: another one plugged in while the handle's was away is
 *  taken for the same line and given the held mode. One of another adapter (another interface or
 *  serial number, or none) is refused then with the give-back's code and the handle stays where it
 *  was (GX39_Close still closes it). A selection that opens another adapter than the handle's
 *  leaves the image no chip's settings and forgets the gaps of the last count; one of the same
 *  adapter, also after a selection of none, leaves both as they were. */
GX39_API int GX39_CALL GX39_SetInterface(int handle, unsigned int interfaceNumber, const char* serial);
GX39_API int GX39_CALL GX39_GetInterface(int handle, int* interfaceNumber);
/** index: a GX39_ConfigDataEnum value. Values no adapter's BiSS master takes are refused with 7
 *  and the value before stays: a clock setting (eGX39_CONFIG_BISS_CLOCK, eGX39_CONFIG_SSI_CLOCK)
 *  other than 0..15 and 17..31 (16 selects no clock), a frame repetition setting above 255, a
 *  clock enable other than 0 and 1. */
GX39_API int GX39_CALL GX39_SetConfig(int handle, unsigned int index, unsigned int value);
GX39_API int GX39_CALL GX39_GetConfig(int handle, unsigned int index, unsigned int* value);
/** kind 0, 1: the BiSS adapter's texts; 2: the HID adapter's version. text: GX39_INTERFACE_INFO_SIZE bytes.
 */
GX39_API int GX39_CALL GX39_GetInterfaceInfo(int handle, int kind, char* text);

/** Re-initialises the link; over the HID adapter also reads the slave count and the version. Over
 *  a BiSS adapter a re-initialisation that fails gives 13, whatever made it fail (an unplugged
 *  adapter too). */
GX39_API int GX39_CALL GX39_Initialize(int handle);
/** switched: 1 when the chip answered in SSI only and was switched to BiSS. */
GX39_API int GX39_CALL GX39_SwitchToBiss(int handle, int* switched);

/* ---- Parameters and registers ---------------------------------------------------------------- */

/** mode: a GX39_WriteVerifyEnum value. A failed write or verify restores the parameter's old value
 *  in the image. Into the chip the parameter's bits go beside the chip's own: where the image does
 *  not hold the addressed chip's settings (its parameters last read into it or written from it, and
 *  no word of another chip's settings read into it since; in the status and fault words, which hold
 *  readings, no reading of another chip), the words it shares with others (for parameters 19
 *  and 20 the four preset words, for parameter 0 the words its operating selection adjusts) are
 *  read from the chip first; a read that fails gives its code before anything is written (19 where
 *  the image says the chip sends SSI). */
GX39_API int GX39_CALL GX39_SetParam(int handle, unsigned int parameter, unsigned int high, unsigned int low,
                                     unsigned int mode);
/** Reads one parameter's register words from the addressed chip into the image, whole words: the
 *  other parameters in them take that chip's values too. Every word is tried; each that reads is
 *  stored, and the code is the first failure's. On a line of several chips the image then holds no
 *  chip's settings where it held another chip's (as after every read of words of a chip's settings
 *  into the image, the dynamic words also where a position read takes them), so that a write of one
 *  parameter into that other chip reads its own words first; GX39_ReadParams makes the image the
 *  addressed chip's again. The status and fault words (0x010E..0x0114; also 0x0508..0x050C and
 *  0x4048..0x4068) hold what the chip reads or measures, none of its settings: a read of them, by
 *  GX39_ReadStatusAndFaults or any other, leaves whose settings the image holds as it was. */
GX39_API int GX39_CALL GX39_ReadParam(int handle, unsigned int parameter);
/** Reads all parameter register words from the chip (on BiSS after a scan of the line). The scan
 *  probes indexes 0..7 at register 0x48: an index whose probe gets no good answer is passed (up to
 *  index 2) or ends the line (above), with nothing more sent, as the adapters' own counts do: the
 *  master cannot tell a missing chip from one busy for a moment or one whose header or answer the
 *  line corrupted, so such a probe gives 0 with a shorter line (or a gap), and a host that must be
 *  sure of its line counts again. A probe whose
 *  transfer failed (a USB error, an adapter's or the master's time-out) is made once more after the
 *  control communication is started afresh; where it fails so again, and where a word of a chip
 *  that answered cannot be read, the call gives the code of that transfer; where the control
 *  communication cannot be started (before the first probe or before a probe made once more), it
 *  gives 13, whatever stopped the start (an unplugged adapter too). In each case the slave count
 *  (eGX39_CONFIG_SLAVE_COUNT), the slave index and what the scan keeps of each slave stay as they
 *  were: a lost USB transfer never shortens the line.
 *  The slave index is given back as the host set it on every exit, so the words read next are
 *  those of the host's chip. */
GX39_API int GX39_CALL GX39_ReadParams(int handle);
/** Writes all parameter register words to the chip; verify: nonzero reads them back. The third
 *  argument is not used. A chip in SSI mode (parameter 16) is switched to BiSS for the write, its
 *  mode word written with BiSS mode, and back to SSI also when the write fails; the image keeps SSI
 *  mode all along. The switch back goes out as the SSI write of the mode word, which no chip
 *  acknowledges: it cannot be confirmed, and one the chip missed leaves it in BiSS mode with the
 *  result 0. A switch back whose transfer fails is held (above), and its code is the result when
 *  the write itself went well. */
GX39_API int GX39_CALL GX39_WriteParams(int handle, int verify, int unused);
/** Reads the chip identifier and revision words (parameters 206 and 207). */
GX39_API int GX39_CALL GX39_ReadVersion(int handle);

/** high may be null; it receives the bits above 32 of a wider parameter. */
GX39_API int GX39_CALL GX39_GetParam(int handle, unsigned int parameter, unsigned int* high,
                                     unsigned int* low);
/** flags: GX39_REGISTER_WORDS ints. */
GX39_API int GX39_CALL GX39_GetCorrectedRegisters(int handle, int* flags);
/** Addresses 0xE000 and 0xE002 give the chip identifier and revision words. */
GX39_API int GX39_CALL GX39_GetRegister(int handle, unsigned int address, unsigned int* value);
/** mode: a GX39_WriteVerifyEnum value; addresses 0xE000 and 0xE002 set the identification words only. */
GX39_API int GX39_CALL GX39_SetRegister(int handle, unsigned int address, unsigned int value,
                                        unsigned int mode);
/** *count words from the even address first; values: *count ints (the low 16 bits are written). */
GX39_API int GX39_CALL GX39_WriteRegister(int handle, unsigned int first, const unsigned int* count,
                                          const int* values);
/** *count words from the even address first; values: *count ints. The words read before a failure
 *  stay in values, and the entry of the word that failed and those after it keep what they held
 *  (also over the GX HID adapter). */
GX39_API int GX39_CALL GX39_ReadRegister(int handle, unsigned int first, const unsigned int* count,
                                         int* values);

/* ---- Status, dynamic registers, positions ------------------------------------------------------ */

GX39_API int GX39_CALL GX39_ReadStatusAndFaults(int handle);
/** parameters: count parameter numbers whose words are read by GX39_ReadDynamicRegisters and, one
 *  piece per call, beside GX39_ReadBissPosition. */
GX39_API int GX39_CALL GX39_SelectDynamicRegisters(int handle, const unsigned int* parameters,
                                                   unsigned int count);
GX39_API int GX39_CALL GX39_ReadDynamicRegisters(int handle);
/** BiSS single-cycle data; extra is written only when the chip sends its 6-bit field. Each chip of
 *  the line is read with the frame and resolution that chip holds, whichever chip's settings the
 *  image holds: its data length and CRC (words 0x0028, 0x001A), multiturn width and SSI mode
 *  (0x0018) and steps per revolution (0x001C, 0x001E) as the library last read them from that chip
 *  or wrote them into it (GX39_ReadParams, whose count reads every chip's data length and CRC,
 *  GX39_ReadParam, GX39_ReadRegister, GX39_ReadDynamicRegisters, GX39_SetParam, GX39_SetRegister,
 *  GX39_WriteRegister, GX39_WriteParams); a value set in the image alone or a file loaded changes
 *  how no chip is read, and a frame or resolution written into a chip is read so from the next read
 *  on, every chip's, with no count between. A chip the library knows by the count alone has its
 *  resolution read (words 0x001C and 0x001E, one read of that chip) before its first position read,
 *  its multiturn field filling its data above the fields below it; after a read or write of its
 *  parameters nothing more is read. A word whose write got no good answer is read again the same
 *  way before the next position read (of any chip: the frame words of every chip the count found,
 *  the resolution of the chip addressed). After a selection of another adapter (which forgets them
 *  all) a line that was counted gives 13 with nothing sent until GX39_ReadParams counts the line
 *  there. A read that finds the master not set up for position frames (the first read after a
 *  selection from no interface, after register traffic, or after a change of the link settings such
 *  as configuration values 5 to 7) first makes one position set-up: the frame parameters of every
 *  slave's data channel, the master registers and the write of the master's parameters. A set-up
 *  whose frame parameters or write of the master's parameters failed gives its code and writes no
 *  output; master registers that did not answer do not fail the read, which gives what the frame
 *  gives; either way the next read sets up again. */
GX39_API int GX39_CALL GX39_ReadBissPosition(int handle, int* multiturn, int* singleturn, int* upperFlag,
                                             int* lowerFlag, int* extra);
/** Through the HID adapter. */
GX39_API int GX39_CALL GX39_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6);
GX39_API int GX39_CALL GX39_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6);
/** The 16-bit preset value from the current position of the addressed chip (over BiSS its own
 *  position in the frame, read as GX39_ReadBissPosition reads it, with its set-up; preset is not
 *  written on a failure). The preset is computed from the image: its resolution (parameter 18),
 *  count direction (14) and preset offset (19), with the singleturn position the chip gave. */
GX39_API int GX39_CALL GX39_CalcPresetValue(int handle, unsigned int* preset);
/** Computes word 0x4092 in the image and, with an interface selected, writes it to the chip: the
 *  whole word, computed over the image's words, whichever chip's settings the image holds (not a
 *  write of one parameter beside the chip's own bits). On a line of several chips a host reads the
 *  addressed chip's parameters first, so that it gets its own checksum. */
GX39_API int GX39_CALL GX39_CalculateEdsChecksum(int handle);

/* ---- Files --------------------------------------------------------------------------------------- */

/** text: an optional comment line (null or empty: none). The file can be loaded again only when
 *  the image holds a valid configuration: an all-zero image (a handle that never read the chip)
 *  breaks the fixed pattern of word 0x0000, and such a file is refused with 7. */
GX39_API int GX39_CALL GX39_SaveParams(int handle, const char* file, const char* text);
/** text: GX39_ANNOTATION_SIZE bytes, receives the file's last "#AN" line. A file without a
 *  revision line loads with 24. On any other failure the image is left as it was. */
GX39_API int GX39_CALL GX39_LoadParams(int handle, const char* file, char* text);
/** Byte addresses first .. first + *count - 1 (at most 10000 in all); values: *count ints. */
GX39_API int GX39_CALL GX39_SaveRegister(int handle, const char* file, unsigned int first,
                                         const unsigned int* count, const int* values);
/** values: *count ints; *count is reduced to the bytes present. */
GX39_API int GX39_CALL GX39_LoadRegister(int handle, const char* file, unsigned int first,
                                         unsigned int* count, int* values);
/** Byte addresses first .. first + count - 1 (below 20000); values: count ints. */
GX39_API int GX39_CALL GX39_SaveRegisterEx(int handle, const char* file, unsigned int first,
                                           unsigned int count, const int* values);
/** values and flags: count ints each (bytes 0 .. count - 1); count 0 gives 7 (not logged). */
GX39_API int GX39_CALL GX39_LoadRegisterEx(int handle, const char* file, unsigned int count, int* values,
                                           int* flags);

/* ---- Library ----------------------------------------------------------------------------------- */

/** version: GX39_DLL_VERSION_SIZE values; {0x20000, 1} for version 1.0.0.2. */
GX39_API int GX39_CALL GX39_GetDLLVersion(unsigned int* version);
/** text: GX39_ERROR_TEXT_SIZE bytes. */
GX39_API int GX39_CALL GX39_GetLastError(int handle, int* code, int* type, char* text);

#ifdef __cplusplus
}
#endif

#endif /* GX39_1SL_INTERFACE_H */
