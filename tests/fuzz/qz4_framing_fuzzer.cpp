// The package framing of the RU4Z/VO5Z adapter's answers: any bytes arriving before the answer
// to a request (a register read, or a short multi-cycle read) end that request with its answer
// or with an exception; the next requests are answered (after a request that was answered, once
// the input has been cleared).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/biss/master/qz4/ru4z_usb_controller.h"
#include "fuzz/fuzz_check.h"
#include "sim/control_usb.h"

using biss::master::controller::Ru4zUsbController;
using namespace biss::master::controller::ru4z_usb_controller;

namespace {

constexpr std::uint8_t kAddress = 0x41;
constexpr std::uint8_t kValue = 0x5A;

int adapter = -1;

Ru4zUsbController& controller() {
    static Ru4zUsbController* const opened = [] {
        sim_usb_reset();
        adapter = sim_usb_add_adapter(VENDOR_ID, PRODUCT_ID_RU4Z, "Vt-Design", "Lanternix", "RU-0001");
        sim_usb_set_register(adapter, kAddress, kValue);
        sim_usb_set_multi_cycle_limit(adapter, 8);
        return new Ru4zUsbController(VENDOR_ID, PRODUCT_ID_RU4Z, "");  // kept for the whole run
    }();
    return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    auto& usb = controller();
    sim_usb_inject_in(adapter, data + 1, size - 1);
    bool answered = false;
    try {
        if ((data[0] & 1) == 0) {
            const auto registers = usb.readQz4Registers({kAddress});
            FUZZ_CHECK(registers.size() >= 1);
        } else {
            const auto cycles = usb.readMultiCycleQz4Registers({kAddress}, 4, 0.001, 10);
            FUZZ_CHECK(cycles.size() <= 4);
        }
        answered = true;
    } catch (const std::exception&) {
    }
    // A failed request has dropped whatever was pending. After an answered one, well-formed
    // injected answers that were not taken may still be queued, and answers carry no sequence
    // number that would tell them from the next one: the input is cleared first.
    if (answered) {
        usb.clearInputBuffer();
    }
    for (int request = 0; request < 2; ++request) {
        std::uint8_t value = 0;
        try {
            value = usb.readQz4Registers({kAddress}).at(kAddress);
        } catch (const std::exception&) {
            FUZZ_CHECK(false);
        }
        FUZZ_CHECK(value == kValue);
    }
    return 0;
}
