/* Control of the simulated BiSS bus (the slaves behind every simulated adapter).
 * Every function returns 0 on success and -1 for a bad argument (id above 7, no slave at
 * that id, address above 127, an impossible data format). */
#ifndef SIM_CONTROL_BISS_H
#define SIM_CONTROL_BISS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_BISS_NEVER 0xFFFFFFFFu

/* Removes every slave and zeroes the frame counter. */
int sim_biss_reset(void);
/* A fresh slave at id 0 to 7 (registers 0, 24-bit position, nE and nW, CRC 0x43 inverted). */
int sim_biss_attach_slave(unsigned id);
int sim_biss_detach_slave(unsigned id);

/* Registers through the current bank. */
int sim_biss_set_register(unsigned id, unsigned address, uint8_t value);
int sim_biss_get_register(unsigned id, unsigned address, uint8_t* value);
/* Banked registers 0x00 to 0x3F selected by the register at `address` (0x40 to 0x7F); -1 for none. */
int sim_biss_set_bank_register(unsigned id, int address);

/* Single-cycle data. */
int sim_biss_set_scd_format(unsigned id, unsigned position_bits, int error_bit, int warning_bit,
                            uint32_t crc_polynomial, uint16_t crc_start, int crc_inverted, int gray, int ssi);
int sim_biss_set_position(unsigned id, uint64_t position);
int sim_biss_set_status(unsigned id, int error, int warning);

/* Faults. */
int sim_biss_set_absent(unsigned id, int absent);
/* Frames before each byte's start bit; SIM_BISS_NEVER for a slave that never starts. */
int sim_biss_set_busy_frames(unsigned id, uint32_t frames);
/* Flip a CRC bit of this byte of every read (byte index from 0); -1 for none. */
int sim_biss_set_read_crc_fault(unsigned id, int byte);
/* Flip a CRC bit of every byte read from this register address (0 to 127, whatever bank it shows);
 * -1 for none. */
int sim_biss_set_read_crc_fault_at(unsigned id, int address);
/* Answer the read bit or the write bit inverted. */
int sim_biss_set_rw_echo_fault(unsigned id, int invert_read_bit, int invert_write_bit);
/* Flip one echo of a written byte: echo 0 to 11 (data bits 7..0, CRC bits 3..0); byte -1 for none. */
int sim_biss_set_write_echo_fault(unsigned id, int byte, unsigned echo);
/* Stop every access after this many bytes; -1 for never. */
int sim_biss_set_early_stop(unsigned id, int bytes);

/* Counters. */
uint64_t sim_biss_frame_count(void);
int sim_biss_command_count(unsigned id, uint32_t* count);
/* Register reads that selected this slave, and the address the last one started at (0 before any). */
int sim_biss_register_reads(unsigned id, uint32_t* count, uint8_t* last_address);

#ifdef __cplusplus
}
#endif

#endif
