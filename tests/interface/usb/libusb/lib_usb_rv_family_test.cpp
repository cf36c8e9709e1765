// The binding of the RV-family builds: one binding for all facades, created unloaded at load,
// candidates tried in order and the first one named when none loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/usb/libusb/lib_usb.h"
#include "interface/usb/libusb/lib_usb_rv_family.h"
#include "sim/control_usb.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using comm::usb::LibUsbImp;
namespace fs = std::filesystem;

sim_usb_counters counters() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return c;
}

class RvFamilyBinding : public ::testing::Test {
protected:
    void SetUp() override { sim_usb_reset(); }
    void TearDown() override {
        usb::LibUsb::libUSBImp = shared_;
        sim_usb_reset();
    }

    /// Points every facade at a binding of the test's own for the rest of the test.
    LibUsbImp& replaceBinding(const std::vector<fs::path>& candidates) {
        own_ = std::make_unique<LibUsbImp>(candidates, true, LibUsbImp::NotFoundText::FirstCandidate);
        usb::LibUsb::libUSBImp = own_.get();
        return *own_;
    }

    LibUsbImp* const shared_ = usb::LibUsb::libUSBImp;
    std::unique_ptr<LibUsbImp> own_;
};

TEST_F(RvFamilyBinding, CandidatesAreTheBareNamesThenTheLibrarysOwnFolder) {
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const auto paths = usb::LibUsb::getSharedLibraryPaths();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], fs::path("libusb-1.0.so.0"));
    EXPECT_EQ(paths[1], fs::path("libusb-1.0.so"));
    EXPECT_EQ(paths[2].filename(), fs::path("libusb-1.0.so.0"));
    EXPECT_TRUE(fs::equivalent(paths[2].parent_path(), self));
    EXPECT_EQ(paths[3].filename(), fs::path("libusb-1.0.so"));
    EXPECT_EQ(paths[3].parent_path(), paths[2].parent_path());
    // One table of file names serves both bindings of the core.
    EXPECT_EQ(&usb::LibUsb::DEFAULT_DYN_LIB_PATH, &comm::usb::LibUsb::defaultDynamicLibraryPaths());
}

TEST_F(RvFamilyBinding, TheFirstCandidateThatLoadsIsUsed) {
    struct Case {
        const char* name;
        std::vector<fs::path> candidates;
        bool simulatorUsed;  // else the sync-only library further down the list
    };
    const std::vector<Case> cases{
        // The second bare name, found through the system's search (LD_LIBRARY_PATH holds the
        // simulated libusb-1.0.so.0), wins over the library's own folder.
        {"second bare name",
         {"libusb-absent-1.0.so", "libusb-1.0.so.0", test_support::treePath(SYNC_ONLY_LIBUSB_PATH)},
         true},
        // The copy in the library's folder is used only when neither bare name loads.
        {"own folder copy",
         {"libusb-absent-1.0.so", "libusb-absent-1.0.so.0", test_support::treePath(SYNC_ONLY_LIBUSB_PATH)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceBinding(c.candidates);
        usb::LibUsb facade;
        EXPECT_EQ(counters().contexts_open, c.simulatorUsed ? 1 : 0);
        EXPECT_EQ(facade.get_version()->micro, c.simulatorUsed ? 26 : 21);
    }
}

TEST_F(RvFamilyBinding, NoCandidateLoadsNamesOnlyTheFirstAndIsTriedAgain) {
    test_support::TempFolder folder;
    const fs::path later = folder.path() / "libusb-1.0.so";
    LibUsbImp& binding = replaceBinding({"/nonexistent/libusb-1.0.so.0", later});
    try {
        usb::LibUsb facade;
        FAIL() << "loaded a library that does not exist";
    } catch (const dynamic_library::LibraryFileNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Unable to open dynamic library file: /nonexistent/libusb-1.0.so.0");
    }
    // A library installed later is found by the next attempt (a link, so that the simulator
    // this test reads is the one loaded).
    fs::create_symlink(test_support::treePath(SIM_USB_PATH), later);
    LibUsbImp::libusb_context* context = nullptr;
    ASSERT_EQ(binding.init(&context), 0);
    EXPECT_EQ(counters().contexts_open, 1);
    binding.exit(context);
}

TEST_F(RvFamilyBinding, AMissingEntryPointFailsOnlyItsOwnCallsEveryTime) {
    replaceBinding({test_support::treePath(SYNC_ONLY_LIBUSB_PATH)});
    usb::LibUsb facade;
    for (int attempt = 0; attempt < 2; ++attempt) {
        usb::LibUsb::libusb_device** list = nullptr;
        EXPECT_EQ(facade.get_device_list(&list), 0);
        facade.free_device_list(list, 1);
        EXPECT_STREQ(facade.strerror(usb::LibUsb::libusb_error::LIBUSB_ERROR_IO), "Other error");
        try {
            own_->dev_mem_alloc(nullptr, 16);
            FAIL() << "resolved an entry point the library lacks";
        } catch (const dynamic_library::UnableToLoadSymbolException& e) {
            EXPECT_STREQ(e.what(), "Unable to load dynamic library symbol: libusb_dev_mem_alloc");
        }
    }
}

TEST_F(RvFamilyBinding, FailingInitThrowsAndLeavesNoContext) {
    sim_usb_fail_call(0, SIM_USB_CALL_INIT, -99, 1);
    try {
        usb::LibUsb facade;
        FAIL() << "constructed over a failing libusb_init";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libusb_init error");
    }
    EXPECT_EQ(counters().contexts_open, 0);
}

TEST_F(RvFamilyBinding, FacadesShareOneLoadAndOwnTheirContexts) {
    sim_usb_add_adapter(0x1234, 3, "m", "p", "s1");
    auto first = std::make_unique<usb::LibUsb>();
    usb::LibUsb second;
    EXPECT_EQ(counters().contexts_open, 2);
    first.reset();
    EXPECT_EQ(counters().contexts_open, 1);
    EXPECT_EQ(usb::LibUsb::libUSBImp, shared_);
    usb::LibUsb::libusb_device** list = nullptr;
    ASSERT_EQ(second.get_device_list(&list), 1);
    usb::LibUsb::libusb_device_descriptor descriptor{};
    EXPECT_EQ(second.get_device_descriptor(list[0], &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0x1234);
    second.free_device_list(list, 1);
}

}  // namespace
