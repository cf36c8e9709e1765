/*
 * Identifies and tests the BiSS master behind a handle, then prepares its registers and data
 * channels for sensor frames. checkMaster yields the version and revision that sensorMasterSetup
 * later takes to choose its register writes. Set-up traffic passes each status through a
 * SetupCalls object and carries on after a failure, so the caller judges the whole sequence at the
 * end. configMaster adds a read-back to a write, and clearBank relies on it to decide whether to
 * go on.
 */
#include "library/common/master_setup.h"

namespace chip_library {

namespace {

constexpr std::uint32_t kTestRegister = 0xE2;
constexpr std::uint32_t kTestValue = 0x11;
constexpr std::uint8_t kBankControl = 0xF4;

/// Master register traffic of the sensor set-up, each status noted.
struct MasterAccess {
    // References only: the caller's BissCalls and SetupCalls must outlive this helper, and the
    // statuses land in the caller's object.
    BissCalls& biss;
    int handle;
    SetupCalls& calls;

    void write(std::uint32_t address, std::uint32_t value) {
        calls(biss.WriteMasterRegister(handle, address, value));
    }
    bool config(std::uint32_t address, std::uint32_t value) {
        return configMaster(biss, handle, static_cast<std::uint8_t>(address),
                            static_cast<std::uint8_t>(value), calls);
    }
};

/// Clears memory bank `bank` of a QZ3 of version 0x83: its select register (0xC0 + 4·bank) set to
/// 0x80 and, when that reads back, the bank's 8 + 8 registers cleared twice with a latch pulse on
/// 0xF4 after each pass.
void clearBank(MasterAccess& master, std::uint32_t bank) {
    const auto select = static_cast<std::uint8_t>(0xC0 + 4 * bank);
    // Without the read-back of 0x80 the bank's registers are left untouched; the statuses are
    // already noted.
    if (!master.config(select, 0x80)) {
        return;
    }
    master.config(kBankControl, 0);
    for (int pass = 0; pass < 2; ++pass) {
        // Each bank covers two ranges of eight: bank 1 clears 0x08 to 0x0F here and 0x48 to 0x4F
        // in the next loop.
        for (std::uint32_t r = 8 * bank; r < 8 * bank + 8; ++r) {
            master.config(r, 0);
        }
        for (std::uint32_t r = 0x40 + 8 * bank; r < 0x48 + 8 * bank; ++r) {
            master.config(r, 0);
        }
        master.config(kBankControl, 0x20);
    }
    master.config(kBankControl, 0);
    master.config(select, 0);
}

/// The register test of `checkMaster`: true when master register 0xE2 keeps 0x11, its value
/// then written back.
bool masterRegisterTest(BissCalls& biss, int handle) {
    std::uint32_t saved = 0;
    if (biss.ReadMasterRegister(handle, kTestRegister, &saved) != 0) {
        return false;
    }
    biss.WriteMasterRegister(handle, kTestRegister, kTestValue);
    std::uint32_t readBack = 0;
    if (biss.ReadMasterRegister(handle, kTestRegister, &readBack) != 0 || readBack != kTestValue) {
        return false;
    }
    biss.WriteMasterRegister(handle, kTestRegister, saved);
    return true;
}

}  // namespace

bool configMaster(BissCalls& biss, int handle, std::uint8_t address, std::uint8_t value, SetupCalls& calls) {
    calls(biss.WriteMasterRegister(handle, address, value));
    std::uint32_t readBack = 0;
    // The read is made even when the write failed, so its status is noted too. The value counts
    // only after a successful read, since readBack starts at 0 and would otherwise pass for a
    // written 0.
    return calls(biss.ReadMasterRegister(handle, address, &readBack)) == 0 && readBack == value;
}

bool configMaster(BissCalls& biss, int handle, std::uint8_t address, std::uint8_t value) {
    SetupCalls unjudged;  // outside a set-up only the read-back decides
    return configMaster(biss, handle, address, value, unjudged);
}

MasterCheck checkMaster(BissCalls& biss, int handle, bool allOnesIsAMaster, MasterIdentity* identity) {
    *identity = {};
    if (biss.GetComParam(handle, biss_id::kMasterVersion, &identity->version) != 0) {
        // Zeroed again so that a failed read counts as no master, whatever the call left in the
        // field.
        identity->version = 0;
    }
    if (biss.GetComParam(handle, biss_id::kMasterRevision, &identity->revision) != 0) {
        identity->revision = 0;
    }
    const std::uint32_t version = identity->version;
    // 0xFF has bit 6 set, so it would pass the test for known versions below; it has to be turned
    // away here first.
    if (version == 0 || (version == 0xFF && !allOnesIsAMaster)) {
        return MasterCheck::noMaster;
    }
    // 0x83 and 0x84 have bit 6 clear, which is why they are named one by one. 0x83 with revision 0
    // ends as unsupported, and so does a 0x83 whose revision could not be read.
    const bool known =
        (version == 0x83 && identity->revision != 0) || version == 0x84 || (version & 0x40u) != 0;
    if (!known) {
        return MasterCheck::unsupported;
    }
    return masterRegisterTest(biss, handle) ? MasterCheck::accepted : MasterCheck::registerTestFailed;
}

void MasterChannels::read(BissCalls& biss, int handle) {
    std::uint32_t count = 0;
    // The local count is used only on success, so a failed query replaces an earlier master's
    // count with the full line of 8.
    count_ = biss.GetComParam(handle, biss_id::kMaxDataChannels, &count) == 0 ? count : kLine;
}

// Channels are handled independently, and a first of 8 or more touches nothing and returns 0.
int clearDataChannelsFrom(BissCalls& biss, int handle, std::uint32_t first) {
    SetupCalls calls;
    for (std::uint32_t channel = first; channel < MasterChannels::kLine; ++channel) {
        std::uint32_t length = 0;
        // A channel whose length cannot be read is skipped like an unused one, but its status is
        // noted and the later channels are still cleared.
        if (calls(biss.GetFrameParam(handle, channel, biss_id::kChannelLength, &length)) != 0 || length == 0) {
            continue;
        }
        calls(biss.SetFrameParam(handle, channel, biss_id::kChannelLength, 0));
        calls(biss.SetFrameParam(handle, channel, biss_id::kCrcPolynomial, 0));
        calls(biss.SetFrameParam(handle, channel, biss_id::kCrcInverted, 0));
    }
    return calls.first();
}

void sensorMasterSetup(BissCalls& biss, int handle, std::uint32_t version, std::uint32_t revision,
                       std::uint32_t banks, SetupCalls& calls) {
    MasterAccess master{biss, handle, calls};
    master.write(0xE0, 0);
    master.write(0xE1, 0);
    master.write(0xE2, 0);
    // The only read-back among these fixed writes; its result is dropped, so a mismatch alone
    // leaves no trace in calls.
    master.config(0xE3, 0);
    master.write(0xE4, 0);
    master.write(0xE5, 0xC0);
    master.write(0xE9, 0);
    if (version == 0x83 && revision != 0) {
        // Banks must not exceed 8: bank 7 ends at 0x3F and 0x7F, while bank 8 would run into 0x40
        // and take 0xE0, written above, as its select register.
        for (std::uint32_t bank = 0; bank < banks; ++bank) {
            clearBank(master, bank);
        }
    }
    // Never runs together with the bank clearing, as 0x83 has bit 6 clear.
    if ((version & 0x40u) != 0) {
        master.write(0xEF, 0);
        master.write(0xF5, 0);
    }
}

}  // namespace chip_library
