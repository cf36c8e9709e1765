/*
 * Checks two families of exceptions through what a handler or a stored copy can still see. For the
 * numbered zemo classes, a table is walked in which each row builds one class and names the id,
 * type and description expected back, first with empty details and then with some text. Since the
 * rows return the base class by value, whatever they check must be stored in the base. For the
 * communication exceptions, a throw and catch helper shows which handlers accept which class, and
 * copies into the base show that the message survives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/communication_exceptions.h"
#include "common/vt_exception.h"

namespace {

// One row of the table: a factory for the exception and the values its base part must report. The
// name is used only in the trace, so a failure inside the loop tells which class it came from.
struct NumberedCase {
    const char* name;
    std::function<zemo::VtException(const std::string&)> make;
    std::uint16_t id;
    std::uint16_t type;
    const char* description;
};

// Gives every class the same function type, so that unrelated constructors fit in one array. The
// lambda builds an E from the details and returns it as a VtException by value, which cuts off
// everything E adds to the base.
template <typename E>
std::function<zemo::VtException(const std::string&)> maker() {
    return [](const std::string& details) -> zemo::VtException { return E(details); };
}

// Ids are not unique and not contiguous: CommFailed and UnhandledException both have 15, and 18 is
// not used here. InvalidEds and InvalidEdsCheckSum share a description and differ only by id, 22
// and 23. Texts are compared in full, so a change of wording in a class needs the same change in
// its row.
const NumberedCase kNumbered[] = {
    {"NoException", maker<zemo::NoException>(), 0, 0, "OK"},
    {"InvalidHandle", maker<zemo::InvalidHandle>(), 1, 3, "Use the handle returned by the Open function."},
    {"InterfaceDriverNotFound", maker<zemo::InterfaceDriverNotFound>(), 2, 4, "Device driver not found."},
    {"InterfaceNotFound", maker<zemo::InterfaceNotFound>(), 3, 4,
     "Interface not found. Check wire connections and power supply."},
    {"InvalidInterface", maker<zemo::InvalidInterface>(), 4, 5, "Interface not specified."},
    {"InvalidParameter", maker<zemo::InvalidParameter>(), 5, 3, "Parameter not specified."},
    {"InvalidAddress", maker<zemo::InvalidAddress>(), 6, 3, "Address out of range."},
    {"InvalidValue", maker<zemo::InvalidValue>(), 7, 4, "Value out of range."},
    {"UsbError", maker<zemo::UsbError>(), 8, 5, "Check USB to interface connection."},
    {"FileNotFound", maker<zemo::FileNotFound>(), 9, 4, "Check if file exists."},
    {"InvalidFile", maker<zemo::InvalidFile>(), 10, 4, "Check file format."},
    {"VerifyFailed", maker<zemo::VerifyFailed>(), 11, 5, "Check device connection."},
    {"MasterCommFailed", maker<zemo::MasterCommFailed>(), 12, 5,
     "Failed communication to BiSS master, check the selected interface."},
    {"Timeout", maker<zemo::Timeout>(), 13, 5,
     "BiSS communication failed, check wire connections and power supply."},
    {"RegError", maker<zemo::RegError>(), 14, 5,
     "Register communication failed, the slave has rejected the access to the register."},
    {"CommFailed", maker<zemo::CommFailed>(), 15, 5,
     "BiSS communication failed, check device connection and frame configuration (e.g. CRC polynomial)."},
    {"UnhandledException", maker<zemo::UnhandledException>(), 15, 5, "Unhandled exception."},
    {"InvalidNumberOfBytes", maker<zemo::InvalidNumberOfBytes>(), 16, 3,
     "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value."},
    {"AgsFailed", maker<zemo::AgsFailed>(), 17, 3, "Frame Repetition Rate is to high."},
    {"UsbDataLoss", maker<zemo::UsbDataLoss>(), 19, 4,
     "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS)and/or reduce the system load of your PC."},
    {"EdsUndefined", maker<zemo::EdsUndefined>(), 21, 4, "Eds undefined."},
    {"InvalidEds", maker<zemo::InvalidEds>(), 22, 4, "Invalid Eds."},
    {"InvalidEdsCheckSum", maker<zemo::InvalidEdsCheckSum>(), 23, 4, "Invalid Eds."},
    {"RegCommFailed", maker<zemo::RegCommFailed>(), 24, 5,
     "Register communication failed, check device connection and frame configuration."},
    {"OutOfMemory", maker<zemo::OutOfMemory>(), 27, 5, "Insufficient memory on PC."},
};

TEST(NumberedExceptions, EveryClassHasItsIdTypeAndDescriptionAndKeepsTheDetails) {
    for (const auto& c : kNumbered) {
        SCOPED_TRACE(c.name);
        // Each literal becomes a std::string here. The empty one shows that missing details leave
        // the description alone, the other that the details are kept apart from it.
        for (const std::string details : {"", "address 0x80"}) {
            // Sliced on purpose: the error log and the call status keep copies of the base.
            const zemo::VtException e = c.make(details);
            EXPECT_EQ(e.Id(), c.id);
            EXPECT_EQ(e.Type(), c.type);
            EXPECT_EQ(e.Description(), c.description);
            EXPECT_EQ(e.Details(), details);
        }
    }
}

TEST(NumberedExceptions, BaseDefaultsAndCopy) {
    const zemo::VtException plain;
    EXPECT_EQ(plain.Id(), 0);
    EXPECT_EQ(plain.Type(), 0);
    EXPECT_EQ(plain.Description(), "No error.");
    EXPECT_EQ(plain.Details(), "");

    // Text given to the base constructor goes to the details only; the id and the description stay
    // at their defaults.
    const zemo::VtException withText(std::string("some detail"));
    EXPECT_EQ(withText.Id(), 0);
    EXPECT_EQ(withText.Description(), "No error.");
    EXPECT_EQ(withText.Details(), "some detail");

    const zemo::RegError original("slave 3");
    // Copying a RegError into the base keeps only base members, so 14 and 5 arrive only if they
    // are stored there. Values supplied by overrides in RegError would fall back to those of the
    // base.
    const zemo::VtException copy(original);
    EXPECT_EQ(copy.Id(), 14);
    EXPECT_EQ(copy.Type(), 5);
    EXPECT_EQ(copy.Description(), original.Description());
    EXPECT_EQ(copy.Details(), "slave 3");
}

TEST(NumberedExceptions, CaughtThroughTheBase) {
    // The throw leaves the block in any case, so no failure line is needed after it. Were Timeout
    // not derived from VtException, the exception would escape the test and be reported as a
    // failure.
    try {
        throw zemo::Timeout("no answer");
    } catch (const zemo::VtException& e) {
        EXPECT_EQ(e.Id(), 13);
        EXPECT_EQ(e.Details(), "no answer");
    }
}

// Throws a copy of the argument and reports whether a handler for Handler takes it. The copy has
// the static type Thrown, so callers pass the object as its concrete class; through a base
// reference it would be sliced and the answer would be about the base.
template <typename Handler, typename Thrown>
bool caughtAs(const Thrown& thrown) {
    try {
        throw thrown;
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(CommunicationExceptions, HierarchyOrdersTheHandlers) {
    namespace be = biss::exception;
    // A refused register access can be handled at three widths: as a register failure, as a
    // communication failure, or as the common Exception. Code that treats them differently must
    // list the narrower handler first, because the first matching one wins.
    const be::RegisterAccessFailed access("refused");
    EXPECT_TRUE((caughtAs<be::RegisterCommunicationFailed>(access)));
    EXPECT_TRUE((caughtAs<be::CommunicationFailed>(access)));
    EXPECT_TRUE((caughtAs<communication_interface::Exception>(access)));
    EXPECT_FALSE((caughtAs<be::MasterError>(access)));

    const be::UnsupportedDataChannelLength length;
    EXPECT_TRUE((caughtAs<be::NotSupported>(length)));
    EXPECT_TRUE((caughtAs<be::MasterError>(length)));
    EXPECT_FALSE((caughtAs<be::CommunicationFailed>(length)));

    // A frame rate failure counts as a communication failure but not as a register one, so a
    // handler for register errors lets it pass.
    EXPECT_TRUE((caughtAs<be::CommunicationFailed>(be::FrameRateFail())));
    EXPECT_FALSE((caughtAs<be::RegisterCommunicationFailed>(be::FrameRateFail())));
    EXPECT_TRUE((caughtAs<communication_interface::Exception>(usb::exception::DataLoss())));
}

TEST(CommunicationExceptions, MessagesAndCopies) {
    EXPECT_STREQ(biss::exception::UnsupportedDataChannelLength().what(), "Unsupported DataChannel data bit count");
    EXPECT_STREQ(biss::exception::UnsupportedCountOfDataChannels().what(), "Unsupported count of DataChannels");
    EXPECT_STREQ(biss::exception::Timeout().what(), "");
    EXPECT_STREQ(communication_interface::Exception().what(), "");

    // The copy is a plain base object, so its text can only come from what the base stores, not
    // from an override of what() in OpenFail.
    const usb::exception::OpenFail original("ZI3V A not found");
    const communication_interface::Exception copy(original);
    EXPECT_STREQ(copy.what(), "ZI3V A not found");
    const biss::exception::RegisterAccessFailed access("start bit missing");
    const biss::exception::RegisterAccessFailed accessCopy(access);
    EXPECT_STREQ(accessCopy.what(), "start bit missing");
}

}  // namespace
