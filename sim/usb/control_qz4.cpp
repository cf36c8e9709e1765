// The C control interface of the simulated QZ4 chip.
#include <memory>

#include "sim/control_qz4.h"
#include "usb/qz4_model.h"

namespace {

using sim::usb::Qz4Model;

/// Runs `change` on the adapter's QZ4 chip; -1 when there is none.
template <typename F>
int withChip(int adapter, F change) {
    // The cast gives null for an unknown adapter and for one whose chip is of another type, such
    // as the plain register file. The registry lock is already released when `change` runs; the
    // shared pointer keeps the chip alive meanwhile.
    const auto chip = std::dynamic_pointer_cast<Qz4Model>(sim::usb::qz4(adapter));
    if (!chip) {
        return -1;
    }
    change(*chip);
    return 0;
}

}  // namespace

extern "C" {

void sim_qz4_use_for_new_adapters(int on) {
    if (on) {
        // Each new adapter gets a model of its own, so settings made on one do not show on
        // another.
        sim::usb::setQz4Factory([](int) { return std::make_shared<Qz4Model>(); });
    } else {
        // Without a factory, new adapters fall back to the plain register file, for which the
        // calls below return -1.
        sim::usb::setQz4Factory(nullptr);
    }
}

// Attaches a fresh model, so settings and counters of an earlier one are gone.
int sim_qz4_attach(int adapter) {
    return sim::usb::attachQz4(adapter, std::make_shared<Qz4Model>()) ? 0 : -1;
}

int sim_qz4_set_identity(int adapter, uint8_t version, uint8_t revision) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.setIdentity(version, revision); });
}

int sim_qz4_set_line_delay(int adapter, uint8_t quarter_clocks) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.setLineDelay(quarter_clocks); });
}

int sim_qz4_set_busy_reads(int adapter, uint32_t reads) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.setBusyReads(reads); });
}

int sim_qz4_set_hang(int adapter, int on) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.setHang(on != 0); });
}

int sim_qz4_force_errors(int adapter, uint8_t flags, uint32_t jobs) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.forceErrors(flags, jobs); });
}

int sim_qz4_set_stuck_bits(int adapter, uint8_t address, uint8_t mask, uint8_t level) {
    return withChip(adapter, [=](Qz4Model& chip) { chip.setStuckBits(address, mask, level); });
}

int sim_qz4_get_counters(int adapter, sim_qz4_counters* counters) {
    if (counters == nullptr) {
        return -1;
    }
    return withChip(adapter, [=](Qz4Model& chip) {
        // The values below are matched to the fields of sim_qz4_counters by position, so both
        // orders must change together.
        const auto& c = chip.counters();
        *counters = sim_qz4_counters{c.frames, c.singleFrames,     c.automaticFrames, c.inits,
                                     c.breaks, c.registerAccesses, c.commands};
    });
}

int sim_qz4_clear_counters(int adapter) {
    return withChip(adapter, [](Qz4Model& chip) { chip.clearCounters(); });
}

}  // extern "C"
