/*
 * Control of the simulated ZI3V adapter: the simulated FTDI bridge (sim/control_ftdi.h) with the
 * simulated QZ3 master chip on its SPI bus (select pin 3, active low), driving the simulated
 * BiSS bus (sim/control_biss.h, where the slaves are set up). Serial number and other bridge
 * settings go through sim/control_ftdi.h. Call these from the thread that drives the bridge.
 */
#ifndef SIM_CONTROL_QZ3_H
#define SIM_CONTROL_QZ3_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define SIM_QZ3_API
#else
#define SIM_QZ3_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the bridge (sim_ftdi_reset), names it "ZI3V A" and attaches a QZ3 in its power-on
 * state: registers 0, version 0x11, revision 0x02, no fault. The BiSS bus is left as it is. */
SIM_QZ3_API void sim_zi3v_reset(void);

/* The chip's VERSION (register 0xEB) and REVISION (register 0xEA). */
SIM_QZ3_API void sim_qz3_set_identity(uint8_t version, uint8_t revision);
/* A chip register as the host would read it now. */
SIM_QZ3_API uint8_t sim_qz3_peek_register(uint8_t address);

/* Faults. While hanging, no frame, initialisation or register access ends (only BREAK stops
 * them). A stuck slave line: frames do not end and SL1 reads 0 until the MA line has been
 * forced through one reduced frame. */
SIM_QZ3_API void sim_qz3_set_hang(int hang);
SIM_QZ3_API void sim_qz3_set_line_stuck(int stuck);
/* A damaged register: the bits of `mask` read back as those of `level`, whatever was written
 * (mask 0 repairs it). The chip itself still works with what was written. Cleared by
 * sim_zi3v_reset. */
SIM_QZ3_API void sim_qz3_set_stuck_bits(uint8_t address, uint8_t mask, uint8_t level);

/* BiSS frames the chip has run (reduced frames by MA forcing included), and those alone. */
SIM_QZ3_API uint64_t sim_qz3_frame_count(void);
SIM_QZ3_API uint64_t sim_qz3_reduced_frame_count(void);
/* Time passing without bus traffic, as while the host sleeps between USB transfers. The bridge
 * only reports clocked bus time; a test clock that stands in for the host's sleeps calls this. */
SIM_QZ3_API void sim_qz3_advance(double seconds);
/* Bus time the chip has seen since its reset, in seconds. */
SIM_QZ3_API double sim_qz3_bus_seconds(void);
/* The chip registers that FT_Write `write` (numbered from 0 as the bridge's write log,
 * sim_ftdi_write_log_entry) reached, in the order its SPI frames reached them: each register a
 * write or read frame wrote or read, and 0xF4 for an instruction frame. Copies at most `capacity`
 * addresses; returns their full number (0 past the end of the log). */
SIM_QZ3_API size_t sim_qz3_write_registers(size_t write, uint8_t* addresses, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_QZ3_H */
