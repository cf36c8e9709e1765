// The id-less exceptions of the adapter drivers, the masters and the BiSS protocol code.
// The single-slave handle catches them and rethrows numbered ones.
#pragma once

#include <exception>
#include <string>

namespace communication_interface {

// Root of the usb and biss families below: both `Base` aliases name this class, so one handler for
// it catches them all.
class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(const std::string& message) : message_(message) {}
    // Copies the text through the virtual what(), as a C string, so anything after an embedded
    // null character is dropped; assignment copies the whole string.
    Exception(const Exception& other) : std::exception(other), message_(other.what()) {}
    Exception& operator=(const Exception&) = default;

    // The pointer refers to this object's own string, so it must not be used after the exception
    // is destroyed or assigned to.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace communication_interface

// Each class adds no data; its constructors take a message, nothing, or set a fixed message.
#define COMM_EXCEPTION_MESSAGE(Name, Base)                            \
    class Name : public Base {                                        \
    public:                                                           \
        explicit Name(const std::string& message) : Base(message) {}  \
    };

#define COMM_EXCEPTION_MESSAGE_OR_EMPTY(Name, Base)                   \
    class Name : public Base {                                        \
    public:                                                           \
        Name() : Base(std::string()) {}                               \
        explicit Name(const std::string& message) : Base(message) {}  \
    };

// Leaves no message constructor, so a class made here cannot be the Base of another one: all three
// macros pass a string to Base.
#define COMM_EXCEPTION_FIXED(Name, Base, FixedText) \
    class Name : public Base {                      \
    public:                                         \
        Name() : Base(std::string(FixedText)) {}    \
    };

namespace usb::exception {

using Base = communication_interface::Exception;

// These all derive directly from Base, so a handler for one does not catch another.
COMM_EXCEPTION_MESSAGE(DeviceNotFound, Base)
COMM_EXCEPTION_MESSAGE(NoDeviceAccess, Base)
COMM_EXCEPTION_MESSAGE(DeviceDisconnected, Base)
COMM_EXCEPTION_MESSAGE_OR_EMPTY(CommunicationFailed, Base)
COMM_EXCEPTION_MESSAGE(Timeout, Base)
COMM_EXCEPTION_FIXED(DataLoss, Base, "")
COMM_EXCEPTION_MESSAGE(OpenFail, Base)

}  // namespace usb::exception

namespace biss::exception {

using Base = communication_interface::Exception;

// A base must be defined before the classes that name it. Handlers need the narrowest type first:
// RegisterAccessFailed is also caught as RegisterCommunicationFailed, CommunicationFailed and
// Base. Timeout and ProtocolNotSupported are not MasterErrors.
COMM_EXCEPTION_MESSAGE_OR_EMPTY(MasterError, Base)
COMM_EXCEPTION_MESSAGE_OR_EMPTY(NotSupported, MasterError)
COMM_EXCEPTION_FIXED(UnsupportedDataChannelLength, NotSupported, "Unsupported DataChannel data bit count")
COMM_EXCEPTION_FIXED(UnsupportedCountOfDataChannels, NotSupported, "Unsupported count of DataChannels")
COMM_EXCEPTION_MESSAGE_OR_EMPTY(ConfigurationFail, MasterError)
COMM_EXCEPTION_MESSAGE_OR_EMPTY(CommunicationFailed, Base)
COMM_EXCEPTION_FIXED(FrameRateFail, CommunicationFailed, "")
COMM_EXCEPTION_MESSAGE_OR_EMPTY(RegisterCommunicationFailed, CommunicationFailed)
COMM_EXCEPTION_MESSAGE_OR_EMPTY(RegisterAccessFailed, RegisterCommunicationFailed)
COMM_EXCEPTION_FIXED(ProtocolNotSupported, Base, "")
COMM_EXCEPTION_FIXED(Timeout, Base, "")

}  // namespace biss::exception

#undef COMM_EXCEPTION_MESSAGE
#undef COMM_EXCEPTION_MESSAGE_OR_EMPTY
#undef COMM_EXCEPTION_FIXED
