/* Control of the simulated QZ4 BiSS master chip inside the simulated RU4Z/VO5Z adapters
 * (libusb-1.0.so.0 of sim/usb). The chip runs its frames on the simulated BiSS bus
 * (control_biss.h). Adapters carry a plain register file unless they get the chip. Every
 * function taking an adapter returns 0, or -1 when the adapter does not exist or carries no
 * QZ4 chip. */
#ifndef SIM_CONTROL_QZ4_H
#define SIM_CONTROL_QZ4_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sim_qz4_counters {
    uint64_t frames;           /* every frame the chip ran on the bus */
    uint64_t single_frames;    /* INSTR 1 to 3 */
    uint64_t automatic_frames; /* AGS frames, one per cycle of a multi-cycle read */
    uint64_t inits;
    uint64_t breaks;
    uint64_t register_accesses; /* INSTR 4 with CTS 1 */
    uint64_t commands;          /* INSTR 4 with CTS 0 */
} sim_qz4_counters;

/* Adapters added from now on carry a fresh QZ4 chip (on) or a plain register file (off). */
void sim_qz4_use_for_new_adapters(int on);
/* Puts a fresh QZ4 chip (power-on state) behind an existing adapter. */
int sim_qz4_attach(int adapter);

/* VERSION (0xEB) and REVISION (0xEA); default 0x01 and 0x04. */
int sim_qz4_set_identity(int adapter, uint8_t version, uint8_t revision);
/* Line delay that INIT measures, in quarter clock periods (read back from register 0x00). */
int sim_qz4_set_line_delay(int adapter, uint8_t quarter_clocks);
/* A started INIT or INSTR keeps running until the instruction register 0xF4 has been read this
 * many times; the adapter's read-back of the write that started it counts as the first. */
int sim_qz4_set_busy_reads(int adapter, uint32_t reads);
/* While on, a started INIT or INSTR never ends but by BREAK; once off, a job still running
 * ends at the next read of the instruction register. */
int sim_qz4_set_hang(int adapter, int on);
/* The next `jobs` finished jobs (INIT, frames, register accesses, commands, automatic frames)
 * report the active-low flags in `flags` (0x40 nAGSERR, 0x20 nDELAYERR, 0x10 nSCDERR,
 * 0x08 nREGERR) as 0. */
int sim_qz4_force_errors(int adapter, uint8_t flags, uint32_t jobs);
/* A damaged register (not the instruction register 0xF4): the bits of `mask` read back as
 * those of `level`, whatever was written (mask 0 repairs it). */
int sim_qz4_set_stuck_bits(int adapter, uint8_t address, uint8_t mask, uint8_t level);

int sim_qz4_get_counters(int adapter, sim_qz4_counters* counters);
int sim_qz4_clear_counters(int adapter);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_QZ4_H */
