// The numbered exceptions: their id is the status that every BISS_ call returns.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace zemo {

/// Base of the numbered exceptions. Read it through the accessors, not `what()`.
class VtException : public std::exception {
public:
    // Starts in the no-error state, with id and type 0 and empty details, until a derived class
    // sets its numbers.
    VtException() : VtException(std::string()) {}
    // The text goes to details_ alone and nothing is handed to std::exception, so what() carries
    // none of it.
    explicit VtException(const std::string& details) : details_(details) {}
    explicit VtException(std::string&& details) : details_(std::move(details)) {}
    // The derived classes in this header add no members, so copying one into a plain VtException
    // loses its class but keeps id, type and both texts.
    VtException(const VtException&) = default;
    VtException& operator=(const VtException&) = default;

    std::uint16_t Id() const { return id_; }
    std::uint16_t Type() const { return type_; }
    // Both text accessors return references into the exception, valid only while it exists; copy
    // the text to keep it longer.
    const std::string& Description() const { return description_; }
    const std::string& Details() const { return details_; }

protected:
    // Called from the body of a derived constructor, after the base has stored the details, which
    // stay untouched. The description is copied, so its pointer need not stay valid, but it must
    // not be null.
    void setClass(std::uint16_t id, std::uint16_t type, const char* description) {
        id_ = id;
        type_ = type;
        description_ = description;
    }

private:
    std::uint16_t id_ = 0;
    std::uint16_t type_ = 0;
    std::string description_ = "No error.";
    std::string details_;
};

// Each use defines one class whose constructor passes the details to the base and then sets the
// fixed numbers and text: InvalidHandle("x") has id 1, type 3 and details x. The argument has no
// default, so a thrower must pass details, even if empty. The closing semicolon is part of the
// macro, so the uses have none.
#define ZEMO_NUMBERED_EXCEPTION(Name, IdValue, TypeValue, Text)       \
    class Name : public VtException {                                 \
    public:                                                           \
        explicit Name(const std::string& details) : VtException(details) { \
            setClass(IdValue, TypeValue, Text);                       \
        }                                                             \
    };

// Callers see these ids as status values, so renumbering an entry changes what they receive. The
// numbers need not be consecutive: 18, 20, 25 and 26 have no entry here.
ZEMO_NUMBERED_EXCEPTION(NoException, 0, 0, "OK")
ZEMO_NUMBERED_EXCEPTION(InvalidHandle, 1, 3, "Use the handle returned by the Open function.")
ZEMO_NUMBERED_EXCEPTION(InterfaceDriverNotFound, 2, 4, "Device driver not found.")
ZEMO_NUMBERED_EXCEPTION(InterfaceNotFound, 3, 4, "Interface not found. Check wire connections and power supply.")
ZEMO_NUMBERED_EXCEPTION(InvalidInterface, 4, 5, "Interface not specified.")
ZEMO_NUMBERED_EXCEPTION(InvalidParameter, 5, 3, "Parameter not specified.")
ZEMO_NUMBERED_EXCEPTION(InvalidAddress, 6, 3, "Address out of range.")
ZEMO_NUMBERED_EXCEPTION(InvalidValue, 7, 4, "Value out of range.")
ZEMO_NUMBERED_EXCEPTION(UsbError, 8, 5, "Check USB to interface connection.")
ZEMO_NUMBERED_EXCEPTION(FileNotFound, 9, 4, "Check if file exists.")
ZEMO_NUMBERED_EXCEPTION(InvalidFile, 10, 4, "Check file format.")
ZEMO_NUMBERED_EXCEPTION(VerifyFailed, 11, 5, "Check device connection.")
ZEMO_NUMBERED_EXCEPTION(MasterCommFailed, 12, 5,
                        "Failed communication to BiSS master, check the selected interface.")
ZEMO_NUMBERED_EXCEPTION(Timeout, 13, 5, "BiSS communication failed, check wire connections and power supply.")
ZEMO_NUMBERED_EXCEPTION(RegError, 14, 5,
                        "Register communication failed, the slave has rejected the access to the register.")
ZEMO_NUMBERED_EXCEPTION(CommFailed, 15, 5,
                        "BiSS communication failed, check device connection and frame configuration (e.g. CRC "
                        "polynomial).")
ZEMO_NUMBERED_EXCEPTION(UnhandledException, 15, 5, "Unhandled exception.")
ZEMO_NUMBERED_EXCEPTION(InvalidNumberOfBytes, 16, 3, "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value.")
ZEMO_NUMBERED_EXCEPTION(AgsFailed, 17, 3, "Frame Repetition Rate is to high.")
ZEMO_NUMBERED_EXCEPTION(UsbDataLoss, 19, 4,
                        "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS)and/or reduce the system load of "
                        "your PC.")
ZEMO_NUMBERED_EXCEPTION(EdsUndefined, 21, 4, "Eds undefined.")
ZEMO_NUMBERED_EXCEPTION(InvalidEds, 22, 4, "Invalid Eds.")
ZEMO_NUMBERED_EXCEPTION(InvalidEdsCheckSum, 23, 4, "Invalid Eds.")
ZEMO_NUMBERED_EXCEPTION(RegCommFailed, 24, 5,
                        "Register communication failed, check device connection and frame configuration.")
ZEMO_NUMBERED_EXCEPTION(OutOfMemory, 27, 5, "Insufficient memory on PC.")

#undef ZEMO_NUMBERED_EXCEPTION

}  // namespace zemo
