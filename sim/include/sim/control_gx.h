/* Control of simulated GX chips (GX29: sim/control_gx29.h, GX39: sim/control_gx39.h), which sit on
 * the simulated BiSS bus (sim/biss) at a slave id or behind a channel of a simulated GX HID adapter
 * (sim/hid, Linux only). Attaching returns a chip number (from 0, in attach order) that these
 * functions take. Every function returns 0 on success and -1 for a bad argument (unknown chip, a
 * chip no longer on the bus, a feature of the BiSS front asked of a chip behind an HID adapter or
 * of a chip without it, a null output). */
#ifndef SIM_CONTROL_GX_H
#define SIM_CONTROL_GX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The access code the chips expect in word 0x42 (the simulated chips store it without effect). */
#define SIM_GX_ACCESS_CODE 0x5A

/* Forgets every chip number (chips stay where they were attached). */
void sim_gx_reset(void);

/* Register words 0x0000..0x40FE and the identification words 0xE000 (id) and 0xE002 (revision). */
int sim_gx_set_word(int chip, uint16_t address, uint16_t value);
int sim_gx_get_word(int chip, uint16_t address, uint16_t* value);
/* A word that keeps its value whatever the link writes to it (either front): the write itself
 * completes, as on a chip whose word is write-protected. `keep` 0 takes writes again. */
int sim_gx_keep_word(int chip, uint16_t address, int keep);
/* SSI mode (word 0x0018 bit 8). */
int sim_gx_set_ssi(int chip, int ssi);
/* Configuration-error bits 2 and 3 of word 0x0112 (bits: 0..3, placed at bits 2 and 3). */
int sim_gx_set_configuration_error(int chip, unsigned bits);

/* The position: singleturn step, multiturn count, and steps added at every BiSS frame. */
int sim_gx_set_position(int chip, uint32_t singleturn, uint32_t multiturn);
int sim_gx_get_position(int chip, uint32_t* singleturn, uint32_t* multiturn);
int sim_gx_set_speed(int chip, int64_t steps_per_frame);
/* Error and warning flags, the 6-bit field of frames with the 16-bit CRC, and the frame-variant
 * bits (1 bit for variant 1, 6 bits for variant 2). */
int sim_gx_set_flags(int chip, int error, int warning, uint8_t field6, uint8_t variant_bits);
/* The values of the HID adapter's signed-values command. */
int sim_gx_set_signed_values(int chip, int32_t value1, int32_t value2, int32_t value3, uint32_t value4);

/* BiSS front only. GX29: bank register 0x40 and register 0x77 present (default) or a window-only
 * chip. */
int sim_gx_set_bank_capable(int chip, int capable);
/* The value bank register 0x40 holds. */
int sim_gx_get_bank(int chip, uint8_t* bank);
/* GX29 (command registers and I2C bridge). The I2C device behind the bridge: its 7-bit address (default 0x50) and its 256 bytes. */
int sim_gx_set_i2c_address(int chip, uint8_t address);
int sim_gx_set_i2c_byte(int chip, uint8_t offset, uint8_t value);
int sim_gx_get_i2c_byte(int chip, uint8_t offset, uint8_t* value);
/* The three ADC values (register 0x75 command 0x14) and the firmware revision (0x77 command 0xE1). */
int sim_gx_set_adc(int chip, uint16_t value1, uint16_t value2, uint16_t value3);
int sim_gx_set_firmware_revision(int chip, uint8_t revision);
/* The boot loader: running or not, and the firmware text it received since it started (copies at
 * most `capacity` bytes, no terminator; *length gets the full length). */
int sim_gx_boot_loader_active(int chip, int* active);
int sim_gx_firmware_text(int chip, char* buffer, size_t capacity, size_t* length);
/* Values written to register 0x75 or 0x77 (register 0x75 or 0x77), oldest first: copies at most
 * `capacity`, *count gets the number written. */
int sim_gx_commands(int chip, uint8_t register_address, uint8_t* buffer, size_t capacity, size_t* count);

/* Faults (BiSS front). A refused register never starts its byte (the master sees no start bit). */
int sim_gx_refuse_register(int chip, uint8_t address, int refuse_read, int refuse_write);
/* Selecting window bank `bank` (0x40..0x43) reads back the bank selected before; -1: none. */
int sim_gx_window_mismatch(int chip, int bank);
/* The boot loader refuses further chunks after `chunks` of them; -1: never. */
int sim_gx_stop_boot_loader_after(int chip, int chunks);
/* Position frames carry a wrong CRC (sent without its inversion) while `on`. */
int sim_gx_frame_crc_fault(int chip, int on);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_GX_H */
