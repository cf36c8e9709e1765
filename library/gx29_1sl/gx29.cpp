/*
 * Connects a chip object to its adapter, either a HID one through hid_ or a BiSS master through
 * biss_, and keeps its configuration. eOpen must come first, as it fills the bissHandle_ that the
 * BiSS calls use. eSetInterface gives back what was held, then goes to selectHid or selectBiss;
 * interface_ takes the new number only on success, and a failed selection ends in failSelection,
 * which leaves no interface selected. Later configuration and information calls go by interface_.
 */
#include "library/gx29_1sl/gx29.h"

#include "library/common/text_copy.h"
#include "library/gx29_1sl/gx29_error_log.h"
#include "library/gx_family/gx_biss_selection.h"
#include "library/gx_family/gx_chip_image_impl.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_result.h"

namespace {

namespace biss_id = chip_library::biss_id;

// Given to the adapter when mode 3 is selected, in place of the configured value that modes 1 and
// 2 use.
constexpr std::uint32_t kHidValueMode3 = 1000;
constexpr std::uint32_t kParamAccessCode = 59;
// A master reading all ones has bit 6 set and passes.
constexpr gx::BissSelectionRules kBissSelection{kParamAccessCode, true};
// Bytes a caller's text buffer must hold; copyText writes at most 99 characters and the
// terminator.
constexpr std::size_t kInterfaceInfoSize = 100;
constexpr std::int32_t kInfoVersionText = 2;
const gx::ParamFileIdentity kParamFile{"Vt-GX29", "1.7.3", 0x7123};

}  // namespace

template class gx::ChipImage<GX29Traits>;

GX29Class::GX29Class(std::unique_ptr<chip_library::BissCalls> biss)
    : ChipImage(kParamFile), biss_(std::move(biss)), log_(gx29ErrorTable()) {
    data_.SetConfigValue(kGx29ConfigSlaveCount, 1);
}

GX29Class::~GX29Class() {
    if (bissHandle_ != 0 && biss_) {
        biss_->Close(bissHandle_);
    }
    hid_.close();
}

int GX29Class::eOpen() {
    return gx::convertBissStatus(static_cast<std::uint32_t>(biss_->Open(&bissHandle_)));
}

int GX29Class::eSetErrorLog(int code) {
    return log_.log(code, data_.correctedFlags());
}

bool GX29Class::hidSelected() const {
    return interface_ == kGx29HidMode1 || interface_ == kGx29HidMode2 || interface_ == kGx29HidMode3;
}

// ---- Interface selection ------------------------------------------------------------------------

int GX29Class::eSetInterface(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial) {
    // interface_ still names the former interface here. After a failed selection it is none, and
    // failSelection has already released the master.
    if (interface_ != kGx29None) {
        biss_->SetInterface(bissHandle_, biss_id::kNone, "");
    }
    // Whatever is recorded, an adapter held from before is given back first.
    hid_.release();
    if (interfaceNumber == kGx29HidMode1 || interfaceNumber == kGx29HidMode2 ||
        interfaceNumber == kGx29HidMode3) {
        return selectHid(interfaceNumber);
    }
    // Deselecting also ends bank access, in the stored configuration as well as in the flag, so
    // that the two agree.
    if (interfaceNumber == kGx29None) {
        data_.SetConfigValue(kGx29ConfigBankAccess, 0);
        bankAccess_ = false;
        i2cBridge_ = false;
    }
    return selectBiss(interfaceNumber, serial);
}

int GX29Class::letOpenedAdapterGo() {
    return failSelection(gx::kNoConnection);
}

int GX29Class::failSelection(int code) {
    hid_.release();
    biss_->SetInterface(bissHandle_, biss_id::kNone, "");
    interface_ = kGx29None;
    return code;
}

int GX29Class::selectHid(std::uint32_t interfaceNumber) {
    // Modes 1 and 2 look for an adapter of kind B first, mode 3 for one of kind A.
    const bool mode3 = interfaceNumber == kGx29HidMode3;
    const int result = hid_.select(!mode3, mode3 ? kHidValueMode3 : data_.config(kGx29ConfigHidValue),
                                   mode3 ? 3 : static_cast<int>(interfaceNumber), mode3);
    if (result != gx::kOk) {
        return failSelection(result);
    }
    interface_ = interfaceNumber;
    return gx::kOk;
}

int GX29Class::selectBiss(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial) {
    // A number that is none of the three goes on as biss_id::kNone, which is also how kGx29None
    // deselects.
    const std::uint32_t bissInterface = interfaceNumber == kGx29Zi3v   ? biss_id::kZi3v
                                        : interfaceNumber == kGx29Ru4z ? biss_id::kRu4z
                                        : interfaceNumber == kGx29Vo5z ? biss_id::kVo5z
                                                                       : biss_id::kNone;
    // Cleared before the attempt, so no marker outlives the former interface even when the
    // selection fails.
    slaves_.enableMarker.fill(0);
    const int result =
        gx::selectBissMaster(*biss_, bissHandle_, bissInterface, serial, data_, kBissSelection);
    if (result != gx::kOk) {
        return failSelection(result);
    }
    if (interfaceNumber != kGx29None) {
        // The channels have to be read before carry(slaveCount_) is asked, since its answer
        // chooses the frame.
        masterChannels_.read(*biss_, bissHandle_);
        // Position frames, or on a line whose sensor frame the master does not carry the
        // register-access frame that reaches its chips; a failure leaves the set-up pending for
        // the next transfer.
        ulConfigBiss(masterChannels_.carry(slaveCount_) ? gx::kLinkPositions : gx::kLinkRegisters);
    }
    interface_ = interfaceNumber;
    return gx::kOk;
}

int GX29Class::eGetInterface(std::int32_t* interfaceNumber) const {
    if (interfaceNumber != nullptr) {
        *interfaceNumber = static_cast<std::int32_t>(interface_);
    }
    return gx::kOk;
}

// ---- Configuration and information ------------------------------------------------------------

int GX29Class::eSetConfig(std::uint32_t index, std::int32_t value) {
    // From here on the value is unsigned: -1 is tested as 4294967295.
    const auto v = static_cast<std::uint32_t>(value);
    if (!gx::linkConfigTaken(index, v)) {
        return gx::kBadValue;  // a clock or frame-rate code no master takes: the old value stays
    }
    if (data_.SetConfigValue(index, v) != gx::kOk) {
        return gx::kBadParameter;
    }
    if (index == kGx29ConfigBankAccess) {
        bankAccess_ = v != 0;
    }
    // The value is stored by now, so it stays in data_ even when the adapter call fails, and the
    // next selection of mode 1 or 2 uses it.
    if (index == kGx29ConfigHidValue && hidSelected() && hid_.setValue(v) != 0) {
        return gx::kUsbFailure;
    }
    return gx::kOk;
}

int GX29Class::eGetConfig(std::uint32_t index, std::uint32_t* value) const {
    return data_.GetConfigValue(index, value);
}

int GX29Class::eGetInterfaceInfo(std::int32_t kind, char* text) {
    if (hidSelected() && kind == kInfoVersionText) {
        chip_library::copyText(text, kInterfaceInfoSize, hid_.versionText());
        return gx::kOk;
    }
    // The range test needs the three BiSS interface numbers to stay consecutive, with the HID
    // modes outside them.
    if (interface_ < kGx29Zi3v || interface_ > kGx29Vo5z || (kind != 0 && kind != 1)) {
        return gx::kBadParameter;
    }
    // Zeroed, so a call that writes nothing yields an empty text; the copy is made whatever the
    // status.
    char info[kInterfaceInfoSize + 1] = {};
    const int status = biss_->GetInterfaceInfo(bissHandle_, static_cast<std::uint32_t>(kind), info);
    chip_library::copyText(text, kInterfaceInfoSize, info);
    return gx::convertBissStatus(static_cast<std::uint32_t>(status));
}
