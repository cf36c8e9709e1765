/*
 * Advances a word read by one step per call, so that position frames can run in between. The
 * window is passed by value but made of references, so state, word and cached high byte carry over
 * to the next call in the caller's storage.
 */
#include "library/gx_family/gx_interleaved_read.h"

#include "library/gx_family/gx_result.h"

namespace gx {

namespace {

enum State : int { kWriteLow = 0, kWriteHigh = 1, kWait = 2, kRead = 3 };

}  // namespace

int stepWindowRead(BissLink& link, std::uint32_t slave, InterleavedWindow window,
                   const std::function<bool(std::uint32_t*)>& next,
                   const std::function<void(std::uint32_t, std::uint16_t)>& store) {
    if (slave != window.slave) {
        // The host addressed another slave since the last step: the word in progress and the high
        // byte the window holds are the other slave's.
        window.slave = slave;
        window.state = kWriteLow;
        // No single byte equals 0xFFFF, so the next cycle is sure to write the high byte.
        window.cachedHighByte = 0xFFFF;
    }
    int r = kOk;
    switch (window.state) {
        case kWriteLow:
            // A new word is taken only here, and the window keeps it through the later steps. An
            // empty set leaves the state as it is, so the next call asks again.
            if (!next(&window.word)) {
                return kOk;
            }
            r = link.writeByte(slave, reg::kWindowAddressLow, window.word & 0xFFu);
            window.state = kWriteHigh;
            break;
        case kWriteHigh: {
            const std::uint32_t high = (window.word >> 8) & 0xFFu;
            // After 0x400E, word 0x4010 has the same high byte 0x40: this step transfers nothing
            // and the wait is skipped too.
            if (high == window.cachedHighByte) {
                window.state = kRead;
                break;
            }
            r = link.writeByte(slave, reg::kWindowAddressHigh, high);
            if (r == kOk) {
                window.cachedHighByte = high;
            }
            window.state = kWait;
            break;
        }
        case kWait:
            window.state = kRead;
            break;
        default: {
            std::uint32_t bytes[2] = {};
            r = link.readBytes(slave, reg::kWindowDataLow, 2, bytes);
            if (r == kOk) {
                // The low byte comes first: 0x34 and 0x12 are stored as 0x1234.
                store(window.word, static_cast<std::uint16_t>((bytes[1] & 0xFFu) << 8 | (bytes[0] & 0xFFu)));
            }
            window.state = kWriteLow;
            break;
        }
    }
    // This overrides the state chosen above, so the unfinished word is dropped and the next step
    // asks for a new one.
    if (r != kOk) {
        window.state = kWriteLow;
    }
    return r;
}

}  // namespace gx
