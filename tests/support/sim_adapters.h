// The three simulated adapters as a chip library's end-to-end tests put them on the desk: the
// ZI3V (FTDI bridge with a QZ3Z master) and the RU4Z and VO5Z (libusb with a QZ4 master), each
// with a master that the chip libraries accept. Slaves are set up on the BiSS bus separately.
#pragma once

#include <cstdint>
#include <ostream>

#include "sim/control.h"

namespace test_support {

struct SimAdapter {
    const char* name;
    std::uint32_t interfaceNumber;  ///< of the BISS_ layer: 4 ZI3V, 5 RU4Z, 6 VO5Z
    void (*prepare)();
    void (*setIdentity)(std::uint8_t version, std::uint8_t revision);
    /// Damages a master register: the bits of `mask` read back as those of `level`.
    void (*setStuckBits)(std::uint8_t address, std::uint8_t mask, std::uint8_t level);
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

inline void prepareQz4(std::uint16_t productId, const char* manufacturer, const char* product) {
    sim_usb_reset();
    sim_qz4_use_for_new_adapters(1);
    usbAdapter = sim_usb_add_adapter(0x1209, productId, manufacturer, product, "QZ4-0042");
    sim_qz4_set_identity(usbAdapter, 0x44, 0x01);  // bit 6 set: a QZ4 the libraries take
    sim_usb_set_multi_cycle_limit(usbAdapter, 100000);
}
inline void prepareRu4z() {
    prepareQz4(0x0003, "Vt-Design", "Lanternix");
}
inline void prepareVo5z() {
    prepareQz4(0x3101, "Maker", "VO5Z");
}
inline void identityQz4(std::uint8_t version, std::uint8_t revision) {
    sim_qz4_set_identity(usbAdapter, version, revision);
}
inline void stuckBitsQz4(std::uint8_t address, std::uint8_t mask, std::uint8_t level) {
    sim_qz4_set_stuck_bits(usbAdapter, address, mask, level);
}

}  // namespace sim_adapters

inline constexpr SimAdapter kSimAdapters[] = {
    {"ZI3V", 4, sim_adapters::prepareZi3v, sim_adapters::identityZi3v, sim_adapters::stuckBitsZi3v},
    {"RU4Z", 5, sim_adapters::prepareRu4z, sim_adapters::identityQz4, sim_adapters::stuckBitsQz4},
    {"VO5Z", 6, sim_adapters::prepareVo5z, sim_adapters::identityQz4, sim_adapters::stuckBitsQz4},
};

}  // namespace test_support
