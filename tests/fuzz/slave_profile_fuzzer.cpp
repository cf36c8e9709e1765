// Slave-profile XML: any file either gives a profile whose parts can all be read, or fails with
// one of the reader's exceptions; searched by profile id and by manufacturer and device id.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "interface/biss/profile/slave_profile.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void readAll(const biss::SlaveProfile& profile) {
    profile.getCrcPoly();
    profile.getDataLength();
    profile.getManufacturerLabel();
    profile.getDeviceLabel();
    for (const auto& content : profile.getDataChannelContents()) {
        (void)content;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= 6) {
        return 0;
    }
    // The first bytes choose the ids looked for; the rest is the file.
    const auto profileId = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const auto manufacturerId = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    const auto deviceId = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
    std::vector<std::uint8_t> file(data + 6, data + size);
    std::unique_ptr<std::FILE, FileCloser> stream(fmemopen(file.data(), file.size(), "rb"));
    FUZZ_CHECK(stream != nullptr);
    try {
        readAll(biss::SlaveProfile::loadFromFileByProfileId(stream.get(), profileId));
    } catch (const std::exception&) {
    }
    try {
        readAll(biss::SlaveProfile::loadFromFileByDeviceId(stream.get(), manufacturerId, deviceId));
    } catch (const std::exception&) {
    }
    return 0;
}
