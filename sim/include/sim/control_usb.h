/* Control of the simulated libusb library (libusb-1.0.so.0 of sim/usb) and its RU4Z/VO5Z
 * adapters: attach adapters, shape their descriptors, set QZ4 registers, inject faults and
 * read counters. Adapters are numbered from 0 in the order they are added. */
#ifndef SIM_CONTROL_USB_H
#define SIM_CONTROL_USB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Counters over all adapters since the last sim_usb_reset or sim_usb_clear_counters. The
 * first five are the objects now open (leak checks). A round trip is an IN transfer that
 * follows an OUT transfer. */
typedef struct sim_usb_counters {
    int64_t contexts_open;
    int64_t device_lists_open;
    int64_t config_descriptors_open;
    int64_t handles_open;
    int64_t interfaces_claimed;
    uint64_t out_transfers;
    uint64_t in_transfers;
    uint64_t out_bytes;
    uint64_t in_bytes;
    uint64_t round_trips;
    uint64_t requests;           /* packages answered or streaming (modes 1, 2, 9) */
    uint64_t control_packages;   /* packages with the reset-asynchronous bit */
    uint64_t malformed_packages; /* OUT data the adapter could not take as a package */
    uint64_t bulk_transfers;
    uint64_t interrupt_transfers;
} sim_usb_counters;

/* Library calls that can be made to fail with sim_usb_fail_call. */
enum sim_usb_call {
    SIM_USB_CALL_INIT = 0,          /* libusb_init (adapter argument ignored) */
    SIM_USB_CALL_DEVICE_DESCRIPTOR, /* libusb_get_device_descriptor */
    SIM_USB_CALL_CONFIG_DESCRIPTOR, /* libusb_get_config_descriptor */
    SIM_USB_CALL_OPEN,              /* libusb_open */
    SIM_USB_CALL_CLAIM,             /* libusb_claim_interface */
    SIM_USB_CALL_ALT_SETTING,       /* libusb_set_interface_alt_setting */
    SIM_USB_CALL_SERIAL_STRING,     /* libusb_get_string_descriptor_ascii of the serial number */
    SIM_USB_CALL_LABEL_STRINGS,     /* the same for the manufacturer and product strings */
    SIM_USB_CALL_COUNT
};

/* Removes every adapter, clears faults, counters and the request log, restores version 1.0.26. */
void sim_usb_reset(void);

/* Attaches an adapter; a null serial gives a device without a serial-number string.
 * Returns its number. */
int sim_usb_add_adapter(uint16_t vendor_id, uint16_t product_id, const char* manufacturer,
                        const char* product, const char* serial);
/* Unplugs an adapter (open handles then fail with LIBUSB_ERROR_NO_DEVICE) and plugs it in again;
 * a handle opened before the unplug stays gone: a device plugged in again is one to open anew. */
void sim_usb_unplug(int adapter);
void sim_usb_plug(int adapter);
/* The adapter leaves the bus, as sim_usb_unplug, right before the OUT transfer that follows the
 * next `out_transfers` ones (-1: never); plugged in again by sim_usb_plug. */
void sim_usb_unplug_after(int adapter, long out_transfers);

/* The version libusb_get_version reports. */
void sim_usb_set_version(uint16_t major, uint16_t minor, uint16_t micro);

/* The next `count` calls of `call` on the adapter return `code` (count -1: every call). */
void sim_usb_fail_call(int adapter, int call, int code, int count);
/* As sim_usb_fail_call, after `skip` further calls have passed. */
void sim_usb_fail_call_after(int adapter, int call, int code, int skip, int count);
/* Descriptor shape: interfaces in the configuration, alternate settings of each interface and
 * endpoints of every alternate setting but 0 (default 1, 2, 2). */
void sim_usb_set_shape(int adapter, int interfaces, int alternate_settings, int endpoints);
/* Transfer types (2 bulk, 3 interrupt) of endpoint 0x81 and 0x02 (default 3, 3). */
void sim_usb_set_endpoint_types(int adapter, uint8_t in_type, uint8_t out_type);

/* The next `count` OUT (or IN) transfers return `code` and move nothing. */
void sim_usb_fail_out(int adapter, int code, int count);
void sim_usb_fail_in(int adapter, int code, int count);
/* The next `length` OUT transfers return codes[i] and move nothing, or are taken normally
 * where codes[i] is 0. */
void sim_usb_out_sequence(int adapter, const int* codes, size_t length);
/* The same for the next `length` IN transfers: codes[i] returned and nothing moved (what the
 * adapter has to send waits for the next transfer), or taken normally where codes[i] is 0. */
void sim_usb_in_sequence(int adapter, const int* codes, size_t length);
/* The next `count` OUT transfers move only half their bytes; the package is lost. */
void sim_usb_short_out(int adapter, int count);
/* The answers to the next `count` requests are never sent. */
void sim_usb_drop_answers(int adapter, int count);
/* The answer to the next request arrives only after `in_transfers` further IN transfers. */
void sim_usb_delay_answer(int adapter, int in_transfers);
/* Every IN transfer brings at most `max_bytes` (0: no limit). */
void sim_usb_fragment_in(int adapter, int max_bytes);
/* While on, every IN transfer first receives an answer package that no request asked for. */
void sim_usb_flood(int adapter, int on);
/* Appends raw bytes to the adapter's IN stream. Returns 0, or -1 for an unknown adapter. */
int sim_usb_inject_in(int adapter, const uint8_t* bytes, size_t length);
/* Cycle packages a multi-cycle request streams at most before the adapter stops (default 4096). */
void sim_usb_set_multi_cycle_limit(int adapter, uint32_t cycles);

/* The QZ4 registers behind the adapter (the plain register file unless a chip model is attached). */
void sim_usb_set_register(int adapter, uint8_t address, uint8_t value);
uint8_t sim_usb_get_register(int adapter, uint8_t address);
/* Value of the adapter's timestamp generator (the frame number of the next cycle). */
uint32_t sim_usb_timestamp(int adapter);

/* OUT transfers the adapter received whole, oldest first: their number, and a copy of one
 * (at most `capacity` bytes; returns its full length, 0 when there is none). */
size_t sim_usb_request_count(int adapter);
size_t sim_usb_request(int adapter, size_t index, uint8_t* buffer, size_t capacity);
void sim_usb_clear_requests(int adapter);
/* The QZ4 registers that request `index` of that log names, in its order (written by a write
 * package, read by a read or multi-cycle package; none for a control package). Copies at most
 * `capacity` addresses; returns their full number (0 past the end of the log). */
size_t sim_usb_request_registers(int adapter, size_t index, uint8_t* addresses, size_t capacity);

void sim_usb_get_counters(sim_usb_counters* counters);
/* Clears the transfer counters (not the open-object counts). */
void sim_usb_clear_counters(void);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_USB_H */
