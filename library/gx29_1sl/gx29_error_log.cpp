#include "library/gx29_1sl/gx29_error_log.h"

#include "library/gx_family/gx_error_log.h"

namespace {

// Code 26 has no text of its own; the configuration error is 27.
constexpr auto kTexts = gx::errorTexts({
    "Using GX29_ReadParam is not possible in SSI-mode. Use GX29_SwitchToBiSS.",
    "Use the function GX29_ReadVersion to retrieve the revision and set it with GX29_UseRevision.",
    27,
    "Vt-GX29 signaled a configuration error. Use GX29_WriteParams to write a valid configuration.",
});

constexpr chip_library::ErrorTable kTable(kTexts, gx::kErrorTextMissing);

}  // namespace

const chip_library::ErrorTable& gx29ErrorTable() {
    return kTable;
}
