// The binding's own declarations of libusb's records must match libusb's header field for field.
#include <gtest/gtest.h>
#include <libusb.h>
#include <sys/time.h>

#include <cstddef>

#include "interface/usb/libusb/libusb_abi.h"

namespace {

namespace abi = libusb_abi;

// Compares offset and size at compile time, so a mismatch stops the build before any test runs.
// Types are not compared: a signed and an unsigned field of equal width pass. The closing
// semicolon is left to the place of use.
#define SAME_FIELD(ours, theirs, field)                               \
    static_assert(offsetof(ours, field) == offsetof(theirs, field) && \
                  sizeof(ours::field) == sizeof(theirs::field))

// Fields without a line of their own, such as minor, are covered only indirectly: a change in
// their size normally moves a later field or alters the total checked by sizeof.
SAME_FIELD(abi::libusb_version, libusb_version, major);
SAME_FIELD(abi::libusb_version, libusb_version, micro);
SAME_FIELD(abi::libusb_version, libusb_version, describe);
static_assert(sizeof(abi::libusb_version) == sizeof(libusb_version));

// The caller supplies this record and libusb fills it in, so a declaration that is too small would
// let the library write past its end.
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, bcdUSB);
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, idVendor);
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, idProduct);
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, iManufacturer);
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, iSerialNumber);
SAME_FIELD(abi::libusb_device_descriptor, libusb_device_descriptor, bNumConfigurations);
static_assert(sizeof(abi::libusb_device_descriptor) == sizeof(libusb_device_descriptor));

SAME_FIELD(abi::libusb_endpoint_descriptor, libusb_endpoint_descriptor, bEndpointAddress);
SAME_FIELD(abi::libusb_endpoint_descriptor, libusb_endpoint_descriptor, bmAttributes);
SAME_FIELD(abi::libusb_endpoint_descriptor, libusb_endpoint_descriptor, wMaxPacketSize);
// This pointer follows single-byte fields, so its offset also depends on the padding the compiler
// puts in front of it.
SAME_FIELD(abi::libusb_endpoint_descriptor, libusb_endpoint_descriptor, extra);
SAME_FIELD(abi::libusb_endpoint_descriptor, libusb_endpoint_descriptor, extra_length);
// Endpoint descriptors are reached as an array through the endpoint pointer of the interface
// descriptor. The size is therefore the step between elements, and an error in it would misplace
// every element after the first.
static_assert(sizeof(abi::libusb_endpoint_descriptor) == sizeof(libusb_endpoint_descriptor));

SAME_FIELD(abi::libusb_interface_descriptor, libusb_interface_descriptor, bAlternateSetting);
SAME_FIELD(abi::libusb_interface_descriptor, libusb_interface_descriptor, bNumEndpoints);
SAME_FIELD(abi::libusb_interface_descriptor, libusb_interface_descriptor, endpoint);
SAME_FIELD(abi::libusb_interface_descriptor, libusb_interface_descriptor, extra_length);
// Alternate settings form an array as well, so the same rule on size holds here and for
// libusb_interface below.
static_assert(sizeof(abi::libusb_interface_descriptor) == sizeof(libusb_interface_descriptor));

SAME_FIELD(abi::libusb_interface, libusb_interface, altsetting);
SAME_FIELD(abi::libusb_interface, libusb_interface, num_altsetting);
static_assert(sizeof(abi::libusb_interface) == sizeof(libusb_interface));

SAME_FIELD(abi::libusb_config_descriptor, libusb_config_descriptor, wTotalLength);
SAME_FIELD(abi::libusb_config_descriptor, libusb_config_descriptor, bNumInterfaces);
// Start of the chain that is walked from a configuration: interface leads to altsetting, and that
// to endpoint. A wrong offset at one level makes the pointers read at the next meaningless.
SAME_FIELD(abi::libusb_config_descriptor, libusb_config_descriptor, interface);
SAME_FIELD(abi::libusb_config_descriptor, libusb_config_descriptor, extra_length);
static_assert(sizeof(abi::libusb_config_descriptor) == sizeof(libusb_config_descriptor));

// Transfers are allocated by libusb and then filled in and read through the binding's declaration,
// so both sides must agree on each field they touch. There is no sizeof check for this record; in
// libusb's header it ends in an array of isochronous packet descriptors whose length varies.
SAME_FIELD(abi::libusb_transfer, libusb_transfer, dev_handle);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, flags);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, endpoint);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, type);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, timeout);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, status);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, length);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, actual_length);
// For the callback only the place and width of the pointer are compared; its parameter list and
// return type are not.
SAME_FIELD(abi::libusb_transfer, libusb_transfer, callback);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, user_data);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, buffer);
SAME_FIELD(abi::libusb_transfer, libusb_transfer, num_iso_packets);

// The leading :: selects the system's timeval, the type that libusb's event functions take for
// their timeouts.
static_assert(sizeof(abi::timeval) == sizeof(::timeval));
SAME_FIELD(abi::timeval, ::timeval, tv_usec);

#undef SAME_FIELD

TEST(LibUsbAbi, ErrorAndStatusCodesAreLibusbs) {
    // Both sides convert to int, which lets values from different enumerations share one table. A
    // code without a row, such as LIBUSB_TRANSFER_STALL, is not compared, so a code newly used by
    // the binding needs its own row.
    const std::pair<int, int> codes[] = {
        {abi::LIBUSB_ERROR_IO, LIBUSB_ERROR_IO},
        {abi::LIBUSB_ERROR_INVALID_PARAM, LIBUSB_ERROR_INVALID_PARAM},
        {abi::LIBUSB_ERROR_ACCESS, LIBUSB_ERROR_ACCESS},
        {abi::LIBUSB_ERROR_NO_DEVICE, LIBUSB_ERROR_NO_DEVICE},
        {abi::LIBUSB_ERROR_NOT_FOUND, LIBUSB_ERROR_NOT_FOUND},
        {abi::LIBUSB_ERROR_BUSY, LIBUSB_ERROR_BUSY},
        {abi::LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_TIMEOUT},
        {abi::LIBUSB_ERROR_OVERFLOW, LIBUSB_ERROR_OVERFLOW},
        {abi::LIBUSB_ERROR_PIPE, LIBUSB_ERROR_PIPE},
        {abi::LIBUSB_ERROR_INTERRUPTED, LIBUSB_ERROR_INTERRUPTED},
        {abi::LIBUSB_ERROR_NO_MEM, LIBUSB_ERROR_NO_MEM},
        {abi::LIBUSB_ERROR_NOT_SUPPORTED, LIBUSB_ERROR_NOT_SUPPORTED},
        {abi::LIBUSB_ERROR_OTHER, LIBUSB_ERROR_OTHER},
        {abi::LIBUSB_TRANSFER_TYPE_BULK, LIBUSB_TRANSFER_TYPE_BULK},
        {abi::LIBUSB_TRANSFER_TYPE_INTERRUPT, LIBUSB_TRANSFER_TYPE_INTERRUPT},
        {abi::LIBUSB_TRANSFER_COMPLETED, LIBUSB_TRANSFER_COMPLETED},
        {abi::LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_TRANSFER_TIMED_OUT},
        {abi::LIBUSB_TRANSFER_NO_DEVICE, LIBUSB_TRANSFER_NO_DEVICE},
        {abi::LIBUSB_TRANSFER_OVERFLOW, LIBUSB_TRANSFER_OVERFLOW},
    };
    for (const auto& [ours, theirs] : codes) {
        // EXPECT lets the loop go on after a mismatch, so one run reports all wrong codes. The
        // failure prints the two numbers but not the name of the code.
        EXPECT_EQ(ours, theirs);
    }
}

}  // namespace
