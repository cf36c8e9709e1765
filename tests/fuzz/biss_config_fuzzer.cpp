// The BiSS-Configuration file: a document that is refused leaves the handle as it was; one that
// is taken gives a document that reads into a fresh handle and comes out again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "biss_1sl/biss_handle.h"
#include "biss_1sl/biss_xml_config.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    biss_1sl::BissHandle handle;
    const std::string before = biss_lib::saveConfigToXmlString(handle);
    try {
        biss_lib::loadConfigFromXmlString(text, handle);
    } catch (const std::exception&) {
        FUZZ_CHECK(biss_lib::saveConfigToXmlString(handle) == before);
        return 0;
    }
    const std::string saved = biss_lib::saveConfigToXmlString(handle);
    biss_1sl::BissHandle fresh;
    biss_lib::loadConfigFromXmlString(saved, fresh);
    FUZZ_CHECK(biss_lib::saveConfigToXmlString(fresh) == saved);
    return 0;
}
