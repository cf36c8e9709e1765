// The NL_Mt_ exports: objects the host holds by pointer. A null object gives 1 at once and logs
// nothing; no exception leaves an export.
#include <cstddef>
#include <memory>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/mt_offset_analysis.h"

using mt_offset::analysis::OffsetAnalysis;

/// The host's analysis pointer: a box holding the analysis.
struct NL_MtOffsetAnalysis {
    std::unique_ptr<OffsetAnalysis> analysis;
};

namespace {

/// Result of an exception other than the chip model's (an allocation failure, say).
constexpr int kUnexpectedFailure = eNL_BISS_COMM_FAILED;

}  // namespace

extern "C" {

// ---- Multiturn offset analysis -----------------------------------------------------------------

NL_API int NL_CALL NL_Mt_OffsetAnalysis_Create(NL_MtOffsetAnalysis** analysis, uint32_t singleTurnBits,
                                               uint32_t multiTurnBits) {
    if (analysis == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    *analysis = nullptr;
    if (!OffsetAnalysis::validBitCounts(singleTurnBits, multiTurnBits)) {
        return eNL_INVALID_VALUE;
    }
    try {
        auto box = std::make_unique<NL_MtOffsetAnalysis>();
        box->analysis = std::make_unique<OffsetAnalysis>(singleTurnBits, multiTurnBits);
        *analysis = box.release();
    } catch (...) {
        return kUnexpectedFailure;
    }
    return eNL_OK;
}

NL_API int NL_CALL NL_Mt_OffsetAnalysis_Delete(NL_MtOffsetAnalysis** analysis) {
    if (analysis == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    delete *analysis;
    *analysis = nullptr;
    return eNL_OK;
}

NL_API int NL_CALL NL_Mt_OffsetAnalysis_AddData(NL_MtOffsetAnalysis* analysis, const uint32_t* samples,
                                                int32_t count) {
    if (analysis == nullptr || analysis->analysis == nullptr || (samples == nullptr && count > 0)) {
        return eNL_INVALID_HANDLE;
    }
    try {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t* pair = samples + static_cast<std::size_t>(i) * NL_MT_SAMPLE_WORDS;
            analysis->analysis->addData({.singleTurn = pair[1], .multiTurn = pair[0]});
        }
    } catch (...) {
        return kUnexpectedFailure;
    }
    return eNL_OK;
}

NL_API int NL_CALL NL_Mt_OffsetAnalysis_TotalDistanceSt(NL_MtOffsetAnalysis* analysis, int64_t* distance) {
    if (analysis == nullptr || analysis->analysis == nullptr || distance == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    *distance = analysis->analysis->totalDistanceSt();
    return eNL_OK;
}

NL_API int NL_CALL NL_Mt_OffsetAnalysis_CalcOffset(NL_MtOffsetAnalysis* analysis, uint8_t* offset) {
    if (analysis == nullptr || analysis->analysis == nullptr || offset == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    *offset = static_cast<uint8_t>(static_cast<uint32_t>(analysis->analysis->calcOffset()) & 0xFFu);
    return eNL_OK;
}

}  // extern "C"
