/* Control of simulated RV chips on the simulated BiSS bus (sim/biss). Every function returns
 * 0 on success and -1 for a bad argument (id above 7, no RV chip at that id, an index or value
 * out of range, a null output). Registers the host must correct (register 2 without bit 7) are
 * planted with sim_biss_set_register. */
#ifndef SIM_CONTROL_RV_H
#define SIM_CONTROL_RV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A freshly powered RV chip at slave id 0 to 7, replacing what was there: configuration RAM 0
 * but register 2 = 0x80, BiSS output, OTP empty, magnet at rest, device id "RV  ". */
int sim_rv_attach(unsigned id);

/* The magnet: angle advanced per BiSS frame and the present angle, both in 1/4096 revolution. */
int sim_rv_set_magnet(unsigned id, double counts_per_frame, double angle);
/* Signal errors before correction: sine and cosine offsets relative to the amplitude, the sine
 * amplitude's excess over the cosine amplitude. */
int sim_rv_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch);
/* Field strength: what the gain register reads at gain range 0 (0.55 of it at range 1, 0.3 at
 * ranges 2 and 3), up to 255. */
int sim_rv_set_field_strength(unsigned id, double strength);
/* The next `count` reads of the gain register give these readings, one each, before the field
 * strength takes over again; count 0 clears the script. */
int sim_rv_script_gain(unsigned id, const uint8_t* readings, unsigned count);
/* Largest angle error left by the chip's present correction parameters, in 1/4096 revolution. */
int sim_rv_residual_error(unsigned id, double* counts);
/* Error (word bit 1) and warning (word bit 0) flags of the sensor word, sent as 1 while active. */
int sim_rv_set_sensor_flags(unsigned id, int error, int warning);
/* Switches the output between BiSS (0) and SSI (1) at once; register 5 bit 7 follows. */
int sim_rv_set_ssi_output(unsigned id, int ssi);
/* Device identification, registers 120 to 123. */
int sim_rv_set_device_id(unsigned id, const uint8_t bytes[4]);

/* OTP cells of zap register index 0 to 15 (registers 0..12 and 125..127). */
int sim_rv_set_otp(unsigned id, unsigned index, uint8_t value);
/* The cells as read at the normal (0) or the margin (1) read level. */
int sim_rv_get_otp(unsigned id, unsigned index, int margin_level, uint8_t* value);
/* One cell that needs `pulses` programming pulses (1 to 255) before it reads 1 at the margin level. */
int sim_rv_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses);
/* The zap supply: programming voltage present; pulses lost on the way (no burn, no flag);
 * test mode locked (VZAP is not VPD: register 14 keeps its value). */
int sim_rv_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked);
/* The status register reads `status` after the next pulse, whatever the pulse did. */
int sim_rv_force_status(unsigned id, uint8_t status);
/* The next read of register 15 gives `value`, once. */
int sim_rv_override_register15(unsigned id, uint8_t value);
/* Programming pulses fired since the chip was attached. */
int sim_rv_pulse_count(unsigned id, uint32_t* count);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_RV_H */
