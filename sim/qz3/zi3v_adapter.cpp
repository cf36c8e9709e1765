// The simulated ZI3V adapter: the QZ3 chip as a device on the simulated bridge's SPI bus, and
// the C control surface. Built into the simulated libftd2xx.so.
#include <memory>

#include "sim/control_ftdi.h"
#include "sim/control_qz3.h"
#include "sim/ftdi/bridge.h"
#include "sim/ftdi/spi_device.h"
#include "sim/qz3/qz3_chip.h"

namespace sim::qz3 {
namespace {

constexpr int kSelectPin = 3;

Chip& chip() {
    // Never destroyed: a host may still close its adapters from its own exit handlers, after
    // this library's statics would have gone.
    static Chip& instance = *new Chip(sim::biss::defaultBus());
    return instance;
}

class Qz3Device : public sim::ftdi::SpiDevice {
public:
    void select(bool selected) override { chip().select(selected); }
    std::uint8_t exchange(std::uint8_t mosi) override { return chip().exchange(mosi); }
    void clocked(std::uint64_t clocks, double hertz) override { chip().clocked(clocks, hertz); }
    void idle(double seconds) override { chip().advance(seconds); }
};

}  // namespace
}  // namespace sim::qz3

extern "C" {

void sim_zi3v_reset(void) {
    sim_ftdi_reset();
    sim_ftdi_set_description("ZI3V A");
    sim::qz3::chip().reset();
    sim::ftdi::attachSpiDevice(std::make_shared<sim::qz3::Qz3Device>(), sim::qz3::kSelectPin, true);
}

void sim_qz3_set_identity(uint8_t version, uint8_t revision) {
    sim::qz3::chip().setIdentity(version, revision);
}

uint8_t sim_qz3_peek_register(uint8_t address) {
    return sim::qz3::chip().peek(address);
}

void sim_qz3_set_stuck_bits(uint8_t address, uint8_t mask, uint8_t level) {
    sim::qz3::chip().setStuckBits(address, mask, level);
}

void sim_qz3_set_hang(int hang) {
    sim::qz3::chip().setHang(hang != 0);
}

void sim_qz3_set_line_stuck(int stuck) {
    sim::qz3::chip().setLineStuck(stuck != 0);
}

uint64_t sim_qz3_frame_count(void) {
    return sim::qz3::chip().frameCount();
}

uint64_t sim_qz3_reduced_frame_count(void) {
    return sim::qz3::chip().reducedFrameCount();
}

void sim_qz3_advance(double seconds) {
    sim::qz3::chip().advance(seconds);
}

double sim_qz3_bus_seconds(void) {
    return sim::qz3::chip().now();
}
}
