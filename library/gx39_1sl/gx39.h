// The GX39 chip object behind one handle: its register image and configuration, its error ring,
// one BiSS connection and at most one GX HID adapter.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "library/common/biss_calls.h"
#include "library/gx29_1sl/gx_error_log.h"
#include "library/gx29_1sl/gx_hid_link.h"
#include "library/gx39_1sl/gx39_data_class.h"

/// Interfaces of the GX39 chip object.
enum GX39Interface : std::uint32_t {
    kGx39None = 0,
    kGx39Hid = 1,
    kGx39Ru4z = 2,
    kGx39Vo5z = 3,
};

/// Configuration values the chip object gives a meaning.
enum GX39Config : std::uint32_t {
    kGx39ConfigHidValue = 0,
    kGx39ConfigMasterVersion = 1,
    kGx39ConfigMasterRevision = 2,
    kGx39ConfigSlaveCount = 3,
    kGx39ConfigSlaveIndex = 4,
    kGx39ConfigBissClock = 5,
    kGx39ConfigSsiClock = 6,
    kGx39ConfigFrameRate = 7,
    kGx39ConfigClockEnable = 8,
};

class GX39Class {
public:
    explicit GX39Class(std::unique_ptr<chip_library::BissCalls> biss);
    ~GX39Class();
    GX39Class(const GX39Class&) = delete;
    GX39Class& operator=(const GX39Class&) = delete;

    /// Opens the BiSS connection; its mapped status.
    int eOpen();

    int eSetInterface(std::uint32_t interfaceNumber, const char* serial);
    int eGetInterface(std::int32_t* interfaceNumber) const;
    int eSetConfig(std::uint32_t index, std::uint32_t value);
    int eGetConfig(std::uint32_t index, std::uint32_t* value) const;
    /// text: at least 100 bytes (at most 99 characters and a terminator are written).
    int eGetInterfaceInfo(std::int32_t kind, char* text);

    int eUseRevision(std::uint32_t revision);
    int eValueOfUsedRevision(std::uint32_t* revision) const;
    int eGetParam(std::uint32_t param, std::uint32_t* high, std::uint32_t* low) const;
    int eGetRegister(std::uint32_t address, std::uint32_t* value) const;
    /// The parameter file of the image: 25 without a revision in use.
    int eSaveParams(const char* fileName, const char* comment) const;
    int eLoadParams(const char* fileName, char* annotation);

    /// Records a nonzero code in the ring; returns it.
    int eSetErrorLog(int code);
    const gx::ErrorLog& errorLog() const { return log_; }

    GX39DataClass& data() { return data_; }
    const GX39DataClass& data() const { return data_; }

private:
    int selectHid();
    int selectBiss(std::uint32_t interfaceNumber, const char* serial);
    /// Undoes a failed selection: adapter released, BiSS connection at interface 0, none recorded.
    int failSelection(int code);

    // The register image and configuration come first; the chip object's own state follows.
    GX39DataClass data_;
    std::array<std::uint8_t, 8> accessCodes_{};  // the access code written to each slave (0: none yet)
    std::unique_ptr<chip_library::BissCalls> biss_;
    std::uint32_t interface_ = kGx39None;
    int bissHandle_ = 0;
    std::uint32_t slaveCount_ = 1;
    std::array<std::uint8_t, 8> gx39Slaves_{};  // slaves the last scan recognised as a GX39
    std::uint16_t chipId_ = 0;
    std::uint16_t chipRevision_ = 0;
    gx::HidLink hid_;
    gx::ErrorLog log_;
};
