/* Control of simulated NL chips. One chip model has two fronts: a slave on the simulated BiSS bus
 * (sim/control_biss.h) at a slave id 0 to 7, and a device on the simulated FTDI bridge's SPI bus
 * (sim/control_ftdi.h), selected by pin 3, active low, where the ZI3V's QZ3 master sits: attaching
 * the SPI chip takes the QZ3 off the bridge (a direct SPI cable instead of the BiSS master), and
 * sim_zi3v_reset (sim/control_qz3.h) puts the QZ3 back.
 *
 * A chip is named by its number: the slave id 0 to 7 for a chip on the BiSS bus, SIM_NL_SPI for the
 * chip on the SPI bus. Every function returns 0 on success and -1 for a bad argument (no NL chip
 * with that number, a bank, address, index or value out of range, a null output).
 *
 * The register space as the chip shows it on both fronts:
 *   0..63     the bank selected by register 64: banks 0..15 and 32 (the multiturn configuration)
 *             hold the chip's settings and are mirrored by the EEPROM; banks up to 79 (and beyond)
 *             are plain storage
 *   64        bank register
 *   65..127   unbanked: profile information 65..71, revision 72..76, GPIO 77, temperature 78..79,
 *             sync bits 94, command unlock 103, status 104..115, CRC status 116..117, command
 *             status 118, command register 119, identifier 120..127; all plain storage apart
 *             from 118 and 119 (below)
 * Over SPI an address above 127 reaches the register at address - 128.
 *
 * Command register 119: a written code reads back unchanged for the configured number of reads,
 * then 0 (done) or 0xFF (failed). Codes 0x10, 0xB0..0xB3, 0xC1 and 0xC2 finish at once. 0x40 copies
 * the EEPROM into banks 0..15 and 32, 0x41 those banks into the EEPROM; 0xA3 fails unless register
 * 103 holds SIM_NL_UNLOCK_VALUE; 0xC1 switches the chip to BiSS, 0xC2 to SSI (parameter 82, bank 6
 * register 10 bit 6); 0xE0 sets register 118 to the configured detection answer (1). Other codes
 * only finish. A failed command changes nothing but register 119.
 *
 * In SSI mode the chip answers no register read on the BiSS front (the master sees no start bit)
 * but takes register writes, so that a command written with the SSI link set-up reaches it.
 */
#ifndef SIM_CONTROL_NL_H
#define SIM_CONTROL_NL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Chip number of the chip on the bridge's SPI bus. */
#define SIM_NL_SPI 8u
/* The value register 103 must hold for command 0xA3 to run. */
#define SIM_NL_UNLOCK_VALUE 0xA5u
/* The banks the EEPROM mirrors: 0..15 and this one. */
#define SIM_NL_MULTITURN_BANK 32u

/* ---- attaching ---- */

/* A freshly powered NL chip at slave id 0..7 of the process's bus, replacing what was there. */
int sim_nl_attach(unsigned id);
/* A freshly powered NL chip on the bridge's SPI bus (select pin 3, active low), replacing every
 * device there (the ZI3V's QZ3 among them) and an earlier SPI chip. Its number is SIM_NL_SPI. */
int sim_nl_attach_spi(void);
/* The chip back to its power-on state: registers and EEPROM as after attaching, knobs off, sensor
 * values 0, logs and counters empty. It stays where it is attached. */
int sim_nl_reset_chip(unsigned chip);

/* Power-on contents (the same in the registers and the EEPROM; everything else 0):
 *   bank 6 registers 8..11 (parameters 75..83): single-turn 19 bits, multiturn 12 bits, no
 *   additional field, 6-bit CRC, BiSS, CRC start value 0;
 *   bank 7 registers 8..11 (parameters 87..90): single-turn 19 bits, multiturn 12 bits, 6-bit CRC,
 *   start value 0. */

/* ---- registers, EEPROM and parameters (no log entry, no command run) ---- */

/* Address 0..63 of bank 0..255, or an unbanked address 64..127 (the bank is then ignored). */
int sim_nl_set_register(unsigned chip, unsigned bank, unsigned address, uint8_t value);
int sim_nl_get_register(unsigned chip, unsigned bank, unsigned address, uint8_t* value);
/* The EEPROM: address 0..63 of bank 0..15 or 32. */
int sim_nl_set_eeprom(unsigned chip, unsigned bank, unsigned address, uint8_t value);
int sim_nl_get_eeprom(unsigned chip, unsigned bank, unsigned address, uint8_t* value);
/* The chip parameters the simulated chip itself acts on, by their number, written into and read
 * from its registers: 18..23 and 25..32 (multiturn interface), 75..83 (BiSS frame), 87..90 (SPI
 * frame) and 117 (single-turn offset, 32 bits). Other numbers and values too wide give -1. */
int sim_nl_set_param(unsigned chip, unsigned number, uint64_t value);
int sim_nl_get_param(unsigned chip, unsigned number, uint64_t* value);
/* The BiSS frame parameters 75..83 at once (79 is left as it is). */
int sim_nl_set_biss_frame(unsigned chip, unsigned singleturn_bits /* P75 */,
                          unsigned multiturn_bits /* P76 */, int additional /* P77 */, int crc16 /* P78 */,
                          int ssi_option /* P80 */, int ssi_extras /* P81 */, int ssi /* P82 */,
                          unsigned crc_start /* P83 */);
/* The SPI frame parameters 87..90 at once. */
int sim_nl_set_spi_frame(unsigned chip, unsigned singleturn_bits /* P87 */, unsigned multiturn_bits /* P88 */,
                         int additional_and_crc16 /* P89 */, unsigned crc_start /* P90 */);

/* ---- protocol ---- */

/* SSI (1) or BiSS (0): parameter 82. */
int sim_nl_set_ssi(unsigned chip, int ssi);
int sim_nl_get_ssi(unsigned chip, int* ssi);

/* ---- command engine ---- */

/* Reads of register 119 that still give the command code before it finishes (0: the first read
 * gives the outcome). */
int sim_nl_set_command_busy_reads(unsigned chip, uint32_t reads);
/* Commands fail: register 119 ends at 0xFF and nothing else changes. */
int sim_nl_set_command_fault(unsigned chip, int fault);
/* Commands never finish: register 119 keeps the code (also the ones that would finish at once). */
int sim_nl_set_command_never_completes(unsigned chip, int never);
/* The value register 118 takes on command 0xE0 (default 1). */
int sim_nl_set_detect_answer(unsigned chip, uint8_t value);
/* Codes written to register 119 from either front, oldest first: copies at most `capacity`,
 * *count gets the number written since the last clear. */
int sim_nl_commands(unsigned chip, uint8_t* codes, size_t capacity, size_t* count);

/* ---- sensor values ---- */

/* The values the chip puts into its sensor frame, as the bits are sent: the multiturn and
 * single-turn fields (cut to the frame's field lengths), the error and warning bits (0 or 1, sent
 * as given) and the 6-bit additional field. */
int sim_nl_set_sensor(unsigned chip, uint64_t multiturn, uint64_t singleturn, int error, int warning,
                      uint8_t additional);
/* Frames carry a wrong CRC (the true remainder instead of its inverse) while `on`; both fronts. */
int sim_nl_set_crc_fault(unsigned chip, int on);

/* ---- raw multiturn data ----
 * External multiturn stages behind the chip's multiturn interface. While the chip holds the forced
 * raw-data settings (parameter 23 = 0, 19 = 0, 21 = 0, 29 = 0, 32 = 0, 27 = 1, 26 = 0) its
 * multiturn field carries the low MT_PDL (parameter 18) bits of the raw value composed from the
 * stages; otherwise it carries the multiturn value of sim_nl_set_sensor.
 * Layout: stage count K (0..8), data bits V, low bits S, F, G (repeat bits present when nonzero)
 * and H (Gray coded when nonzero); with K >= 2 and F = 2 the stages are interleaved (all repeat
 * bits, then all extra bits, then the data and low bits of each stage). */
int sim_nl_set_raw_layout(unsigned chip, unsigned stages, unsigned data_bits, unsigned s, unsigned f,
                          unsigned g, unsigned h);
/* One stage's data, low, extra and repeat bits (stage 0 lowest), cut to the layout's widths. */
int sim_nl_set_raw_stage(unsigned chip, unsigned stage, uint32_t data, uint32_t low, uint8_t extra,
                         uint8_t repeat);
/* The raw value as composed from the layout and the stages now. */
int sim_nl_raw_value(unsigned chip, uint64_t* raw);

/* ---- SPI front ---- */

/* Status exchanges (0xAD) after each request: `busy_polls` answers with bit 1 (busy) after a
 * register read or write request, then the final status byte with the data (default 0x01, data
 * valid). The status check after a block transfer answers the final status at once. While
 * `stay_busy` every status exchange answers busy. Error bits 2, 3 and 7 are set by giving them in
 * the final status byte (without bit 0). */
int sim_nl_spi_set_status(unsigned chip, uint32_t busy_polls, uint8_t final_status, int stay_busy);
/* Final status bytes for the next requests, one each, before the default one applies again. */
int sim_nl_spi_queue_status(unsigned chip, uint8_t final_status);
/* The mask of the last data-channel activation (0xB0); *seen 0 when none came since the attach. */
int sim_nl_spi_activation_mask(unsigned chip, uint8_t* mask, int* seen);

/* ---- access log and counters ---- */

typedef struct sim_nl_access {
    uint8_t address; /* as on the link (0..127 over BiSS, 0..255 over SPI) */
    uint8_t bank;    /* register 64 at the time of the access */
    uint8_t value;   /* read or written */
    uint8_t write;   /* 1 write, 0 read */
    uint8_t spi;     /* 1 over SPI, 0 over BiSS */
} sim_nl_access;

typedef struct sim_nl_counters {
    uint64_t register_reads;
    uint64_t register_writes;
    uint64_t commands;    /* writes of register 119 */
    uint64_t biss_frames; /* BiSS frames the chip took part in (register access frames too) */
    uint64_t spi_sensor_reads;
    uint64_t spi_transfers; /* selections of the SPI chip */
    uint64_t spi_status_polls;
} sim_nl_counters;

/* Register accesses from either front, oldest first: copies at most `capacity`, *count gets the
 * number logged since the last clear. */
int sim_nl_access_log(unsigned chip, sim_nl_access* entries, size_t capacity, size_t* count);
int sim_nl_get_counters(unsigned chip, sim_nl_counters* counters);
/* Empties the access log, the command list and the counters. */
int sim_nl_clear_log(unsigned chip);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_NL_H */
