// The three simulated adapters as a chip library's end-to-end tests and benchmarks put them on
// the desk: the ZI3V (FTDI bridge with a QZ3Z master) and the RU4Z and VO5Z (libusb with a QZ4
// master), each with a master that the chip libraries accept, and their USB traffic. Slaves are
// set up on the BiSS bus separately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "sim/control.h"

namespace test_support {

/// USB traffic since the adapter's counters were last cleared.
struct UsbTraffic {
    std::uint64_t roundTrips = 0;  ///< reads (ZI3V) or IN transfers (RU4Z, VO5Z) after a write
    std::uint64_t requests = 0;    ///< packages the RU4Z/VO5Z answered; 0 on the ZI3V
    std::uint64_t writes = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesRead = 0;
};

/// The ZI3V's interface number of the BISS_ layer, for a test that compares an adapter's with it
/// without reaching the ZI3V's simulator (a program that never selects it need not link it).
inline constexpr std::uint32_t kZi3vInterface = 4;

struct SimAdapter {
    const char* name;
    std::uint32_t interfaceNumber;  ///< of the BISS_ layer: 4 ZI3V, 5 RU4Z, 6 VO5Z
    void (*prepare)();
    void (*setIdentity)(std::uint8_t version, std::uint8_t revision);
    /// Damages a master register: the bits of `mask` read back as those of `level`.
    void (*setStuckBits)(std::uint8_t address, std::uint8_t mask, std::uint8_t level);
    void (*clearCounters)();
    UsbTraffic (*traffic)();
};

inline void PrintTo(const SimAdapter& adapter, std::ostream* out) {
    *out << adapter.name;
}

namespace sim_adapters {

inline int usbAdapter = -1;

inline void prepareZi3v() {
    sim_ftdi_reset();
    sim_zi3v_reset();
    sim_qz3_set_identity(0x83, 0x01);  // a QZ3Z
}
inline void identityZi3v(std::uint8_t version, std::uint8_t revision) {
    sim_qz3_set_identity(version, revision);
}
inline void stuckBitsZi3v(std::uint8_t address, std::uint8_t mask, std::uint8_t level) {
    sim_qz3_set_stuck_bits(address, mask, level);
}
inline void clearZi3v() {
    sim_ftdi_clear_counters();
}
inline UsbTraffic trafficZi3v() {
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    return {c.round_trips, 0, c.writes, c.bytes_written, c.bytes_read};
}

/// Attaches a QZ4 adapter beside the ones attached; the controls below reach it from now on.
inline void addQz4(std::uint16_t productId, const char* manufacturer, const char* product) {
    sim_qz4_use_for_new_adapters(1);
    usbAdapter = sim_usb_add_adapter(0x1209, productId, manufacturer, product, "QZ4-0042");
    sim_qz4_set_identity(usbAdapter, 0x44, 0x01);  // bit 6 set: a QZ4 the libraries take
    sim_usb_set_multi_cycle_limit(usbAdapter, 100000);
}
inline void addRu4z() {
    addQz4(0x0003, "Vt-Design", "Lanternix");
}
inline void addVo5z() {
    addQz4(0x3101, "Maker", "VO5Z");
}
inline void prepareRu4z() {
    sim_usb_reset();
    addRu4z();
}
inline void prepareVo5z() {
    sim_usb_reset();
    addVo5z();
}
inline void identityQz4(std::uint8_t version, std::uint8_t revision) {
    sim_qz4_set_identity(usbAdapter, version, revision);
}
inline void stuckBitsQz4(std::uint8_t address, std::uint8_t mask, std::uint8_t level) {
    sim_qz4_set_stuck_bits(usbAdapter, address, mask, level);
}
inline void clearQz4() {
    sim_usb_clear_counters();
}
inline UsbTraffic trafficQz4() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return {c.round_trips, c.requests, c.out_transfers, c.out_bytes, c.in_bytes};
}

/// The simulated GX HID adapter (sim/hid) a test put on the desk, by its number, and its fault
/// controls. They are reached through these pointers, set by prepareHid, so that a program that
/// never uses the HID adapter need not link the simulated hidapi.
inline int hidAdapter = -1;
struct HidControls {
    void (*fault)(int adapter, int fault, int count);
    void (*replyLength)(int adapter, int length, int count);
    void (*unplug)(int adapter);
    void (*plug)(int adapter);
    void (*inject)(int adapter, const std::uint8_t* bytes, std::size_t length);
};
inline HidControls hid{};

/// A single-sensor GX HID adapter (kind A) as the only one attached.
inline void prepareHid() {
    sim_hid_reset();
    hidAdapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    hid = {sim_hid_fault, sim_hid_reply_length, sim_hid_unplug, sim_hid_plug, sim_hid_inject_input};
}

}  // namespace sim_adapters

inline constexpr SimAdapter kSimAdapters[] = {
    {"ZI3V", kZi3vInterface, sim_adapters::prepareZi3v, sim_adapters::identityZi3v,
     sim_adapters::stuckBitsZi3v, sim_adapters::clearZi3v, sim_adapters::trafficZi3v},
    {"RU4Z", 5, sim_adapters::prepareRu4z, sim_adapters::identityQz4, sim_adapters::stuckBitsQz4,
     sim_adapters::clearQz4, sim_adapters::trafficQz4},
    {"VO5Z", 6, sim_adapters::prepareVo5z, sim_adapters::identityQz4, sim_adapters::stuckBitsQz4,
     sim_adapters::clearQz4, sim_adapters::trafficQz4},
};
/// The adapter prepared for a host that runs a loaded chip library. The library really sleeps
/// between its transfers (after a paced burst of frames, for instance), so the bridge lets the
/// host's time pass for the ZI3V's master, as it passes for a real one.
inline void prepareForLoadedLibrary(const SimAdapter& adapter) {
    adapter.prepare();
    sim_ftdi_follow_host_clock(1);
}

inline constexpr const SimAdapter& kZi3v = kSimAdapters[0];
inline constexpr const SimAdapter& kRu4z = kSimAdapters[1];
inline constexpr const SimAdapter& kVo5z = kSimAdapters[2];

}  // namespace test_support
