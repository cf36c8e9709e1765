// The GX29 chip object behind one handle: its register image and configuration, its error ring,
// one BiSS connection and at most one GX HID adapter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "library/common/biss_calls.h"
#include "library/gx29_1sl/gx29_data_class.h"
#include "library/gx29_1sl/gx_error_log.h"
#include "library/gx29_1sl/gx_hid_link.h"

/// Interfaces of the GX29 chip object.
enum GX29Interface : std::uint32_t {
    kGx29None = 0,
    kGx29HidMode1 = 1,
    kGx29HidMode2 = 2,
    kGx29Zi3v = 3,
    kGx29Ru4z = 4,
    kGx29Vo5z = 5,
    kGx29HidMode3 = 6,
};

/// Configuration values the chip object gives a meaning.
enum GX29Config : std::uint32_t {
    kGx29ConfigHidValue = 0,
    kGx29ConfigMasterVersion = 1,
    kGx29ConfigMasterRevision = 2,
    kGx29ConfigSlaveCount = 3,
    kGx29ConfigSlaveIndex = 4,
    kGx29ConfigBankAccess = 9,
};

class GX29Class {
public:
    explicit GX29Class(std::unique_ptr<chip_library::BissCalls> biss);
    ~GX29Class();
    GX29Class(const GX29Class&) = delete;
    GX29Class& operator=(const GX29Class&) = delete;

    /// Opens the BiSS connection; its mapped status.
    int eOpen();

    int eSetInterface(std::uint32_t interfaceNumber, const char* serial);
    int eGetInterface(std::int32_t* interfaceNumber) const;
    int eSetConfig(std::uint32_t index, std::int32_t value);
    int eGetConfig(std::uint32_t index, std::uint32_t* value) const;
    /// text: at least 100 bytes (at most 99 characters and a terminator are written).
    int eGetInterfaceInfo(std::int32_t kind, char* text);

    int eUseRevision(std::uint32_t revision);
    int eValueOfUsedRevision(std::uint32_t* revision) const;
    int eGetParam(std::uint32_t param, std::uint32_t* high, std::uint32_t* low) const;
    int eGetRegister(std::uint32_t address, std::int32_t* value) const;
    /// The parameter file of the image: 25 without a revision in use.
    int eSaveParams(const char* fileName, const char* comment) const;
    int eLoadParams(const char* fileName, char* annotation);

    /// Records a nonzero code in the ring; returns it.
    int eSetErrorLog(int code);
    const gx::ErrorLog& errorLog() const { return log_; }

    GX29DataClass& data() { return data_; }
    const GX29DataClass& data() const { return data_; }
    const gx::HidLink& hid() const { return hid_; }
    bool bankAccess() const { return bankAccess_; }

private:
    bool hidSelected() const;
    int selectHid(std::uint32_t interfaceNumber);
    int selectBiss(std::uint32_t interfaceNumber, const char* serial);
    /// Undoes a failed selection: adapter released, BiSS connection at interface 0, none recorded.
    int failSelection(int code);

    // The register image and configuration come first; the chip object's own state follows.
    GX29DataClass data_;
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::uint32_t interface_ = kGx29None;
    int bissHandle_ = 0;
    std::uint32_t slaveCount_ = 1;
    std::array<std::uint8_t, 8> gx29Slaves_{};    // slaves that answered as a GX29 on detection
    std::array<std::uint8_t, 8> slaveEnabled_{};  // the per-slave enable markers of the link set-up
    std::uint32_t dynamicAddress_ = 0;
    int interleavedState_ = 0;
    std::uint32_t cachedHighByte_ = 0xFFFF;
    std::uint16_t chipId_ = 0;
    std::uint16_t chipRevision_ = 0;
    bool bankAccess_ = false;
    bool i2cBridge_ = false;
    gx::HidLink hid_;
    gx::ErrorLog log_;
    int selectedBank_ = -1;
};
