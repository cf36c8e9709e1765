// The simulated ZI3V adapter: the QZ3 chip as a device on the simulated bridge's SPI bus, and
// the C control surface. Built into the simulated libftd2xx.so.
#include <algorithm>
#include <memory>
#include <vector>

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

/// The chip on the bridge's bus. Each register that an SPI frame reaches is noted for the FT_Write
/// that carried it: every register a write frame (0x02) writes or a read frame (0x03) reads, from
/// its address on, and the instruction register 0xF4 for an instruction frame (0x07).
class Qz3Device : public sim::ftdi::SpiDevice {
public:
    void select(bool selected) override {
        chip().select(selected);
        byteIndex_ = 0;
    }
    std::uint8_t exchange(std::uint8_t mosi) override {
        noteRegister(mosi);
        return chip().exchange(mosi);
    }
    void clocked(std::uint64_t clocks, double hertz) override { chip().clocked(clocks, hertz); }
    void idle(double seconds) override { chip().advance(seconds); }

private:
    void noteRegister(std::uint8_t mosi) {
        constexpr std::uint8_t kWriteData = 0x02;
        constexpr std::uint8_t kReadData = 0x03;
        constexpr std::uint8_t kInstruction = 0x07;
        const unsigned index = byteIndex_++;
        if (index == 0) {
            opcode_ = mosi;
        } else if (index == 1 && opcode_ == kInstruction) {
            sim::ftdi::Bridge::instance().noteForWrite(reg::kInstruction);
        } else if (index == 1) {
            address_ = mosi;
        } else if (opcode_ == kWriteData || opcode_ == kReadData) {
            sim::ftdi::Bridge::instance().noteForWrite(address_++);
        }
    }

    unsigned byteIndex_ = 0;
    std::uint8_t opcode_ = 0;
    std::uint8_t address_ = 0;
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

size_t sim_qz3_write_registers(size_t write, uint8_t* addresses, size_t capacity) {
    const std::vector<std::uint8_t> notes = sim::ftdi::Bridge::instance().writeNotes(write);
    if (addresses != nullptr) {
        std::copy_n(notes.begin(), std::min(capacity, notes.size()), addresses);
    }
    return notes.size();
}
}
