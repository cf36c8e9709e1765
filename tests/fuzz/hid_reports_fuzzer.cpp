// The GX HID adapter module's reading of input reports: whatever reports arrive before the reply
// to a request (noise, stale replies, reports of any length), the request ends with one of its
// documented results, an adapter version read that fails gives version 0, and the adapter is
// closed again without leaving anything open.
//
// Input: byte 0 chooses the request and the adapter kind; then reports, each a length byte
// (0: 64 bytes) followed by that many bytes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fuzz/fuzz_check.h"
#include "library/gx_family/hid/hid_adapter.h"
#include "sim/control_hid.h"

namespace {

constexpr std::size_t kMaxReports = 8;

bool oneOf(int result, std::initializer_list<int> allowed) {
    for (const int a : allowed) {
        if (result == a) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool kindB = (data[0] & 0x80) != 0;
    sim_hid_reset();
    const int adapter = sim_hid_add_adapter(kindB ? SIM_HID_KIND_B : SIM_HID_KIND_A,
                                            kindB ? "000J-00000001" : "0007-00000001");
    sim_hid_set_position(adapter, 0, 0x12345678, 0x9ABCDEF0);
    int h = 0;
    FUZZ_CHECK((kindB ? HidAdapterB_Open(&h, 1, nullptr) : HidAdapterA_Open(&h, 1, nullptr)) == 0);

    std::size_t at = 1;
    for (std::size_t n = 0; n < kMaxReports && at < size; ++n) {
        std::size_t length = data[at++];
        length = length == 0 ? 64 : length;
        length = length > size - at ? size - at : length;
        sim_hid_inject_input(adapter, data + at, length);
        at += length;
    }

    int out[4] = {-1, -1, -1, -1};
    int result = 0;
    switch (data[0] & 0x07) {
        case 0:
            result = kindB ? HidAdapterB_GetVersion(h, &out[0]) : HidAdapterA_GetVersion(h, &out[0]);
            FUZZ_CHECK(result == 0 || out[0] == 0);
            break;
        case 1:
            result = kindB ? HidAdapterB_ReadRegister(h, 0, 0x10, &out[0], &out[1], &out[2], &out[3], nullptr)
                           : HidAdapterA_ReadRegister(h, 0x10, &out[0], &out[1], &out[2], &out[3], nullptr);
            break;
        case 2:
            result = kindB ? HidAdapterB_ReadPosition(h, 0, &out[0], &out[1], &out[2], &out[3])
                           : HidAdapterA_ReadPosition(h, &out[0], &out[1], &out[2], &out[3]);
            break;
        case 3:
            result = kindB ? HidAdapterB_ReadSignedValues(h, 0, &out[0], &out[1], &out[2], &out[3])
                           : HidAdapterA_ReadSignedValues(h, &out[0], &out[1], &out[2], &out[3]);
            break;
        case 4:
            result = kindB ? HidAdapterB_ReadNormalizedAngle(h, 0, &out[0], &out[1], &out[2])
                           : HidAdapterA_ReadNormalizedAngle(h, &out[0], &out[1], &out[2]);
            break;
        case 5:
            result = kindB ? HidAdapterB_SetMode(h, 1) : HidAdapterA_SetMode(h, 1);
            break;
        case 6:
            result = kindB ? HidAdapterB_WriteRegister(h, 0, 0x10, 0x1234)
                           : HidAdapterA_WriteRegister(h, 0x10, 0x1234);
            break;
        default:
            if (kindB) {
                result = HidAdapterB_ReadSlaveCount(h, &out[0]);
            }
            break;
    }
    const bool slaveCount = kindB && (data[0] & 0x07) == 7;
    FUZZ_CHECK(slaveCount ? oneOf(result, {0, 7, 8, 9}) : oneOf(result, {0, 7}));
    // Nothing unasked: the adapter's own reply.
    FUZZ_CHECK(size > 1 || result == 0);
    FUZZ_CHECK((kindB ? HidAdapterB_Close(h) : HidAdapterA_Close(h)) == 0);
    sim_hid_counters counters{};
    sim_hid_get_counters(&counters);
    FUZZ_CHECK(counters.devices_open == 0 && counters.enumerations_open == 0);
    return 0;
}
