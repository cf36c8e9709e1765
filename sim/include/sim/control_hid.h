/* Control of the simulated hidapi library (libhidapi-hidraw.so.0 of sim/hid) and its GX HID
 * adapters: attach adapters, shape their identity strings, set the sensors behind their channels,
 * inject faults and read counters and the report log. Adapters are numbered from 0 in the order
 * they are added, which is also the order of enumeration. */
#ifndef SIM_CONTROL_HID_H
#define SIM_CONTROL_HID_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* USB identity of a GX HID adapter. */
#define SIM_HID_VENDOR_ID 0x2047
#define SIM_HID_PRODUCT_ID 0x093B

/* Adapter kinds: kind A serves one sensor and its requests carry no channel word; kind B serves
 * several sensors, addressed by a channel word (sensor index times 64). */
enum sim_hid_kind { SIM_HID_KIND_A = 0, SIM_HID_KIND_B = 1 };

/* Counters over all adapters since the last sim_hid_reset or sim_hid_clear_counters. The first
 * two are the objects now open (leak checks). A round trip is a read that delivers the reply to
 * a written report. */
typedef struct sim_hid_counters {
    int64_t enumerations_open; /* lists from hid_enumerate not yet freed */
    int64_t devices_open;      /* hid_open_path results not yet closed */
    uint64_t enumerations;     /* hid_enumerate calls */
    uint64_t output_reports;   /* hid_write calls that reached an adapter */
    uint64_t input_reports;    /* hid_read_timeout calls that delivered a report */
    uint64_t output_bytes;
    uint64_t input_bytes;
    uint64_t round_trips;
    uint64_t timeouts;        /* hid_read_timeout calls that returned 0 */
    uint64_t ignored_reports; /* output reports the adapter did not answer (malformed, unknown) */
    uint64_t commands[256];   /* output reports taken, by command id (block byte 0) */
} sim_hid_counters;

/* Faults, each for the next `count` occurrences (-1: for good, 0: off). An exchange is one
 * output report and the read after it. */
enum sim_hid_fault {
    SIM_HID_FAULT_NO_REPLY = 0,  /* the report is taken, its reply lost: the read returns 0 at once */
    SIM_HID_FAULT_LATE_REPLY,    /* the report is taken, but the read delivers the reply to the
                                    report before it, carrying that report's sequence byte */
    SIM_HID_FAULT_WRONG_MARKER,  /* the reply's byte 0 is 0x06 instead of 0x05 */
    SIM_HID_FAULT_SHORT_WRITE,   /* hid_write reports one byte fewer; the report is lost */
    SIM_HID_FAULT_FAILING_WRITE, /* hid_write returns -1; the report is lost */
    SIM_HID_FAULT_FAILING_READ,  /* hid_read_timeout returns -1 */
    SIM_HID_FAULT_OPEN,          /* hid_open_path returns null (counted per open) */
    SIM_HID_FAULT_DELAYED_REPLY, /* the report is taken and answered after the read's time-out:
                                    that read returns 0, and the reply waits in the device's input
                                    queue ahead of later replies, as hidapi queues input reports */
    SIM_HID_FAULT_COUNT
};

/* Removes every adapter, clears faults, counters and logs. */
void sim_hid_reset(void);

/* Attaches an adapter of a kind with vendor id 0x2047, product id 0x093B, the given serial-number
 * string (any text; null: none), manufacturer "Vt-Design", product "GX HID Adapter", release
 * number 0x0100, adapter version 0x0102, path "sim-hid-<number>" and one sensor (a plain word
 * store) at channel 0. Returns its number. */
int sim_hid_add_adapter(int kind, const char* serial);
void sim_hid_set_ids(int adapter, uint16_t vendor_id, uint16_t product_id);
/* Strings of the enumeration; null makes a string absent. */
void sim_hid_set_serial(int adapter, const char* serial);
void sim_hid_set_strings(int adapter, const char* manufacturer, const char* product);
void sim_hid_set_release(int adapter, uint16_t release_number);
void sim_hid_set_path(int adapter, const char* path);
/* The version the adapter answers to command 1. */
void sim_hid_set_version(int adapter, uint16_t version);

/* Unplugs an adapter (devices open on it fail from then on, also after it is plugged in again)
 * and plugs it in again. */
void sim_hid_unplug(int adapter);
void sim_hid_plug(int adapter);

/* Channels 0..count-1 of a kind-B adapter (1 to 1024; kind A always has one). New channels get a
 * word store; channels beyond the count are removed. */
void sim_hid_set_channels(int adapter, int count);
/* Leaves a channel without a sensor (requests to it are answered with zero words). */
void sim_hid_remove_sensor(int adapter, int channel);

/* The sensor's register words, through its read and write operations (so also on a chip model).
 * sim_hid_get_word returns 0 for a missing sensor. */
void sim_hid_set_word(int adapter, int channel, uint16_t address, uint16_t value);
uint16_t sim_hid_get_word(int adapter, int channel, uint16_t address);

/* The readings of a word store (each returns 0, or -1 when the channel holds no word store):
 * status and data words of the position (command 20), captured position (22) and normalised
 * angle (23) replies, the status word of register reads (25), and the four values of command 24
 * (three signed, one unsigned). */
int sim_hid_set_position(int adapter, int channel, uint32_t status, uint32_t data);
int sim_hid_set_captured_position(int adapter, int channel, uint32_t status, uint32_t data);
int sim_hid_set_angle(int adapter, int channel, uint32_t status, uint32_t data);
int sim_hid_set_register_status(int adapter, int channel, uint32_t status);
int sim_hid_set_signed_values(int adapter, int channel, int32_t value1, int32_t value2, int32_t value3,
                              uint32_t value4);

/* Adapter state set by its commands: the mode (command 10), the value (command 11) and whether
 * an acquisition was started in mode 3 (command 12). */
int sim_hid_mode(int adapter);
uint32_t sim_hid_value(int adapter);
int sim_hid_started(int adapter);

/* Faults (see enum sim_hid_fault). */
void sim_hid_fault(int adapter, int fault, int count);
/* As sim_hid_fault, after `skip` occurrences that pass untouched. */
void sim_hid_fault_after(int adapter, int fault, int skip, int count);
/* The next `count` replies are `length` bytes long (1 to 128) instead of 64; the read copies at
 * most the caller's buffer and returns what it copied, as hidapi does. */
void sim_hid_reply_length(int adapter, int length, int count);
/* An input report of 1 to 128 bytes that the adapter sends unasked (noise on the line, a report
 * of another firmware): the next read on a device open on the adapter delivers it, ahead of any
 * reply. Longer reports are cut to 128 bytes; an empty one is ignored. */
void sim_hid_inject_input(int adapter, const uint8_t* bytes, size_t length);
/* Kind B: the flag and count words of every reply to command 14 until cleared (instead of flag 0
 * and sensors times 64, or flag 1 and count 0 without sensors). */
void sim_hid_slave_count_reply(int adapter, uint16_t flag, uint16_t count);
void sim_hid_clear_slave_count_reply(int adapter);

/* The time-out the last hid_read_timeout on the adapter asked for (the simulation never waits),
 * or -2 when none was read yet. */
int sim_hid_last_read_timeout(int adapter);

/* The adapter's report log, oldest first, at most the last 1024 reports: output reports as
 * written (report id first) and input reports as delivered. Returns the number of entries; an
 * entry copies at most `capacity` bytes and returns its full length (0 when there is none), with
 * its direction (0 output, 1 input) in *direction when that is not null. */
size_t sim_hid_log_count(int adapter);
size_t sim_hid_log_entry(int adapter, size_t index, int* direction, uint8_t* buffer, size_t capacity);
void sim_hid_clear_log(int adapter);

void sim_hid_get_counters(sim_hid_counters* counters);
/* Clears the exchange counters (not the open-object counts). */
void sim_hid_clear_counters(void);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_HID_H */
