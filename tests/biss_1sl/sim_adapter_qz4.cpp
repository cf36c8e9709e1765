// The simulated RU4Z and VO5Z: libusb with the QZ4 chip.
#include <chrono>

#include "sim/control.h"
#include "sim_adapter.h"
#include "support/fake_time_source.h"

namespace test_biss1sl {

struct SimulatedAdapter::State {
    test_support::FakeTimeSource clock;
};

std::vector<std::uint32_t> simulatedInterfaces() {
    return {5, 6};
}

SimulatedAdapter::SimulatedAdapter(std::uint32_t interfaceNumber) : state_(std::make_unique<State>()) {
    // Every poll moves time on a little, so that waits on the chip end without real waiting.
    state_->clock.setTick(std::chrono::microseconds(100));
    sim_usb_reset();
    sim_qz4_use_for_new_adapters(1);
    // The RU4Z must carry the labels that the driver checks; the VO5Z is not checked.
    if (interfaceNumber == 5) {
        sim_usb_add_adapter(0x1209, 0x0003, "Vt-Design", "Lanternix", "QZ4-0001");
    } else {
        sim_usb_add_adapter(0x1209, 0x3101, "Maker", "VO5Z", "QZ4-0001");
    }
}

SimulatedAdapter::~SimulatedAdapter() {
    sim_usb_reset();
}

std::string SimulatedAdapter::name(std::uint32_t interfaceNumber) {
    return interfaceNumber == 5 ? "RU4Z" : "VO5Z";
}

}  // namespace test_biss1sl
