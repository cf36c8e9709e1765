// The master check of an interface selection on the stand-in BiSS layer: the version judged, and
// the register test of master register 0xE2 with each of its transfers failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/common/master_setup.h"
#include "sim/biss/bus.h"
#include "support/bus_biss.h"

namespace {

using chip_library::MasterCheck;
using chip_library::MasterIdentity;
using test_support::BusBiss;

// The hooks return this status to fail a call and 0 to let it act as usual.
constexpr int kFailed = 12;

// The tests and the BiSS layer share one state object: a test sets the master's parameters and
// registers in link, runs the check, then reads the log and the registers back from link.
class MasterCheckTest : public ::testing::Test {
protected:
    MasterCheckTest() : link(std::make_shared<BusBiss::Shared>()), biss(sim::biss::defaultBus(), link) {}

    /// The master the BiSS layer found when it took the adapter.
    void master(std::uint32_t version, std::uint32_t revision) {
        link->com[chip_library::biss_id::kMasterVersion] = version;
        link->com[chip_library::biss_id::kMasterRevision] = revision;
    }
    // Empties the log first, so that registerTraffic() afterwards shows the transfers of this
    // check alone and not those of an earlier row.
    MasterCheck check(bool allOnesIsAMaster, MasterIdentity* identity) {
        link->log.clear();
        return chip_library::checkMaster(biss, 1, allOnesIsAMaster, identity);
    }
    // Matches on the part that the read and the write entries have in common, so the entries of
    // other calls drop out and the transfers stay in the order they were logged.
    std::vector<std::string> registerTraffic() const {
        std::vector<std::string> traffic;
        for (const std::string& call : link->log) {
            if (call.find("MasterRegister") != std::string::npos) {
                traffic.push_back(call);
            }
        }
        return traffic;
    }

    // Must stand before biss: members are initialised in the order of their declaration, and the
    // constructor hands link to biss.
    std::shared_ptr<BusBiss::Shared> link;
    BusBiss biss;
};

// In these rows 0x83 passes from revision 1 on, 0x84 with either revision tried, and a version
// with bit 6 set whatever its revision, except that 0xFF passes only where the caller takes all
// ones for a master. So 0xC5 (1100 0101) is accepted, while 0xBF (1011 1111), with bit 6 clear, is
// unsupported.
TEST_F(MasterCheckTest, TheVersionDecidesWhichMastersAreTested) {
    struct Case {
        std::uint32_t version, revision;
        bool allOnesIsAMaster;
        MasterCheck result;
        // Equals the revision read unless bit 6 of the version is set: 0x45 with revision 7 keeps
        // 1, while 0x84 with revision 9 keeps 9.
        std::uint32_t keptRevision;
    };
    const Case cases[] = {
        {0x00, 0, false, MasterCheck::noMaster, 0},
        {0x00, 3, true, MasterCheck::noMaster, 3},
        {0xFF, 2, false, MasterCheck::noMaster, 1},  // all ones: nothing answers, though bit 6 is set
        {0xFF, 2, true, MasterCheck::accepted, 1},
        {0x83, 0, false, MasterCheck::unsupported, 0},
        {0x83, 0, true, MasterCheck::unsupported, 0},
        {0x83, 1, false, MasterCheck::accepted, 1},
        {0x83, 5, true, MasterCheck::accepted, 5},
        {0x84, 0, false, MasterCheck::accepted, 0},
        {0x84, 9, true, MasterCheck::accepted, 9},
        {0x45, 7, false, MasterCheck::accepted, 1},  // bit 6: the revision kept is 1
        {0xC5, 0, true, MasterCheck::accepted, 1},
        {0x40, 0, false, MasterCheck::accepted, 1},
        {0x82, 1, false, MasterCheck::unsupported, 1},
        {0x85, 1, true, MasterCheck::unsupported, 1},
        {0x10, 1, false, MasterCheck::unsupported, 1},
        {0x03, 0, true, MasterCheck::unsupported, 0},
        {0xBF, 0, true, MasterCheck::unsupported, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.version << " " << c.revision << " " << c.allOnesIsAMaster);
        master(c.version, c.revision);
        link->master[0xE2] = 0x5A;
        MasterIdentity identity;
        EXPECT_EQ(check(c.allOnesIsAMaster, &identity), c.result);
        EXPECT_EQ(identity.version, c.version);
        EXPECT_EQ(identity.revision, c.revision);
        EXPECT_EQ(identity.keptRevision(), c.keptRevision);
        // Only a master the libraries drive has its register tested.
        EXPECT_EQ(registerTraffic().empty(), c.result != MasterCheck::accepted);
        EXPECT_EQ(link->master[0xE2], 0x5Au);
    }
}

/// A layer that writes its output also where the call fails.
class ScribblingBiss : public BusBiss {
public:
    using BusBiss::BusBiss;
    // As a version 0x84 would be accepted, and as a revision it would lift 0x83 to accepted, so a
    // check that used the output of a failed call could not give the results expected below.
    int GetComParam(int handle, std::uint32_t id, std::uint32_t* value) override {
        *value = 0x84;
        return BusBiss::GetComParam(handle, id, value);
    }
};

TEST_F(MasterCheckTest, AVersionOrRevisionThatCannotBeReadCountsAsZero) {
    ScribblingBiss scribbling(sim::biss::defaultBus(), link);
    master(0x83, 1);
    link->failCalls("GetComParam 0", kFailed);
    MasterIdentity identity;
    EXPECT_EQ(chip_library::checkMaster(scribbling, 1, true, &identity), MasterCheck::noMaster);
    EXPECT_EQ(identity.version, 0u);
    EXPECT_EQ(identity.revision, 1u);
    // Takes the place of the failure set before: the version is read again as 0x83, and with its
    // revision counted as 0 that master is unsupported.
    link->failCalls("GetComParam 1", kFailed);
    EXPECT_EQ(chip_library::checkMaster(scribbling, 1, true, &identity), MasterCheck::unsupported);
    EXPECT_EQ(identity.version, 0x83u);
    EXPECT_EQ(identity.revision, 0u);
}

// Register 0xE2 holds 0x5A. Each row makes one transfer of the test fail (or answer otherwise) by
// the hook, which sees the call before it acts and fails it with its status.
TEST_F(MasterCheckTest, TheRegisterTestWritesBackOnlyAValueItRead) {
    // The texts must equal the log entries, with the register in hex and the value in decimal: 17
    // is the 0x11 written as a test, 90 the 0x5A put back. The read-back has the same text as the
    // first read, so the hooks tell the two apart by the count of earlier calls.
    const std::string firstRead = "ReadMasterRegister E2";
    const std::string test = "WriteMasterRegister E2 17";
    const std::string writeBack = "WriteMasterRegister E2 90";
    struct Case {
        const char* what;
        /// Given the call and how many calls of the same text came before it: its status.
        std::function<int(BusBiss::Shared&, const std::string&, int)> hook;
        MasterCheck result;
        std::vector<std::string> traffic;
        std::uint32_t left;  ///< what register 0xE2 holds afterwards
    };
    const Case cases[] = {
        {"every transfer answers",
         nullptr,
         MasterCheck::accepted,
         {firstRead, test, firstRead, writeBack},
         0x5A},
        {"the first read fails: nothing is written",
         [&](BusBiss::Shared&, const std::string& call, int before) {
             return call == firstRead && before == 0 ? kFailed : 0;
         },
         MasterCheck::registerTestFailed,
         {firstRead},
         0x5A},
        {"the write of 0x11 fails and moves nothing: the read-back decides",
         [&](BusBiss::Shared&, const std::string& call, int) { return call == test ? kFailed : 0; },
         MasterCheck::registerTestFailed,
         {firstRead, test, firstRead},
         0x5A},
        {"the write of 0x11 reaches the master but its answer is lost: the read-back decides",
         [&](BusBiss::Shared& s, const std::string& call, int) {
             if (call == test) {
                 // Set here because a call failed by the hook does not act itself; so the master
                 // holds the new value although the caller sees an error.
                 s.master[0xE2] = 0x11;
                 return kFailed;
             }
             return 0;
         },
         MasterCheck::accepted,
         {firstRead, test, firstRead, writeBack},
         0x5A},
        {"the read-back differs: nothing is written back",
         [&](BusBiss::Shared& s, const std::string& call, int before) {
             if (call == firstRead && before == 1) {
                 s.master[0xE2] = 0x10;  // a register that does not keep bit 0
             }
             return 0;
         },
         MasterCheck::registerTestFailed,
         {firstRead, test, firstRead},
         0x10},
        {"the read-back fails: nothing is written back",
         [&](BusBiss::Shared&, const std::string& call, int before) {
             return call == firstRead && before == 1 ? kFailed : 0;
         },
         MasterCheck::registerTestFailed,
         {firstRead, test, firstRead},
         0x11},
        {"the write-back fails: the test has passed",
         [&](BusBiss::Shared&, const std::string& call, int) { return call == writeBack ? kFailed : 0; },
         MasterCheck::accepted,
         {firstRead, test, firstRead, writeBack},
         0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A master that passes the version check, so the result depends on the register test
        // alone.
        master(0x84, 0);
        link->master[0xE2] = 0x5A;
        link->fault = nullptr;
        if (c.hook) {
            // A new list for the row, so its counts start at 0. It is held by a shared_ptr because
            // the hook outlives this block and its copies must go on counting in the same list.
            auto seen = std::make_shared<std::vector<std::string>>();
            link->fault = [this, seen, hook = c.hook](const std::string& call) {
                // Counted before the call is added, so the first call of a text gets 0 and the
                // second 1.
                const auto before = std::count(seen->begin(), seen->end(), call);
                seen->push_back(call);
                return hook(*link, call, static_cast<int>(before));
            };
        }
        MasterIdentity identity;
        EXPECT_EQ(check(false, &identity), c.result);
        EXPECT_EQ(registerTraffic(), c.traffic);
        EXPECT_EQ(link->master[0xE2], c.left);
    }
}

}  // namespace
