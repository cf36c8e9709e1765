/*
 * Control of the simulated FTDI bridge of sim/ftdi, behind the simulated libftd2xx.so and, on
 * Linux, the simulated libusb's USB-level bridge (sim/control_usb_ftdi.h): presence and identity,
 * the devices on its SPI bus, fault knobs, counters and logs. Call these from the thread that
 * drives the bridge, or while nothing else does.
 */
#ifndef SIM_CONTROL_FTDI_H
#define SIM_CONTROL_FTDI_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define SIM_FTDI_API
#else
#define SIM_FTDI_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sim_ftdi_counters {
    uint64_t writes;        /* FT_Write calls */
    uint64_t reads;         /* FT_Read calls */
    uint64_t bytes_written; /* bytes accepted by FT_Write */
    uint64_t bytes_read;    /* bytes handed out by FT_Read */
    uint64_t round_trips;   /* FT_Read calls that follow one or more FT_Write calls */
} sim_ftdi_counters;

typedef struct sim_ftdi_state {
    int open;           /* a handle is open */
    uint8_t bit_mode;   /* last FT_SetBitMode mode (0 reset, 2 MPSSE) */
    uint8_t latency_ms; /* last FT_SetLatencyTimer */
    uint32_t read_timeout_ms;
    uint32_t write_timeout_ms;
    uint16_t clock_divisor; /* last 0x86 divisor */
    int loopback;           /* internal loop-back (0x84 on, 0x85 off) */
    uint8_t low_value;      /* pins 0-7 levels driven */
    uint8_t low_direction;  /* pins 0-7 directions (1 output) */
    uint8_t high_value;     /* pins 8-15 */
    uint8_t high_direction;
    uint32_t readable; /* answer bytes the host can read now */
    uint32_t held;     /* answer bytes waiting for a send-immediate */
} sim_ftdi_state;

/* Back to defaults: closed, present, description "ZI3V A", serial "ZI3V0001", no devices on
 * the bus, inputs pulled high, no faults, lenient send-immediate, the host clock not followed, counters and logs cleared. */
SIM_FTDI_API void sim_ftdi_reset(void);

SIM_FTDI_API void sim_ftdi_set_present(int present);
/* Unplugs the bridge and plugs it in again. Unplugged, it is not found, and a handle open on it
 * fails every call but FT_Close with FT_IO_ERROR from then on, also after it is plugged in again:
 * the device that comes back is a new one, opened anew (FT_Close of the old handle gives FT_OK,
 * and an open does not wait for it). The devices on its bus keep their state. Only the D2XX door
 * sees it; the USB-level bridge leaves the bus by sim_usb_unplug (sim/control_usb.h). */
SIM_FTDI_API void sim_ftdi_unplug(void);
SIM_FTDI_API void sim_ftdi_plug(void);
/* The bridge leaves the bus, as sim_ftdi_unplug, right before the FT_Write call that follows the
 * next `writes` ones (-1: never); plugged in again by sim_ftdi_plug. */
SIM_FTDI_API void sim_ftdi_unplug_after(long writes);
SIM_FTDI_API void sim_ftdi_set_description(const char* description);
SIM_FTDI_API void sim_ftdi_set_serial(const char* serial);
/* Version words of FT_GetLibraryVersion and FT_GetDriverVersion. */
SIM_FTDI_API void sim_ftdi_set_versions(uint32_t library_version, uint32_t driver_version);

/* Strict: answer bytes become readable only after a send-immediate (0x87). Lenient (the
 * default): as on the real bridge, whose latency timer also sends them, they become readable
 * by the time the host asks for them. */
SIM_FTDI_API void sim_ftdi_set_strict_send_immediate(int strict);

/* Levels seen on pins that are inputs (pins 0-7 and 8-15). */
SIM_FTDI_API void sim_ftdi_set_input_pins(uint8_t low, uint8_t high);

/* ---- faults ---- */
/* Bytes waiting in the receive queue right after the next successful open. */
SIM_FTDI_API void sim_ftdi_set_stale_bytes(const uint8_t* bytes, size_t count);
/* The next `times` opens of a present device fail (device busy). */
SIM_FTDI_API void sim_ftdi_fail_open(unsigned times);
/* A D2XX function (by name, e.g. "FT_Write") returns `status` on `times` calls after the next
 * `skip` calls, doing nothing else. */
SIM_FTDI_API void sim_ftdi_fail_call(const char* function, unsigned skip, unsigned times, uint32_t status);
/* After `skip` good writes, `times` writes accept only their first `accepted` bytes (status 0). */
SIM_FTDI_API void sim_ftdi_short_write(unsigned skip, unsigned times, uint32_t accepted);
/* After `skip` reads, `times` reads hand out at most `handed` bytes (status 0), however many wait;
 * the bytes they hold back stay in the receive queue for later reads. */
SIM_FTDI_API void sim_ftdi_short_read(unsigned skip, unsigned times, uint32_t handed);
/* While set, answer bytes are lost: they never come. */
SIM_FTDI_API void sim_ftdi_drop_answers(int drop);

/* ---- time ---- */
/* The bridge runs each transfer at once, in bus time; the host's time between two transfers
 * (its sleeps among it) passes for the devices on the bus only while this is set, as it does
 * for real ones. Hosts that let their sleeps pass for the devices themselves leave it off (the
 * default), so that nothing depends on the host clock. */
SIM_FTDI_API void sim_ftdi_follow_host_clock(int follow);
/* Host time that the host's clock did not show: a wait a test let pass at once. While the bridge
 * follows the host's clock, it passes for the devices as the host's own time between two
 * transfers does (from the first transfer on); otherwise nothing. */
SIM_FTDI_API void sim_ftdi_host_time_passed(double seconds);

/* ---- devices on the SPI bus (clock pin 0, MOSI pin 1, MISO pin 2) ---- */
/* A loop-back device selected by `select_pin` (0-15): it answers each byte with the byte
 * it received. */
SIM_FTDI_API void sim_ftdi_attach_loopback(int select_pin, int active_low);
SIM_FTDI_API void sim_ftdi_detach_devices(void);

/* ---- counters, logs, state ---- */
SIM_FTDI_API void sim_ftdi_get_counters(sim_ftdi_counters* out);
/* Clears the counters, the call log and the write log. */
SIM_FTDI_API void sim_ftdi_clear_counters(void);
/* The D2XX calls since the last clear, comma-separated. Copies at most size - 1 characters
 * and a terminator; returns the full length. */
SIM_FTDI_API size_t sim_ftdi_call_log(char* buffer, size_t size);
/* The bytes of each FT_Write since the last clear (as accepted). */
SIM_FTDI_API size_t sim_ftdi_write_log_count(void);
/* Copies at most `size` bytes of write `index`; returns that write's full length (0 past the end). */
SIM_FTDI_API size_t sim_ftdi_write_log_entry(size_t index, uint8_t* buffer, size_t size);
SIM_FTDI_API void sim_ftdi_get_state(sim_ftdi_state* out);
/* Clock periods clocked on the bus since the reset, and the bus time they took. */
SIM_FTDI_API uint64_t sim_ftdi_bus_clocks(void);
SIM_FTDI_API double sim_ftdi_bus_seconds(void);

#ifdef __cplusplus
}
#endif

#endif /* SIM_CONTROL_FTDI_H */
