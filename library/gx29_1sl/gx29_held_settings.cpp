// The host settings a GX29 procedure changes for its own work and could not give back: held for
// the chip they were taken from and given back into that chip alone, by the next call that reaches
// it (the exports decide which chips a call reaches), and at Close.
#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_result.h"

namespace {

constexpr std::uint32_t kParamSsi = 38;

}  // namespace

int GX29Class::giveBackHeld() {
    return held_.settle(bissSlave());
}

int GX29Class::giveBackAllHeld() {
    return held_.settleAll();
}

int GX29Class::writeHeld(std::uint32_t slave, gx::HeldSetting setting, std::uint32_t value) {
    return gx::onSlave(data_, slave, [&] {
        if (setting == gx::HeldSetting::kBankRegister) {
            const int r = ulConfigBiss(gx::kLinkRegisters);
            return r != gx::kOk ? r : selectBank(static_cast<int>(value), true);
        }
        // The SSI mode goes back as the parameter write of parameter 38 sends it: SSI frames
        // from then on.
        data_.SetInternalValue(gx::kReconfigurationPending, 1);
        data_.SetInternalValue(gx::kSsiMode, 1);
        return eWriteWord(ssiModeWord(), static_cast<std::int32_t>(value), gx::kLinkRegisters);
    });
}

std::uint32_t GX29Class::ssiModeWord() const {
    std::uint32_t word = 0;
    data_.GetParamInfo(kParamSsi, &word, nullptr);
    return word;
}
