/* Control of the simulated hardware: one header per simulator. */
#ifndef SIM_CONTROL_H
#define SIM_CONTROL_H

#include "sim/control_biss.h"
#include "sim/control_qz4.h"
#include "sim/control_rv16.h"
#include "sim/control_rv8.h"
#include "sim/control_rv.h"
#include "sim/control_usb.h"
#include "sim/control_usb_ftdi.h"
#include "sim/control_ftdi.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "sim/control_hid.h"
#include "sim/control_qz3.h"
#include "sim/control_nl.h"

#endif
