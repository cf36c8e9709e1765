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
/* Take every header that selects this slave as corrupted on the line: the slave stays idle, as on a
 * header whose CRC fails (0 clears). */
int sim_biss_set_header_fault(unsigned id, int corrupt);
/* Leave the line from the header of each access that selects this slave until the next access
 * starts: no answer and no single-cycle data, as a chip gone for a moment (0 clears). */
int sim_biss_set_vanish(unsigned id, int vanish);
/* The faults above (busy frames, CRC, echo, early stop, header, vanish) apply only to the register
 * accesses that select this slave numbered `first` to `first + count - 1`, counted from 0 from this
 * call on (`count` SIM_BISS_NEVER: every one from `first` on); `first` SIM_BISS_NEVER removes the
 * window, and the faults apply to every access again. */
int sim_biss_set_fault_window(unsigned id, uint32_t first, uint32_t count);
/* A chip that stops answering for good: from the register access `from` on that selects this slave,
 * counted as the window counts them (from the last sim_biss_set_fault_window, or from the slave's
 * attach without one), the slave never starts a byte (`gone` 0: busy) or leaves the line as on
 * sim_biss_set_vanish (`gone` 1), whatever the window; the faults above still apply to the accesses
 * before it. `from` SIM_BISS_NEVER removes it. */
int sim_biss_set_lasting_fault(unsigned id, uint32_t from, int gone);

/* Counters. */
uint64_t sim_biss_frame_count(void);
int sim_biss_command_count(unsigned id, uint32_t* count);
/* Register reads that selected this slave, and the address the last one started at (0 before any). */
int sim_biss_register_reads(unsigned id, uint32_t* count, uint8_t* last_address);

/* The log of the register accesses whose header selected this slave, since it was last cleared
 * (the first 2^20 of them): their number, and access `index` (from 0): its kind and the address it
 * started at. -1 for an index past the log. */
#define SIM_BISS_ACCESS_READ 0
#define SIM_BISS_ACCESS_WRITE 1
/* The header taken as corrupted, the slave gone from the line, or read and write bit alike. */
#define SIM_BISS_ACCESS_DROPPED 2
int sim_biss_clear_access_log(unsigned id);
int sim_biss_access_count(unsigned id, uint32_t* count);
int sim_biss_access_at(unsigned id, uint32_t index, int* kind, uint8_t* address);

#ifdef __cplusplus
}
#endif

#endif
