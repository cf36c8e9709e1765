/*
 * Drives one HID adapter of either of two kinds through a single handle, where 0 means none is
 * open. Opening fixes the kind, and every later command is sent to that kind's functions, or
 * refused with a code of its own when there is no handle. Selection runs open, value, mode,
 * optional start and version in that order, and undoes what it did when a step before the version
 * fails.
 */
#include "library/gx_family/gx_hid_link.h"

#include <cstdio>

#include "library/gx_family/gx_result.h"
#include "library/gx_family/hid/hid_adapter.h"

namespace gx {

int HidLink::open(bool kindBFirst) {
    // An adapter held from before is given up first, since its handle would otherwise be
    // overwritten and never closed.
    close();
    auto openKind = [this](bool b) {
        int h = 0;
        const int r = b ? HidAdapterB_Open(&h, 1, nullptr) : HidAdapterA_Open(&h, 1, nullptr);
        if (r == HidAdapter_Ok) {
            // Handle and kind change together and only on success, so a failed attempt leaves the
            // link closed.
            handle_ = h;
            kindB_ = b;
        }
        return r;
    };
    const int first = openKind(kindBFirst);
    // Only "not found" leads to the other kind. Any other failure of the preferred kind is
    // returned as it is, and after a second attempt the caller sees that attempt's result.
    return first == HidAdapter_NotFound ? openKind(!kindBFirst) : first;
}

void HidLink::close() {
    if (handle_ != 0) {
        // The kind must still be the one the handle was opened with. Clearing the handle
        // afterwards makes a repeated call do nothing, which the destructor relies on after an
        // explicit close.
        kindB_ ? HidAdapterB_Close(handle_) : HidAdapterA_Close(handle_);
    }
    handle_ = 0;
}

void HidLink::release() {
    if (handle_ != 0) {
        // The mode command needs the open handle, so it comes before the close; its result is
        // ignored because the adapter is given up either way.
        setMode(0);
    }
    close();
}

int HidLink::select(bool kindBFirst, std::uint32_t value, int mode, bool start) {
    if (open(kindBFirst) != 0) {
        close();
        return kNoConnection;
    }
    // No mode has been set at this point, so a plain close is enough. From the next step on,
    // failures go through the release, which sends mode 0 first.
    if (setValue(value) != 0) {
        close();
        return kNoConnection;
    }
    if (setMode(mode) != 0) {
        release();
        return kNoConnection;
    }
    // The parameter hides the method of the same name, hence the explicit `this`.
    if (start && this->start() != 0) {
        release();
        return kAdapterFailure;
    }
    // The version result does not decide the selection. Starting from 0 gives the text
    // "0x00000000" when the command stores nothing.
    int v = 0;
    version(&v);
    setVersionText(v);
    return 0;
}

int HidLink::setValue(std::uint32_t value) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_SetValue(handle_, value) : HidAdapterA_SetValue(handle_, value);
}

int HidLink::setMode(int mode) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_SetMode(handle_, mode) : HidAdapterA_SetMode(handle_, mode);
}

int HidLink::start() {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_Start(handle_) : HidAdapterA_Start(handle_);
}

int HidLink::version(int* value) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_GetVersion(handle_, value) : HidAdapterA_GetVersion(handle_, value);
}

int HidLink::slaveCount(int* count) {
    // Only kind B has a slave count command; with kind A the call is refused without reaching the
    // adapter.
    if (handle_ == 0 || !kindB_) {
        return HidAdapter_Other;
    }
    return HidAdapterB_ReadSlaveCount(handle_, count);
}

int HidLink::writeRegister(std::uint32_t slave, std::uint16_t address, std::uint16_t value) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_WriteRegister(handle_, slave, address, value)
                  : HidAdapterA_WriteRegister(handle_, address, value);
}

int HidLink::readRegister(std::uint32_t slave, std::uint16_t address, int* value) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    // Only the word is asked for; the null pointers decline the remaining outputs.
    return kindB_
               ? HidAdapterB_ReadRegister(handle_, slave, address, value, nullptr, nullptr, nullptr, nullptr)
               : HidAdapterA_ReadRegister(handle_, address, value, nullptr, nullptr, nullptr, nullptr);
}

int HidLink::readPosition(std::uint32_t slave, int* position, int* field12, int* field14, int* field6) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_ReadPosition(handle_, slave, position, field12, field14, field6)
                  : HidAdapterA_ReadPosition(handle_, position, field12, field14, field6);
}

int HidLink::readCapturedPosition(std::uint32_t slave, int* position, int* field12, int* field14,
                                  int* field6) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_ReadCapturedPosition(handle_, slave, position, field12, field14, field6)
                  : HidAdapterA_ReadCapturedPosition(handle_, position, field12, field14, field6);
}

int HidLink::readNormalizedAngle(std::uint32_t slave, int* angle, int* field26, int* field6) {
    if (handle_ == 0) {
        return HidAdapter_Other;
    }
    return kindB_ ? HidAdapterB_ReadNormalizedAngle(handle_, slave, angle, field26, field6)
                  : HidAdapterA_ReadNormalizedAngle(handle_, angle, field26, field6);
}

void HidLink::setVersionText(int version) {
    char text[16];
    // The text takes 10 characters and a terminator, which fit the buffer: 0x1A2B becomes
    // "0x00001A2B".
    std::snprintf(text, sizeof text, "0x%.8X", static_cast<unsigned>(version));
    versionText_ = text;
}

}  // namespace gx
