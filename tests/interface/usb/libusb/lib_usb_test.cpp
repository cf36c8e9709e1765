/*
 * Checks the libusb binding, and the facade that owns a context through it, against a simulated
 * library instead of real hardware. The tests prepare the simulator through its control calls, act
 * through LibUsbImp or LibUsb, then compare the results, the exception texts and the simulator's
 * count of open contexts. That simulator state is shared between the tests, so the base fixture
 * resets it on both sides of a test. The asynchronous tests build on this with an adapter that is
 * already opened and claimed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/usb/libusb/lib_usb.h"
#include "sim/control_usb.h"
#include "support/tree_path.h"

namespace {

using comm::usb::LibUsb;
using comm::usb::LibUsbImp;
namespace fs = std::filesystem;

sim_usb_counters counters() {
    sim_usb_counters c{};
    sim_usb_get_counters(&c);
    return c;
}

class LibUsbBinding : public ::testing::Test {
protected:
    void SetUp() override { sim_usb_reset(); }
    void TearDown() override { sim_usb_reset(); }
};

TEST_F(LibUsbBinding, CandidatesAreEachFolderWithEachFileName) {
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const auto paths = LibUsb::getSharedLibraryPaths();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], fs::path("libusb-1.0.so.0"));
    EXPECT_EQ(paths[1], fs::path("libusb-1.0.so"));
    EXPECT_EQ(paths[2].filename(), fs::path("libusb-1.0.so.0"));
    // The folder is compared as a file system object, so a differently spelled path to the
    // executable's folder still passes.
    EXPECT_TRUE(fs::equivalent(paths[2].parent_path(), self));
    EXPECT_EQ(paths[3].filename(), fs::path("libusb-1.0.so"));
    // Comparing addresses requires the function to return a reference to one lasting table, not a
    // fresh copy for each call.
    EXPECT_EQ(&LibUsb::defaultDynamicLibraryPaths(), &LibUsb::defaultDynamicLibraryPaths());
}

TEST_F(LibUsbBinding, LoadsTheFirstCandidateThatLoadsAndNothingBeforeFirstUse) {
    int opened = 0;
    {
        // The first path cannot load, so the binding has to move on to the simulator in second
        // place. The true argument puts off loading until the first call; with false the
        // constructor itself loads.
        LibUsbImp binding({"/nonexistent/libusb-1.0.so.0", test_support::treePath(SIM_USB_PATH),
                           "/nonexistent/never-tried.so"},
                          true);
        EXPECT_EQ(counters().contexts_open, 0);
        LibUsbImp::libusb_context* context = nullptr;
        ASSERT_EQ(binding.init(&context), 0);
        // The count is taken while the context is still open, because exit brings it back to 0
        // before the checks after the block.
        opened = static_cast<int>(counters().contexts_open);
        binding.exit(context);
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(counters().contexts_open, 0);
}

TEST_F(LibUsbBinding, NoLoadableCandidateNamesThemAllAndIsTriedAgain) {
    // The message lists the candidates in the order they were given, joined by a colon, so
    // changing the paths below means changing this text too.
    const std::string expected =
        "Unable to open dynamic library file: USB library not found (search paths: "
        "\"/nonexistent/a/libusb-1.0.so.0:/nonexistent/b/libusb-1.0.so\")";
    LibUsbImp binding({"/nonexistent/a/libusb-1.0.so.0", "/nonexistent/b/libusb-1.0.so"}, true);
    // The second round shows that a failed load leaves the binding usable for another attempt,
    // which searches again and fails with the same full message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LibUsbImp::libusb_context* context = nullptr;
        try {
            binding.init(&context);
            FAIL() << "loaded a library that does not exist";
        } catch (const dynamic_library::LibraryFileNotFoundException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    // Loading at construction fails the same way.
    EXPECT_THROW(LibUsbImp({"/nonexistent/a/libusb-1.0.so.0"}, false),
                 dynamic_library::LibraryNotFoundException);
}

TEST_F(LibUsbBinding, MissingEntryPointFailsOnlyItsOwnCallsEveryTime) {
    LibUsbImp binding({test_support::treePath(PARTIAL_LIBUSB_PATH)}, true);
    LibUsbImp::libusb_context* context = nullptr;
    ASSERT_EQ(binding.init(&context), 0);
    // A failed lookup must throw again on the second call. If the binding remembered the symbol as
    // resolved after the first failure, the next call would go through an invalid pointer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        LibUsbImp::libusb_device** list = nullptr;
        try {
            binding.get_device_list(context, &list);
            FAIL() << "resolved an entry point the library lacks";
        } catch (const dynamic_library::UnableToLoadSymbolException& e) {
            EXPECT_STREQ(e.what(), "Unable to load dynamic library symbol: libusb_get_device_list");
        }
    }
    EXPECT_THROW(binding.dev_mem_alloc(nullptr, 16), dynamic_library::UnableToLoadSymbolException);
    EXPECT_EQ(binding.init(&context), 0);
    binding.exit(context);
}

TEST_F(LibUsbBinding, FailingInitThrowsAndLeavesNoContext) {
    // Makes the simulated libusb_init return -99. The facade reports this as a runtime_error with
    // a fixed text, so the code itself does not reach the caller.
    sim_usb_fail_call(0, SIM_USB_CALL_INIT, -99, 1);
    try {
        LibUsb usb;
        FAIL() << "constructed over a failing libusb_init";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "libusb_init error");
    }
    // A constructor that throws never gets its destructor run, so a context left open here would
    // have no owner to close it.
    EXPECT_EQ(counters().contexts_open, 0);
}

TEST_F(LibUsbBinding, TwoFacadesOwnTwoContextsAndOutliveEachOther) {
    sim_usb_add_adapter(0x1234, 3, "m", "p", "s1");
    auto first = std::make_unique<LibUsb>();
    LibUsb second;
    EXPECT_EQ(counters().contexts_open, 2);
    // Destroying the first facade must close its own context and no other: the count goes from 2
    // to 1, and the calls below still work through the second.
    first.reset();
    EXPECT_EQ(counters().contexts_open, 1);
    LibUsb::libusb_device** list = nullptr;
    ASSERT_EQ(second.get_device_list(&list), 1);
    LibUsb::libusb_device_descriptor descriptor{};
    EXPECT_EQ(second.get_device_descriptor(list[0], &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0x1234);
    second.free_device_list(list, 1);
    EXPECT_STREQ(second.strerror(LibUsb::libusb_error::LIBUSB_ERROR_TIMEOUT), "Operation timed out");
    EXPECT_EQ(second.get_version()->major, 1);
}

/// An opened, claimed adapter on alternate setting 1, over the facade.
class LibUsbAsync : public LibUsbBinding {
protected:
    // The adapter has to exist before the list is fetched, and the interface has to be claimed
    // before its alternate setting is changed. The list can be freed straight after open, because
    // an open handle keeps its own reference to the device.
    void SetUp() override {
        LibUsbBinding::SetUp();
        adapter_ = sim_usb_add_adapter(0x1234, 3, "m", "p", "s1");
        LibUsb::libusb_device** list = nullptr;
        ASSERT_EQ(usb_.get_device_list(&list), 1);
        ASSERT_EQ(usb_.open(list[0], &handle_), 0);
        usb_.free_device_list(list, 1);
        ASSERT_EQ(usb_.claim_interface(handle_, 0), 0);
        ASSERT_EQ(usb_.set_interface_alt_setting(handle_, 0, 1), 0);
    }
    // Undoes SetUp in reverse order, so that the handle is closed before the base class resets the
    // simulator beneath it.
    void TearDown() override {
        usb_.release_interface(handle_, 0);
        usb_.close(handle_);
        LibUsbBinding::TearDown();
    }
    // Queues count bytes for the adapter to send and returns a copy to compare with. The values
    // run 1, 2, 3 and wrap at eight bits, so index 254 holds 255, index 255 holds 0 and index 256
    // holds 1 again.
    std::vector<std::uint8_t> inject(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
        sim_usb_inject_in(adapter_, bytes.data(), bytes.size());
        return bytes;
    }

    // As a member it is constructed with the fixture, so its context is opened before SetUp runs
    // and closed after TearDown.
    LibUsb usb_;
    LibUsb::libusb_device_handle* handle_ = nullptr;
    int adapter_ = 0;
};

TEST_F(LibUsbAsync, MultiInterruptTransferFillsEveryPacketInOrder) {
    // Four packets of 16 bytes fill the 64-byte buffer exactly. The bytes 1 to 64 are all
    // different, so a swapped or repeated packet would show up in the comparison.
    const auto sent = inject(64);
    std::vector<std::uint8_t> out(64);
    EXPECT_EQ(usb_.async_multi_interrupt_transfer(handle_, 0x81, out, 16, 4, 100), 0);
    EXPECT_EQ(out, sent);
}

TEST_F(LibUsbAsync, MultiInterruptTransferEndsWithTheErrorOfAFailedPacket) {
    // 32 bytes are enough for two of the four packets; the third finds no data, and its timeout
    // becomes the result of the whole call.
    inject(32);
    std::vector<std::uint8_t> out(64);
    EXPECT_EQ(usb_.async_multi_interrupt_transfer(handle_, 0x81, out, 16, 4, 100),
              LibUsb::libusb_error::LIBUSB_ERROR_TIMEOUT);
    // Four packets of 16 need 64 bytes, so a 16-byte buffer is refused as an invalid parameter and
    // not filled in part.
    std::vector<std::uint8_t> tooSmall(16);
    EXPECT_EQ(usb_.async_multi_interrupt_transfer(handle_, 0x81, tooSmall, 16, 4, 100),
              LibUsb::libusb_error::LIBUSB_ERROR_INVALID_PARAM);
}

TEST_F(LibUsbAsync, InterruptTransferStopsOnePacketShortOfTheEnd) {
    const auto sent = inject(1024);
    std::vector<std::uint8_t> buffer(1024);
    int calls = 0;
    std::function<void()> callback = [&calls] { ++calls; };
    // Packets are resubmitted until fewer than 512 bytes remain to fill.
    const auto received =
        usb_.startAsyncInterruptTransfer(handle_, 0x81, buffer.data(), 1024, 64, 0.05, callback);
    EXPECT_EQ(received, 512u);
    // The callback runs once per 64-byte packet: 512 received bytes make 8 calls.
    EXPECT_EQ(calls, 8);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, sent.begin()));
}

}  // namespace
