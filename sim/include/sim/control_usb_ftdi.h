/* The simulated FTDI bridge (sim/control_ftdi.h, sim/control_qz3.h) at USB level, as an adapter
 * of the simulated libusb (sim/control_usb.h): a high-speed dual-channel bridge, vendor 0x0403,
 * product 0x6010, release 0x0700, manufacturer "FTDI", product string the bridge's description
 * without its channel letter ("ZI3V" for "ZI3V A"), serial number the bridge's. Channel A
 * (interface 0, bulk endpoints 0x81 and 0x02 of 512 bytes) leads to the bridge's MPSSE engine;
 * every IN packet starts with the two modem-status bytes. Linux only. */
#ifndef SIM_CONTROL_USB_FTDI_H
#define SIM_CONTROL_USB_FTDI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One vendor request the bridge received on endpoint 0. */
typedef struct sim_usb_ftdi_request {
    uint8_t request_type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
} sim_usb_ftdi_request;

/* Attaches the bridge as a new adapter of the simulated libusb; returns its number. */
int sim_usb_add_ftdi_bridge(void);

/* The vendor requests since the bridge was added or the log cleared, oldest first: their number,
 * and a copy of one (returns 0, or -1 past the end). */
size_t sim_usb_ftdi_request_count(int adapter);
int sim_usb_ftdi_request_entry(int adapter, size_t index, sim_usb_ftdi_request* out);
void sim_usb_ftdi_clear_requests(int adapter);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_USB_FTDI_H */
