/*
 * GX29_1SL_interface: host interface of the GX29 chip library.
 *
 * A host opens a handle with GX29_Open, selects an interface (the GX HID adapter or a BiSS master
 * adapter) with GX29_SetInterface, chooses the chip revision (GX29_ReadVersion, GX29_UseRevision)
 * and then reads and writes the chip's register words and parameters, reads positions and
 * monitoring values, stores and loads parameter and register files, reaches the chip's I2C bridge
 * and flashes its firmware. Every function returns a GX29_ErrorEnum code (0 success);
 * GX29_GetLastError gives the code, type and text of the newest failure of a handle.
 *
 * Handles run from 1 to 256. Every buffer belongs to the caller; the sizes each function needs
 * are given beside it. The library is not locked: call it from one thread at a time.
 *
 * Host settings that a procedure changes for its own work (the SSI mode of a chip that
 * GX29_WriteParams writes, the bank register the I2C transfers move) go back on every exit, a
 * write that fails tried once more at once. One that still does not go back is held for the chip
 * it came from, and goes back into that chip alone: before the next call that reaches it (every
 * call that reads or writes a chip; over BiSS the position reads and GX29_CalcPresetValue reach
 * every chip the last count found), before GX29_ReadParams (every chip, before it counts the
 * line), before another GX29_SetInterface and at GX29_Close. A call whose give-back fails gives
 * its code and does nothing else, and the setting stays held, whatever the code (a missing chip, a
 * busy one and a corrupted header or answer give the same); the image, a saved file and
 * GX29_GetParam keep the host's values throughout. A chip that stays gone never takes the handle:
 * GX29_ReadParams counts the line all the same and gives the chips it finds (a gap where the gone
 * chip was), after giving back what is still held for them; the position reads then leave a chip
 * the count did not find as it is, and what that chip is owed goes back when a count finds it
 * again. A selection of the adapter the handle is on (the one its last selection that went
 * through opened: its interface, and the serial number a BiSS adapter gave) selects it all the
 * same, also after a selection that failed (after a re-plug it is the same line); one of another
 * adapter is refused while something is owed, so that nothing owed reaches another line's chips,
 * and leaves the host a count of its line, or GX29_Close, which always closes and releases
 * the adapter (its code telling what could not go back).
 *
 * All integers are 32 bits wide; every enumeration is passed as a 32-bit value.
 */
#ifndef GX29_1SL_INTERFACE_H
#define GX29_1SL_INTERFACE_H

/* Calling convention of the exports: the C convention (caller cleans the stack). */
#if defined(_WIN32)
#define GX29_CALL __cdecl
#else
#define GX29_CALL
#endif

/* GX29_1SL_EXPORTS is defined while the library itself is built. */
#if defined(_WIN32)
#if defined(GX29_1SL_EXPORTS)
#define GX29_API __declspec(dllexport)
#else
#define GX29_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define GX29_API __attribute__((visibility("default")))
#else
#define GX29_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Buffer sizes -------------------------------------------------------------------------- */

/** Text buffer of GX29_GetLastError: at most 255 characters and the terminating zero. */
#define GX29_ERROR_TEXT_SIZE 256
/** Text buffer of GX29_GetInterfaceInfo: at most 99 characters and the terminating zero. */
#define GX29_INTERFACE_INFO_SIZE 100
/** Annotation buffer of GX29_LoadParams: at most 255 characters and the terminating zero. */
#define GX29_ANNOTATION_SIZE 256
/** Corrected-register flags of GX29_GetCorrectedRegisters: one per word 0x0000..0x40FE. */
#define GX29_REGISTER_WORDS 8320
/** Values of one I2C transfer at most. */
#define GX29_I2C_MAX_VALUES 255
/** Elements of GX29_GetDLLVersion. */
#define GX29_DLL_VERSION_SIZE 2
/** Parameters 0..325. */
#define GX29_PARAMETER_COUNT 326

/* ---- Enumerations ---------------------------------------------------------------------------- */

/** Result codes. */
typedef enum GX29_ErrorEnum {
    eGX29_OK = 0,
    eGX29_INVALID_HANDLE = 1,
    eGX29_NO_FTDI_DRIVER = 2,
    eGX29_NO_CONNECTION = 3,
    eGX29_INTERFACE_NOT_SPECIFIED = 4,
    eGX29_PARAMETER_NOT_SPECIFIED = 5,
    eGX29_ADDRESS_OUT_OF_RANGE = 6,
    eGX29_VALUE_OUT_OF_RANGE = 7,
    eGX29_USB_CONNECTION = 8,
    eGX29_FILE_NOT_FOUND = 9,
    eGX29_FILE_FORMAT = 10,
    eGX29_VERIFICATION_FAILED = 11,
    eGX29_BISS_MASTER_COMMUNICATION = 12,
    eGX29_BISS_COMMUNICATION = 13,
    eGX29_ACCESS_DENIED = 14,
    eGX29_SPI_COMMUNICATION = 15,
    eGX29_USB_HUB = 16,
    eGX29_MASTER_NOT_COMPATIBLE = 17,
    eGX29_NO_INTERFACE_SELECTED = 18,
    eGX29_SSI_MODE = 19,
    eGX29_FILE_PERMISSION = 20,
    eGX29_VALUE_CORRECTED = 21,
    eGX29_REVISION_NOT_SUPPORTED = 22,
    eGX29_REVISION_NOT_KNOWN = 23,
    eGX29_REVISION_MISMATCH = 24,
    eGX29_NO_REVISION = 25,
    eGX29_I2C_READBACK = 26,
    eGX29_CONFIGURATION_ERROR = 27
} GX29_ErrorEnum;

/** Interfaces of GX29_SetInterface. */
typedef enum GX29_InterfaceEnum {
    eGX29_INTERFACE_NONE = 0,
    eGX29_INTERFACE_HID_MODE1 = 1,
    eGX29_INTERFACE_HID_MODE2 = 2,
    eGX29_INTERFACE_ZI3V = 3,
    eGX29_INTERFACE_RU4Z = 4,
    eGX29_INTERFACE_VO5Z = 5,
    eGX29_INTERFACE_HID_MODE3 = 6
} GX29_InterfaceEnum;

/** Configuration values of GX29_SetConfig and GX29_GetConfig. */
typedef enum GX29_ConfigDataEnum {
    eGX29_CONFIG_HID_VALUE = 0,       /**< value sent with the HID adapter's set-value command */
    eGX29_CONFIG_MASTER_VERSION = 1,  /**< written by the BiSS interface selection */
    eGX29_CONFIG_MASTER_REVISION = 2, /**< written by the BiSS interface selection */
    eGX29_CONFIG_SLAVE_COUNT = 3,     /**< slaves behind the HID adapter or on the BiSS line */
    eGX29_CONFIG_SLAVE_INDEX = 4,     /**< the chip's HID channel and BiSS slave id */
    eGX29_CONFIG_BISS_CLOCK = 5,      /**< BiSS clock setting in BiSS mode */
    eGX29_CONFIG_SSI_CLOCK = 6,       /**< BiSS clock setting in SSI mode */
    eGX29_CONFIG_FRAME_RATE = 7,      /**< frame repetition setting */
    eGX29_CONFIG_CLOCK_ENABLE = 8,    /**< communication parameter 3 */
    eGX29_CONFIG_BANK_ACCESS = 9      /**< 0 window registers, nonzero bank register */
} GX29_ConfigDataEnum;

/** Write modes of GX29_SetParam and GX29_SetRegister. */
typedef enum GX29_WriteVerifyEnum {
    eGX29_IMAGE_ONLY = 0,
    eGX29_WRITE = 1,
    eGX29_WRITE_VERIFY = 2
} GX29_WriteVerifyEnum;

/* ---- Handles, interfaces, configuration ------------------------------------------------------ */

/** Opens a handle; the result of the BiSS connection, the handle open also when it failed. */
GX29_API int GX29_CALL GX29_Open(int* handle);
/** Gives every chip its held settings back (above), then closes the handle, also when that failed:
 *  the result is then the failure's code. */
GX29_API int GX29_CALL GX29_Close(int handle);
GX29_API int GX29_CALL GX29_UseRevision(int handle, unsigned int revision);
GX29_API int GX29_CALL GX29_ValueOfUsedRevision(int handle, unsigned int* revision);
/** interface: a GX29_InterfaceEnum value; serial: the BiSS adapter's serial number (may be null).
 *  A BiSS adapter's master is checked, then the link is set up for position frames; on a line of
 *  more chips (as GX29_ReadParams counted them) than the master decodes data channels (three on
 *  the ZI3V, eight on the RU4Z and VO5Z) for the register-access frame instead: the selection
 *  succeeds, every chip's registers stay within reach, and the BiSS position reads give 4.
 *  The master's register 0xE2 is tested (0x11 written and read back, its value then put back):
 *  when it cannot be read in the first place, the test has failed (12) and nothing is written;
 *  otherwise the read-back decides, whatever the write of 0x11 reported.
 *  Held settings (above) go back into their chips first. The adapter the handle is on is the one
 *  its last selection of an adapter that went through opened, known by its interface and the serial
 *  number the adapter gave; a selection that failed, or one of none, changes nothing of it. A
 *  selection names that adapter by its interface and, for one that gives a serial number (the RU4Z,
 *  the VO5Z), by any serial text that number ends with, as the adapter's open finds it (the one
 *  whose serial number is that text before any other; null or empty: the first one found); for one
 *  that gives none (the ZI3V, the GX HID adapter), by its interface alone, whatever the text. When
 *  the give-back fails, a selection that names that adapter selects it all the same, also after a
 *  selection that failed in between (an adapter unplugged and plugged in again while the host
 *  retried), what could not go back staying held for the next call that reaches the chip. The RU4Z
 *  or VO5Z is then opened by its whole serial number and no other adapter, neither the first one
 *  found nor one whose serial number ends alike only in the text named. One whose serial number
 *  ends with the whole of the handle's (1QZ4-0042 for QZ4-0042), plugged in while the handle's is
 *  away, is another adapter: the selection sends it nothing (its open reads its descriptors alone,
 *  to compare serial numbers) and gives 3, as when no adapter is found, and what is
 *  held stays held for the handle's line. The ZI3V and the GX HID adapter, which give no serial
 *  number, are opened as every selection opens them, the first one of the interface found: another
 *  one plugged in while the handle's was away is taken for the same line and given what is held.
 *  One of another adapter (another interface or serial number, or none) is refused then with the
 *  give-back's code and the handle stays where it was (GX29_Close still closes it). A selection
 *  that opens another adapter than the handle's leaves the image no chip's settings and forgets the
 *  gaps of the last count; one of the same adapter, also after a selection of none, leaves both as
 *  they were. */
GX29_API int GX29_CALL GX29_SetInterface(int handle, int interfaceNumber, const char* serial);
GX29_API int GX29_CALL GX29_GetInterface(int handle, int* interfaceNumber);
/** index: a GX29_ConfigDataEnum value. Values no adapter's BiSS master takes are refused with 7
 *  and the value before stays: a clock setting (eGX29_CONFIG_BISS_CLOCK, eGX29_CONFIG_SSI_CLOCK)
 *  other than 0..15 and 17..31 (16 selects no clock), a frame repetition setting above 255, a
 *  clock enable other than 0 and 1. */
GX29_API int GX29_CALL GX29_SetConfig(int handle, int index, int value);
GX29_API int GX29_CALL GX29_GetConfig(int handle, int index, unsigned int* value);
/** text: GX29_INTERFACE_INFO_SIZE bytes. */
GX29_API int GX29_CALL GX29_GetInterfaceInfo(int handle, int kind, char* text);

/* ---- Parameters and registers ---------------------------------------------------------------- */

GX29_API int GX29_CALL GX29_GetParam(int handle, unsigned int parameter, unsigned int* high,
                                     unsigned int* low);
/** flags: GX29_REGISTER_WORDS ints. */
GX29_API int GX29_CALL GX29_GetCorrectedRegisters(int handle, int* flags);
GX29_API int GX29_CALL GX29_GetRegister(int handle, unsigned int address, int* value);

/* ---- Register words on the chip ---------------------------------------------------------------- */

/* With bank access (eGX29_CONFIG_BANK_ACCESS) a word that lies in none of the chip's banks, and a
   write of 0xE000 or 0xE002, is refused with 6 and nothing is sent, the link's set-up neither; a
   GX29_WriteRegister or GX29_ReadRegister run with such a word anywhere in it is refused whole
   before its first word, the chip's words and values as they were. GX29_SetRegister of such a word
   in mode 1 or 2 keeps the value in the image, as mode 0 does. */

/** Writes the image word (the value corrections apply: 21 sends nothing), then by write mode:
 *  0 image only, 1 also to the chip, 2 to the chip and read back (11 on a mismatch).
 *  0xE000 and 0xE002 set the chip id and revision words held by the handle; nothing is sent. */
GX29_API int GX29_CALL GX29_SetRegister(int handle, unsigned int address, int value, unsigned int mode);
/** Words first, first + 2, ... (first even; the run ends at 0xFFFE at most); values: *count ints.
 *  The register image is not changed. */
GX29_API int GX29_CALL GX29_WriteRegister(int handle, unsigned int first, const int* count,
                                          const int* values);
/** values: *count ints; the words read before a failure stay in values, and the entry of the word
 *  that failed and those after it keep what they held (also over the GX HID adapter). */
GX29_API int GX29_CALL GX29_ReadRegister(int handle, unsigned int first, const int* count, int* values);

/* ---- Chip state, version and monitoring ------------------------------------------------------- */

/** HID: the slave count and the version read; BiSS: the master's communication re-initialised,
 *  13 where that fails, whatever made it fail (an unplugged adapter too). */
GX29_API int GX29_CALL GX29_Initialize(int handle);
/** Brings a chip in SSI mode back to BiSS; switched (may be null): 1 when it had to be switched. */
GX29_API int GX29_CALL GX29_SwitchToBiss(int handle, int* switched);
/** Reads the chip id and revision words (GX29_GetRegister 0xE000, 0xE002); over BiSS it also
 *  chooses the register access (configuration value 9). 24: the chip's revision differs from the
 *  one in use. */
GX29_API int GX29_CALL GX29_ReadVersion(int handle);
/* Monitoring words into the register image (GX29_GetRegister): nothing is stored when a word fails. */
GX29_API int GX29_CALL GX29_ReadSignalQuality(int handle);
GX29_API int GX29_CALL GX29_ReadStatusAndFaults(int handle);
GX29_API int GX29_CALL GX29_ReadTemperature(int handle);
GX29_API int GX29_CALL GX29_ReadResidueAndMaximumValues(int handle);
/** Reads every word of the selected parameters once into the register image. */
GX29_API int GX29_CALL GX29_ReadDynamicRegisters(int handle);
/** parameters: count parameter numbers; 5 for a number above 325 (the ones before it stay selected). */
GX29_API int GX29_CALL GX29_SelectDynamicRegisters(int handle, const int* parameters, unsigned int count);
/** Computes the EDS checksum word 0x4092 in the image and writes it to the chip when an interface
 *  is selected: the whole word, computed over the image's words, whichever chip's settings the
 *  image holds (not a write of one parameter beside the chip's own bits). On a line of several
 *  chips a host reads the addressed chip's parameters first, so that it gets its own checksum. */
GX29_API int GX29_CALL GX29_CalculateEdsChecksum(int handle);

/* ---- Positions ------------------------------------------------------------------------------- */

/** HID modes 1 and 2: the position and three status fields (12, 14 and 6 bits); all 0 on a
 * failure. Null outputs are skipped. */
GX29_API int GX29_CALL GX29_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6);
GX29_API int GX29_CALL GX29_ReadCapturedPosition(int handle, int* position, int* field12, int* field14,
                                                 int* field6);
/** HID modes 1 and 2: the normalised angle, its 26-bit and 6-bit fields. */
GX29_API int GX29_CALL GX29_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6);
/** BiSS interfaces: the multiturn and singleturn fields, the upper and lower single bits and the
 * 6-bit field of frames with the 16-bit CRC. Fields the frame does not carry are not written. Each
 * chip of the line is read with the frame and resolution that chip holds, whichever chip's settings
 * the image holds: its data length, CRC and frame variant (words 0x0028, 0x001A), multiturn width
 * and SSI mode (0x0018) and steps per revolution (0x001C, 0x001E) as the library last read them
 * from that chip or wrote them into it (GX29_ReadParams, whose count reads every chip's data length
 * and CRC, GX29_ReadParam, GX29_ReadRegister, GX29_ReadDynamicRegisters, GX29_SetParam,
 * GX29_SetRegister, GX29_WriteRegister, GX29_WriteParams); a value set in the image alone or a file
 * loaded changes how no chip is read, and a frame or resolution written into a chip is read so from
 * the next read on, every chip's, with no count between. A chip the library knows by the count
 * alone has its resolution read (words 0x001C and 0x001E, one read of that chip) before its first
 * position read, its multiturn field filling its data above the fields below it; after a read or
 * write of its parameters nothing more is read. A word whose write got no good answer is read again
 * the same way before the next position read (of any chip: the frame words of every chip the count
 * found, the resolution of the chip addressed). After a selection of another adapter (which forgets
 * them all) a line that was counted gives 13 with nothing sent until GX29_ReadParams counts the
 * line there. A read that finds the master not set up for position frames (the first read after a
 * selection from no interface, after register traffic, or after a change of the link settings such
 * as configuration values 5 to 7) first makes one position set-up: the frame parameters of every
 * slave's data channel, the master registers and the write of the master's parameters. A set-up
 * whose frame parameters or write of the master's parameters failed gives its code and writes no
 * output; master registers that did not answer do not fail the read, which gives what the frame
 * gives; either way the next read sets up again. On a line of more chips than the master decodes
 * data channels (more than three on the ZI3V): 4 "Interface not specified.", nothing sent and no
 * output written. The ZI3V's master receives a frame in three data channels of at most 64 bits and
 * does not check the 16-bit CRC itself, which comes in as data: a chip whose data and 16-bit CRC
 * pass 64 bits takes two of them. Over the ZI3V a line whose chips so need more than three (three
 * chips with one such among them, or two such chips) cannot be set up for position frames: every
 * position read gives 13. */
GX29_API int GX29_CALL GX29_ReadBissPosition(int handle, int* multiturn, int* singleturn, int* upperBit,
                                             int* lowerBit, int* field6);
/** As GX29_ReadBissPosition (the same set-up and refusals), with the frame-variant bit and byte;
 * the 6-bit field last. */
GX29_API int GX29_CALL GX29_ReadBissPositionEx(int handle, int* multiturn, int* singleturn, int* upperBit,
                                               int* lowerBit, int* variantBit, int* variantByte, int* field6);
/** The 16-bit preset value from the current position of the addressed chip (over BiSS its own
 * position in the frame, read as GX29_ReadBissPosition reads it, with its set-up and refusals;
 * preset is not written on a failure). The preset is computed from the image: its steps per
 * revolution (parameter 43), direction (36) and preset offset (44), with the singleturn position
 * the chip gave. */
GX29_API int GX29_CALL GX29_CalcPresetValue(int handle, int* preset);

/* ---- Parameters between the register image and the chip --------------------------------------- */

/** parameter: 0..GX29_PARAMETER_COUNT - 1; mode: a GX29_WriteVerifyEnum value. Into the chip the
 *  parameter's bits go beside the chip's own: where the image does not hold the addressed chip's
 *  settings (its parameters last read into it or written from it, and no word of another chip's
 *  settings read into it since; in the status, fault, ADC, signal-quality, residue, maximum and
 *  temperature words, which hold readings, no reading of another chip), the words it shares with
 *  others (for parameters 44 and 45 the four preset words) are read from the chip first; a read
 *  that fails gives its code before anything is written (19 where the image says the chip sends
 *  SSI). */
GX29_API int GX29_CALL GX29_SetParam(int handle, unsigned int parameter, unsigned int high, unsigned int low,
                                     unsigned int mode);
/** Reads the words one parameter lies in from the addressed chip into the image, whole words: the
 *  other parameters in them take that chip's values too. Each word that reads is stored; the code
 *  is the first failure's. On a line of several chips the image then holds no chip's settings where
 *  it held another chip's (as after every read of words of a chip's settings into the image,
 *  dynamic words too), so that a write of one parameter into that other chip reads its own words
 *  first; GX29_ReadParams makes the image the addressed chip's again. The status, fault, ADC,
 *  signal-quality, residue, maximum and temperature words (0x010E..0x0114, 0x0508..0x050C,
 *  0x4048..0x4068) hold what the chip reads or measures, none of its settings: a read of them, by
 *  the monitoring calls or any other, leaves whose settings the image holds as it was. */
GX29_API int GX29_CALL GX29_ReadParam(int handle, unsigned int parameter);
/** Over a BiSS adapter the slaves on the line are counted first (indexes 0..7, register 0x48 of
 *  each): an index whose probe gets no good answer is passed (up to index 2) or ends the line
 *  (above), with nothing more sent, as the adapters' own counts do: the master cannot tell a
 *  missing chip from one busy for a moment or one whose header or answer the line corrupted, so
 *  such a probe gives 0 with a shorter line (or a gap), and a host that must be sure of its line
 *  counts again. A probe whose transfer failed (a USB error, an
 *  adapter's or the master's time-out) is made once more after the control communication is
 *  started afresh; where it fails so again, and where a word of a chip that answered cannot be
 *  read, the call gives the code of that transfer; where the control communication cannot be
 *  started (before the first probe or before a probe made once more), it gives 13, whatever stopped
 *  the start (an unplugged adapter too). In each case the slave count (eGX29_CONFIG_SLAVE_COUNT),
 *  the slave index and what the count keeps of each slave stay as they were: a lost USB transfer
 *  never shortens the line.
 *  The slave index is given back as the host set it on every exit, so the words read next are
 *  those of the host's chip. */
GX29_API int GX29_CALL GX29_ReadParams(int handle);
/** verify: nonzero reads every verified word back; the third argument is not used. A chip in SSI
 * mode (parameter 38) is switched to BiSS for the write, its mode word written with BiSS mode, and
 * back to SSI also when the write fails; the image keeps SSI mode all along. The switch back goes
 * out as the SSI write of the mode word, which no chip acknowledges: it cannot be confirmed, and
 * one the chip missed leaves it in BiSS mode with the result 0. A switch back whose transfer fails
 * is held (above), and its code is the result when the write itself went well. */
GX29_API int GX29_CALL GX29_WriteParams(int handle, int verify, int unused);

/* ---- Chip procedures (BiSS interfaces) -------------------------------------------------------- */

/** I2C device behind the chip: device address 0..0x7F, offsets first .. first + count - 1 below 255
 * (count at most GX29_I2C_MAX_VALUES); values: count ints, one byte each. Every I2C transfer gives
 * the chip's bank register (0x40) back the value it read there, also after a failure; a value
 * that cannot be written back is held (above). */
GX29_API int GX29_CALL GX29_WriteRegister_I2C(int handle, int first, unsigned int count, int device,
                                              const int* values);
/** values and mask: count ints; every run of nonzero mask elements that starts at a 1 is written
 * at the offsets of its elements. A count above 256, arrays that reach beyond the device's offsets
 * 0..255, is refused with 6 before any element is read. */
GX29_API int GX29_CALL GX29_WriteRegister_I2C_Ex(int handle, unsigned int count, int device,
                                                 const int* values, const int* mask);
/** values: *count ints; *count becomes the number of bytes read, also when the read fails (0 when
 * it read none, or refused its arguments), and the entries beyond them keep what they held. */
GX29_API int GX29_CALL GX29_ReadRegister_I2C(int handle, int first, unsigned int* count, int device,
                                             int* values);
/** The three ADC values into register image words 0x0508, 0x050A and 0x050C. */
GX29_API int GX29_CALL GX29_ReadAdcValues(int handle);
GX29_API int GX29_CALL GX29_ReadFirmwareRevision(int handle, int* revision);
/** Streams an Intel HEX firmware file to the chip's boot loader; the file is checked whole
 * first (well-formed records of types 00 to 05 with correct checksums up to the end record
 * ":00000001FF"; hex digits may be upper or lower case, the end record's too), else 10 and
 * nothing is sent. The file is read as text (a carriage return before a line feed is dropped)
 * and goes to the boot loader as read, up to and including its first end record. */
GX29_API int GX29_CALL GX29_FlashFirmware(int handle, const char* file);

/* ---- Files --------------------------------------------------------------------------------------- */

/** text: an optional comment line (null or empty: none). */
GX29_API int GX29_CALL GX29_SaveParams(int handle, const char* file, const char* text);
/** text: GX29_ANNOTATION_SIZE bytes, receives the file's last "#AN" line. A file of another
 *  revision than the one in use loads with 24. On any other failure the image is left as it was. */
GX29_API int GX29_CALL GX29_LoadParams(int handle, const char* file, char* text);
/** Byte addresses first .. first + *count - 1 (at most 10000 in all); values: *count ints. */
GX29_API int GX29_CALL GX29_SaveRegister(int handle, const char* file, unsigned int first,
                                         const unsigned int* count, const int* values);
/** values: *count ints; *count is reduced to the bytes present. */
GX29_API int GX29_CALL GX29_LoadRegister(int handle, const char* file, unsigned int first,
                                         unsigned int* count, int* values);
/** values and flags: count ints each (bytes 0 .. count - 1). */
GX29_API int GX29_CALL GX29_LoadRegisterEx(int handle, const char* file, unsigned int count, int* values,
                                           int* flags);
/** Byte addresses first .. first + count - 1 (below 20000); values: count ints. */
GX29_API int GX29_CALL GX29_SaveRegisterEx(int handle, const char* file, unsigned int first,
                                           unsigned int count, const int* values);

/* ---- Library ----------------------------------------------------------------------------------- */

/** version: GX29_DLL_VERSION_SIZE ints; {0x307, 1} for version 1.7.3.0. */
GX29_API int GX29_CALL GX29_GetDLLVersion(int* version);
/** text: GX29_ERROR_TEXT_SIZE bytes. */
GX29_API int GX29_CALL GX29_GetLastError(int handle, int* code, int* type, char* text);

#ifdef __cplusplus
}
#endif

#endif /* GX29_1SL_INTERFACE_H */
