// Handle table, dispatcher and call status, through the BISS_ functions and DllCore.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "biss_1sl/biss_interface.h"
#include "biss_1sl/version.h"

namespace {

// Reads the status shared by all calls, so use it before the next call replaces it.
std::string statusDetails() {
    return DllCore.eventStatus().Details();
}

// Runs each test against an initially empty handle table, since several tests rely on the first
// handle being 1. Handles listed in opened are closed afterwards, which keeps the next test's
// precondition true.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DllCore.size(), 0u) << "a test left connections open"; }
    void TearDown() override {
        for (int h : opened) {
            BISS_Close(h);
        }
    }
    int open() {
        // A value that no successful open returns, so a handle left unwritten would stand out.
        int h = -7;
        EXPECT_EQ(BISS_Open(&h), 0);
        opened.push_back(h);
        return h;
    }
    /// Runs a callable as a dispatched call on the handle and returns the status id.
    int run(int handle, std::function<void()> work) {
        // The callable ignores the connection it is handed; what matters is that the dispatcher
        // resolves the handle, runs the work and turns its outcome into the status. The cast below
        // makes -1 arrive as 4294967295.
        zemo::BissInterfaceEvent<zemo::BISS_Dll::BISSConnection> event(
            [&](std::shared_ptr<zemo::BISS_Dll::BISSConnection>) { work(); });
        DllCore.userEventDispatcher().TransferEvent(static_cast<std::uint32_t>(handle), event);
        return DllCore.eventStatus().Id();
    }
    // Handles for TearDown to close. A test that closes one itself takes it out of this list.
    std::vector<int> opened;
};

TEST_F(Dispatcher, HandlesRunFromOneAndAreNeverShared) {
    const int a = open();
    const int b = open();
    const int c = open();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Mark each connection through a parameter, so calls can be told apart.
    ASSERT_EQ(BISS_SetComParam(a, eBISS_SLAVE_ID, 1), 0);
    ASSERT_EQ(BISS_SetComParam(c, eBISS_SLAVE_ID, 3), 0);

    EXPECT_EQ(BISS_Close(b), 0);
    // Index 1 is b, which has just been closed.
    opened.erase(opened.begin() + 1);
    const int d = open();
    // Whether b's number is used again is left open; the new handle only has to be positive and
    // differ from the live ones.
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);
    EXPECT_GT(d, 0);
    ASSERT_EQ(BISS_SetComParam(d, eBISS_SLAVE_ID, 4), 0);

    // Each connection must still answer with its own mark. A new connection stored over a live one
    // would lose the 1 or the 3.
    for (auto [handle, slave] : {std::pair{a, 1u}, {c, 3u}, {d, 4u}}) {
        std::uint32_t value = 99;
        EXPECT_EQ(BISS_GetComParam(handle, eBISS_SLAVE_ID, &value), 0);
        EXPECT_EQ(value, slave) << "handle " << handle;
    }
}

TEST_F(Dispatcher, AConnectionIsNeverStoredOverALiveOne) {
    const int h = open();
    ASSERT_EQ(BISS_SetComParam(h, eBISS_SLAVE_ID, 6), 0);
    // A taken number is refused with an exception instead of replacing the connection, so the
    // slave id of 6 set above survives.
    EXPECT_THROW(DllCore.CreateInstance(h), std::invalid_argument);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetComParam(h, eBISS_SLAVE_ID, &value), 0);
    EXPECT_EQ(value, 6u);
    // A free number is accepted even when it leaves a gap after the handles in use.
    EXPECT_EQ(DllCore.CreateInstance(h + 10), h + 10);
    opened.push_back(h + 10);
}

TEST_F(Dispatcher, ClosingTwiceReportsTheHandle) {
    const int h = open();
    // The test closes the handle itself, so TearDown must not do it again.
    opened.clear();
    EXPECT_EQ(BISS_Close(h), 0);
    EXPECT_EQ(BISS_Close(h), 1);
    EXPECT_EQ(DllCore.eventStatus().Type(), 3);
    EXPECT_EQ(DllCore.eventStatus().Description(), "Use the handle returned by the Open function.");
    // BISS_Close's first step is a dispatched call; Close itself then names the deletion.
    EXPECT_EQ(statusDetails(), "Can't delete handle.");
    // Close returns 0 even for a handle that is already gone; the details have to be read from the
    // status.
    EXPECT_EQ(DllCore.Close(h), 0);
    EXPECT_EQ(statusDetails(), "Can't delete handle.");
}

TEST_F(Dispatcher, UnknownHandlesAreNamedUnsignedAndNotLogged) {
    const int h = open();
    struct Case {
        int handle;
        const char* details;
    };
    // The last case expects the number 2 because the only open handle is 1, which holds as long as
    // the table was empty at the start.
    for (const Case& c :
         {Case{0, "Can't use handle value 0."}, Case{-1, "Can't use handle value 4294967295."},
          Case{h + 1, "Can't use handle value 2."}}) {
        bool ran = false;
        EXPECT_EQ(run(c.handle, [&] { ran = true; }), 1);
        EXPECT_FALSE(ran);
        EXPECT_EQ(statusDetails(), c.details);
    }
    // A log belongs to a connection, and a call on an unknown handle has none, so the open
    // neighbour's log must stay empty.
    EXPECT_EQ(DllCore.getPointer(h)->errorLog().size(), 0u);
}

TEST_F(Dispatcher, EveryThrownThingBecomesStatusAndLogEntry) {
    const int h = open();
    // One thrower with the status it must produce. Library exceptions keep their own id and text,
    // standard ones become 15 with their message after a prefix, and other types become 15 with
    // the prefix alone.
    struct Case {
        std::function<void()> thrower;
        int id;
        int type;
        std::string description;
        std::string details;
    };
    const std::vector<Case> cases{
        {[] { throw zemo::RegError("slave said no"); }, 14, 5,
         "Register communication failed, the slave has rejected the access to the register.",
         "slave said no"},
        {[] { throw std::out_of_range("index 9"); }, 15, 5, "Unhandled exception.",
         "Unhandled runtime error: index 9"},
        // Something that is no standard exception: status 15 in every build, _rv included.
        {[] { throw 42; }, 15, 5, "Unhandled exception.", "Unhandled runtime error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(h, c.thrower), c.id);
        const zemo::VtException& entry = DllCore.getPointer(h)->errorLog().LastEntry();
        // The status and the newest log entry must agree in every field, so both go through the
        // same checks.
        for (const zemo::VtException* e :
             {static_cast<const zemo::VtException*>(&DllCore.eventStatus()), &entry}) {
            EXPECT_EQ(e->Id(), c.id);
            EXPECT_EQ(e->Type(), c.type);
            EXPECT_EQ(e->Description(), c.description);
            EXPECT_EQ(e->Details(), c.details);
        }
    }
    // One entry for each failure; the three cases ran on the same handle.
    EXPECT_EQ(DllCore.getPointer(h)->errorLog().size(), 3u);

    // A later success resets the status; the log keeps the failure.
    EXPECT_EQ(run(h, [] {}), 0);
    EXPECT_EQ(DllCore.eventStatus().Description(), "OK");
    EXPECT_EQ(DllCore.getPointer(h)->errorLog().LastEntry().Details(), "Unhandled runtime error");
}

TEST_F(Dispatcher, ALongRunOfFailuresKeepsTheLogBoundedWithTheNewestLast) {
    const int h = open();
    const zemo::ErrorLog& log = DllCore.getPointer(h)->errorLog();
    for (int i = 1; i <= 1000; ++i) {
        // The counter is captured by value and becomes part of the message, so each round can tell
        // its own entry from the one before. Checking inside the loop covers the rounds where the
        // log is already full and must give up an entry for the new one.
        EXPECT_EQ(run(h, [i] { throw zemo::RegError("failure " + std::to_string(i)); }), 14);
        ASSERT_EQ(log.LastEntry().Details(), "failure " + std::to_string(i));
        ASSERT_LE(log.size(), zemo::ErrorLog::kCapacity);
    }
    // The log ends exactly full, so the bound comes from dropping entries and not from emptying
    // the log.
    EXPECT_EQ(log.size(), zemo::ErrorLog::kCapacity);
}

TEST_F(Dispatcher, AnEmptyLogAnswersOk) {
    const int h = open();
    // With nothing logged, LastEntry still returns a usable entry, so callers need no check for an
    // empty log.
    const zemo::VtException& entry = DllCore.getPointer(h)->errorLog().LastEntry();
    EXPECT_EQ(entry.Id(), 0);
    EXPECT_EQ(entry.Type(), 0);
    EXPECT_EQ(entry.Description(), "OK");
    EXPECT_EQ(entry.Details(), "No error occured yet.");
}

TEST_F(Dispatcher, ACallThatClosesItsOwnHandleFinishesOnALiveConnection) {
    const int h = open();
    // The handle is closed inside the dispatched call, which leaves nothing for TearDown.
    opened.clear();
    const int status = run(h, [&] {
        DllCore.Close(h);
        // The dispatcher's reference keeps the connection alive until the call returns.
        throw zemo::Timeout("late");
    });
    // The exception thrown after the close is still translated to its own id, although the handle
    // no longer resolves.
    EXPECT_EQ(status, 13);
    EXPECT_FALSE(DllCore.IsHandleValid(h));
}

TEST(DllVersion, AnsweredWithoutAHandleAndWithoutTouchingTheStatus) {
    // Plants a failure first, so that a version query which reset or set the status would be
    // noticed by the check for 13 below.
    DllCore.eventStatus().Set(zemo::Timeout("earlier"));
    std::uint32_t minor = 0;
    std::uint32_t major = 0;
    EXPECT_EQ(BISS_GetDLLVersion(&minor, &major), 0);
#if defined(BISS_RV_LIBRARY)
    // The minor number is the second part of the version text, which differs by build; the major
    // number is 7 in each of them.
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(biss_1sl::Version::Get(), "7.1.0.1");
#elif defined(BISS_RV_FAMILY)
    EXPECT_EQ(minor, 4u);
    EXPECT_EQ(biss_1sl::Version::Get(), "7.4.0.0");
#else
    EXPECT_EQ(minor, 7u);
    EXPECT_EQ(biss_1sl::Version::Get(), "7.7.0.0");
#endif
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(DllCore.eventStatus().Id(), 13);
    // The status outlives this test, so the planted failure is removed before others run.
    DllCore.eventStatus().Reset();
}

}  // namespace
