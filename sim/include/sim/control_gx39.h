/* Simulated GX39 chips: attaching them. Everything else goes through sim/control_gx.h with the
 * chip number returned here. */
#ifndef SIM_CONTROL_GX39_H
#define SIM_CONTROL_GX39_H

#include "sim/control_gx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the chip answers at power-up: chip id 0x391D (register 0x48 reads 0x1D), revision 0x1031. */
#define SIM_GX39_ID 0x391D
#define SIM_GX39_REVISION 0x1031

/* A freshly powered GX39 chip at slave id 0..7 of the process's bus, replacing what was there, or
 * behind channel `channel` of simulated HID adapter `adapter`. Returns its chip number, or -1. */
int sim_gx39_attach_biss(unsigned id);
int sim_gx39_attach_hid(int adapter, int channel);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_GX39_H */
