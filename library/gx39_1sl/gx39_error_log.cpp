/*
 * Builds the constant table of GX39 result texts at compile time, from the GX family's texts and
 * the chip's own wording, and hands out one shared reference to it.
 */
#include "library/gx39_1sl/gx39_error_log.h"

#include "library/gx_family/gx_error_log.h"

namespace {

constexpr auto kTexts = gx::errorTexts({
    "Using GX39_ReadParam is not possible in SSI-mode. Use GX39_SwitchToBiSS.",
    "Use the function GX39_ReadVersion to retrieve the revision and set it with GX39_UseRevision.",
    26,
    "Vt-GX39 signaled a configuration error. Use GX39_WriteParams to write a valid configuration.",
});

constexpr chip_library::ErrorTable kTable(kTexts, gx::kErrorTextMissing);

}  // namespace

const chip_library::ErrorTable& gx39ErrorTable() {
    return kTable;
}
