/* Simulated GX29 chips: attaching them. Everything else goes through sim/control_gx.h with the
 * chip number returned here. */
#ifndef SIM_CONTROL_GX29_H
#define SIM_CONTROL_GX29_H

#include "sim/control_gx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the chip answers at power-up: chip id 0x291D (register 0x48 reads 0x1D), revision 0x9041. */
#define SIM_GX29_ID 0x291D
#define SIM_GX29_REVISION 0x9041

/* A freshly powered GX29 chip at slave id 0..7 of the process's bus, replacing what was there, or
 * behind channel `channel` of simulated HID adapter `adapter`. Returns its chip number, or -1. */
int sim_gx29_attach_biss(unsigned id);
int sim_gx29_attach_hid(int adapter, int channel);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_GX29_H */
