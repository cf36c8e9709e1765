/* Control of simulated RV16 chips on the simulated BiSS bus (sim/biss). Every function returns
 * 0 on success and -1 for a bad argument (id above 7, no RV16 chip at that id, an index out of
 * range, a null output). */
#ifndef SIM_CONTROL_RV16_H
#define SIM_CONTROL_RV16_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A freshly powered RV16 chip at slave id 0 to 7, replacing what was there: configuration at
 * its power-up values (resolution 4096 counts, BiSS output), OTP empty, magnet at rest. */
int sim_rv16_attach(unsigned id);

/* The magnet: angle advanced per BiSS frame and the present angle, both in 1/4096 revolution. */
int sim_rv16_set_magnet(unsigned id, double counts_per_frame, double angle);
/* Signal errors before correction: sine and cosine offsets relative to the amplitude, the sine
 * amplitude's excess over the cosine amplitude, the fourth-harmonic angle error in degrees. */
int sim_rv16_set_signal_errors(unsigned id, double sine_offset, double cosine_offset, double gain_mismatch,
                               double fourth_harmonic_degrees);
/* Field strength: what the gain register reads at gain range 0 (less at ranges 1 and 2). */
int sim_rv16_set_field_strength(unsigned id, double strength);
/* Largest angle error left by the chip's present correction parameters, in 1/4096 revolution. */
int sim_rv16_residual_error(unsigned id, double* counts);
/* Error and warning bits of the sensor word (sent as 1 while active). */
int sim_rv16_set_sensor_flags(unsigned id, int error, int warning);
/* Switches the output between BiSS (0) and SSI (1) at once; register 5 bit 7 follows. */
int sim_rv16_set_ssi_output(unsigned id, int ssi);
/* Device identification, registers 120 to 123. */
int sim_rv16_set_device_id(unsigned id, const uint8_t bytes[4]);

/* OTP cells of zap register index 0 to 16 (registers 0..13 and 125..127). */
int sim_rv16_set_otp(unsigned id, unsigned index, uint8_t value);
/* The cells as read at the low (0) or the high (1) read level. */
int sim_rv16_get_otp(unsigned id, unsigned index, int high_level, uint8_t* value);
/* One cell that needs `pulses` zap pulses (1 to 255) before it reads 1 at the high level. */
int sim_rv16_set_weak_bit(unsigned id, unsigned index, unsigned bit, unsigned pulses);
/* The zap supply: programming voltage present; pulses lost on the way (no burn, no flag);
 * test-mode bits (register 14, register 15 bit 7) locked. */
int sim_rv16_set_zap_supply(unsigned id, int voltage_ok, int pulse_lost, int test_mode_locked);
/* Zap pulses fired since the chip was attached. */
int sim_rv16_pulse_count(unsigned id, uint32_t* count);
/* Status register 119 bits 6 to 2 (mask 0x7C), read besides the result of the last pulse. */
int sim_rv16_set_status_bits(unsigned id, uint8_t bits);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_RV16_H */
