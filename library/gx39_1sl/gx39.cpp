/*
 * Ties the chip image to the link that reaches the chip: it owns the BiSS connection, selects the
 * HID adapter or a BiSS master, and answers configuration and information calls according to the
 * interface recorded in interface_. eOpen comes before a BiSS selection, which passes on the
 * bissHandle_ it fills. A selection first lets go of what was in use and records the new interface
 * only at its end. When the adapter or master cannot be selected, failSelection leaves none
 * recorded.
 */
#include "library/gx39_1sl/gx39.h"

#include "library/common/text_copy.h"
#include "library/gx_family/gx_biss_selection.h"
#include "library/gx_family/gx_chip_image_impl.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_result.h"
#include "library/gx39_1sl/gx39_error_log.h"

namespace {

namespace biss_id = chip_library::biss_id;

constexpr int kHidMode = 2;
constexpr std::size_t kInterfaceInfoSize = 100;
constexpr std::int32_t kInfoVersionText = 2;
// A file without a revision line gives 0xFF, which never matches: it loads with the mismatch.
const gx::ParamFileIdentity kParamFile{"Vt-GX39", "1.0.0", 0xFF};
// A master reading all ones is not there.
constexpr gx::BissSelectionRules kBissSelection{gx39::kParamAccessCode, false};

}  // namespace

template class gx::ChipImage<GX39Traits>;

// Members initialise in declaration order, so biss_ already holds the moved pointer when link_
// takes biss_.get(). Declaring link_ above biss_ in the class would hand it a pointer not yet set.
GX39Class::GX39Class(std::unique_ptr<chip_library::BissCalls> biss)
    : ChipImage(kParamFile), biss_(std::move(biss)), log_(gx39ErrorTable()) {
    data_.SetConfigValue(kGx39ConfigSlaveCount, 1);
}

GX39Class::~GX39Class() {
    // The handle starts at 0, so an object that was never opened has nothing to close.
    if (bissHandle_ != 0 && biss_) {
        biss_->Close(bissHandle_);
    }
    hid_.close();
}

int GX39Class::eOpen() {
    return gx::convertBissStatus(static_cast<std::uint32_t>(biss_->Open(&bissHandle_)));
}

int GX39Class::eSetErrorLog(int code) {
    return log_.log(code, data_.correctedFlags());
}

// ---- Interface selection ------------------------------------------------------------------------

int GX39Class::eSetInterface(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial) {
    // This runs for HID as well as for the BiSS masters. interface_ keeps its old value here and
    // changes only when the selection below succeeds or fails.
    if (interface_ != kGx39None) {
        biss_->SetInterface(bissHandle_, biss_id::kNone, "");
    }
    hid_.release();
    return interfaceNumber == kGx39Hid ? selectHid() : selectBiss(interfaceNumber, serial);
}

int GX39Class::letOpenedAdapterGo() {
    return failSelection(gx::kNoConnection);
}

int GX39Class::failSelection(int code) {
    hid_.release();
    biss_->SetInterface(bissHandle_, biss_id::kNone, "");
    interface_ = kGx39None;
    return code;
}

int GX39Class::selectHid() {
    // The HID adapter in mode 2, of kind B when one is attached.
    const int result = hid_.select(true, data_.config(kGx39ConfigHidValue), kHidMode, false);
    if (result != gx::kOk) {
        return failSelection(result);
    }
    interface_ = kGx39Hid;
    return gx::kOk;
}

int GX39Class::selectBiss(std::uint32_t interfaceNumber, chip_library::AdapterSerial serial) {
    const std::uint32_t bissInterface = interfaceNumber == kGx39Ru4z   ? biss_id::kRu4z
                                        : interfaceNumber == kGx39Vo5z ? biss_id::kVo5z
                                                                       : biss_id::kNone;
    // Cleared before the master is tried, so the markers are gone even when the selection fails.
    slaves_.enableMarker.fill(0);
    const int result =
        gx::selectBissMaster(*biss_, bissHandle_, bissInterface, serial, data_, kBissSelection);
    if (result != gx::kOk) {
        return failSelection(result);
    }
    if (interfaceNumber != kGx39None) {
        // Position frames, with the interface still recorded as before the selection.
        ulConfigBiss(gx::kLinkPositions);
    }
    interface_ = interfaceNumber;
    return gx::kOk;
}

int GX39Class::eGetInterface(std::int32_t* interfaceNumber) const {
    if (interfaceNumber != nullptr) {
        *interfaceNumber = static_cast<std::int32_t>(interface_);
    }
    return gx::kOk;
}

// ---- Configuration and information ------------------------------------------------------------

int GX39Class::eSetConfig(std::uint32_t index, std::uint32_t value) {
    if (!gx::linkConfigTaken(index, value)) {
        return gx::kBadValue;  // a clock or frame-rate code no master takes: the old value stays
    }
    if (data_.SetConfigValue(index, value) != gx::kOk) {
        return gx::kBadParameter;
    }
    // The value is stored before the adapter gets it, so a kUsbFailure leaves the new value in the
    // configuration, where the next selectHid picks it up.
    if (index == kGx39ConfigHidValue && interface_ == kGx39Hid && hid_.setValue(value) != 0) {
        return gx::kUsbFailure;
    }
    return gx::kOk;
}

int GX39Class::eGetConfig(std::uint32_t index, std::uint32_t* value) const {
    return data_.GetConfigValue(index, value);
}

int GX39Class::eGetInterfaceInfo(std::int32_t kind, char* text) {
    if (interface_ == kGx39Hid && kind == kInfoVersionText) {
        chip_library::copyText(text, kInterfaceInfoSize, hid_.versionText());
        return gx::kOk;
    }
    if ((interface_ != kGx39Ru4z && interface_ != kGx39Vo5z) || (kind != 0 && kind != 1)) {
        return gx::kBadParameter;
    }
    // Zeroed, so the caller gets an empty string if the call writes nothing. The text is copied
    // out whatever the status, while a refused kind returns above with text untouched.
    char info[kInterfaceInfoSize + 1] = {};
    const int status = biss_->GetInterfaceInfo(bissHandle_, static_cast<std::uint32_t>(kind), info);
    chip_library::copyText(text, kInterfaceInfoSize, info);
    return gx::convertBissStatus(static_cast<std::uint32_t>(status));
}
