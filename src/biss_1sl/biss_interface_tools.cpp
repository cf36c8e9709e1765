/*
 * Offers helpers by handle: a CRC over bytes supplied by the caller, and direct control of the
 * ZI3V bridge's pins and SPI clock. The CRC uses nothing of the connection, though the handle
 * still goes through dispatch. The pin and clock functions first fetch the object they work on and
 * throw InvalidInterface if the connection has none.
 */
#include "biss_1sl/biss_interface_tools.h"

#include <string>

#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "biss_1sl/biss_call.h"
#include "common/bitvector/crc.h"
#include "common/utilities.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"

using biss_1sl::call::dispatch;
using biss_1sl::call::requirePointers;
using zemo::BISS_Dll::BISSConnection;

namespace {

/// Pins 0 to 11 of the bridge can be set and read.
constexpr int PIN_COUNT = 12;
/// Data words of one CRC calculation: their bits must fit a bit vector.
constexpr std::uint32_t MAX_CRC_BYTES = 0x1FFFFFFF;
/// The bridge's SPI clock at divisor 0.
constexpr double SPI_BASE_CLOCK = 12e6 / 2;

std::uint32_t crcOf(std::uint32_t polynomial, std::uint32_t startValue, const std::uint32_t* data,
                    std::uint32_t count) {
    const unsigned length = zemo::crc::polynomial(polynomial).getCrcLength();
    if (length == 0) {
        throw zemo::InvalidParameter("CRC length <= 0");
    }
    // The limit keeps count * 8 within 32 bits: 0x1FFFFFFF words give 0xFFFFFFF8 bits, while one
    // more would wrap to 0 and leave a vector too short for the loop below.
    if (count > MAX_CRC_BYTES) {
        throw zemo::InvalidParameter("Too many data words for a CRC");
    }
    if (count != 0) {
        requirePointers(data);
    }
    // The polynomial has one bit more than the CRC because its leading term is included: for a CRC
    // length of 6 these are bits 6 to 0. The start value is as wide as the CRC itself.
    BitVector<> poly(length + 1);
    poly.set<std::uint64_t>(polynomial, 0, length + 1);
    BitVector<> start(length);
    start.set<std::uint64_t>(startValue & 0xFFFFu, 0, length);
    // The first byte is the most significant: it lies at the top, which is processed first.
    BitVector<> bits(count * 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        // With three words, data[0] goes to bit 16, data[1] to bit 8 and data[2] to bit 0. Only
        // bits 7..0 of each word count.
        bits.set<std::uint8_t>(static_cast<std::uint8_t>(data[i] & 0xFF), (count - 1 - i) * 8, 8);
    }
    const BitVector<> crc = calculateCRC(poly, bits, start);
    return crc.get<std::uint16_t>(0);
}

usb::FtdiMPSSE& zi3vEngine(const biss_1sl::BissHandle& biss) {
    usb::FtdiMPSSE* engine = biss.getFtdiMpsse();
    if (engine == nullptr) {
        throw zemo::InvalidInterface("ZI3V not selected");
    }
    return *engine;
}

}  // namespace

int BISS_CalculateCRC(int handle, std::uint32_t polynomial, const std::uint32_t* data, std::uint32_t count,
                      std::uint32_t* crc) {
    return BISS_CalculateCRC_Ex(handle, polynomial, 0, data, count, crc);
}

int BISS_CalculateCRC_Ex(int handle, std::uint32_t polynomial, std::uint32_t startValue,
                         const std::uint32_t* data, std::uint32_t count, std::uint32_t* crc) {
    return dispatch(handle, [&](BISSConnection&) {
        requirePointers(crc);
        *crc = crcOf(polynomial, startValue, data, count);
    });
}

int BISS_SetZi3vPins(int handle, std::uint32_t directionMask, std::uint32_t levelMask) {
    return dispatch(handle, [&](BISSConnection& c) {
        usb::FtdiMPSSE& engine = zi3vEngine(c.biss());
        const usb::FtdiMPSSE::Exchange exchange(engine);
        // Bit i of both masks belongs to pin i: a directionMask of 0x005 makes pins 0 and 2
        // outputs and the other ten inputs. Bits from 12 upwards are ignored.
        for (int i = 0; i < PIN_COUNT; ++i) {
            usb::FtdiMPSSEPin pin(engine, i);
            pin.configAsOutput(((directionMask >> i) & 1u) != 0);
            pin.set_buffered(((levelMask >> i) & 1u) != 0);
        }
        // The levels were only set in buffered form, so this flush is needed to send them, once
        // for all pins.
        engine.flushWriteBuffer();
    });
}

int BISS_GetZi3vPins(int handle, std::uint32_t* directionMask, std::uint32_t* levelMask) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(directionMask, levelMask);
        usb::FtdiMPSSE& engine = zi3vEngine(c.biss());
        std::uint32_t directions = 0;
        for (int i = 0; i < PIN_COUNT; ++i) {
            if (usb::FtdiMPSSEPin(engine, i).isOutput()) {
                directions |= 1u << i;
            }
        }
        *directionMask = directions;
        // One read through pin 0 comes before the loop, whose get() calls depend on it for the
        // levels of all pins. The directions are already stored by then, so a failing read leaves
        // only *levelMask unwritten.
        usb::FtdiMPSSEPin(engine, 0).read();
        std::uint32_t levels = 0;
        for (int i = 0; i < PIN_COUNT; ++i) {
            if (usb::FtdiMPSSEPin(engine, i).get()) {
                levels |= 1u << i;
            }
        }
        *levelMask = levels;
    });
}

int BISS_SetFtdiFreq(int handle, std::uint64_t divisor) {
    return dispatch(handle, [&](BISSConnection& c) {
        biss::master::FtdiMpsseQz3RegisterCommunication* channel = c.biss().getQz3RegisterCommunication();
        // The channel is tested first, so getSpiSlave() is not called on a null pointer.
        if (channel == nullptr || channel->getSpiSlave() == nullptr) {
            throw zemo::InvalidInterface("ZI3V not selected");
        }
        // Divisor 0 gives 6 MHz and divisor 5 gives 6 MHz / 6 = 1 MHz. Adding 1 as a double avoids
        // the wrap to 0, and so a division by zero, that the largest 64-bit divisor would cause in
        // integers.
        channel->getSpiSlave()->setClockFrequency(SPI_BASE_CLOCK / (static_cast<double>(divisor) + 1.0));
    });
}
