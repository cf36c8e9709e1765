// The NL_Mt_ exports: objects the host holds by pointer. A null object gives 1 at once and logs
// nothing; no exception leaves an export. Failures of the chip model are entered in the ring of
// the handle object the model shares (never looked up by handle number: after NL_Close the
// number may belong to another handle).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/mt_offset_analysis.h"
#include "library/nl_1sl/nl_chip_model.h"
#include "library/nl_1sl/nl_handles.h"
#include "library/nl_1sl/nl_mt.h"

using mt_offset::analysis::OffsetAnalysis;

/// The host's raw-data object: the handle object its errors go to, the slave position of its chip
/// and the raw-data mode.
struct NL_Mt {
    std::shared_ptr<Handle> handle;
    std::uint32_t slave = 0;
    std::unique_ptr<nl::Mt> mt;
};

/// The host's analysis pointer: a box holding the analysis.
struct NL_MtOffsetAnalysis {
    std::unique_ptr<OffsetAnalysis> analysis;
};

namespace {

/// Result of an exception other than the chip model's (an allocation failure, say).
constexpr int kUnexpectedFailure = eNL_BISS_COMM_FAILED;

/// Runs a chip-model operation and turns its failure into a code logged by the handle (as every
/// export's failure is, `Handle::logFailure`): with `ownText` the exception's message (type 4)
/// when it has one, else the code's standard text.
template <class Operation>
int logged(Handle& handle, bool ownText, Operation&& operation) {
    int code = eNL_OK;
    handle.callStarts();
    try {
        operation();
        return eNL_OK;
    } catch (const nl::Exception& e) {
        code = e.code();
        try {
            handle.logFailure(code, ownText ? std::string_view(e.message()) : std::string_view());
        } catch (...) {  // the ring cannot grow; the code still tells the caller
        }
    } catch (...) {
        code = kUnexpectedFailure;
        try {
            handle.logFailure(code);
        } catch (...) {
        }
    }
    return code;
}

/// Before an operation of the export `Name` (a chip call in the call table) that reaches the chip
/// at `slave`: the host settings held for it go back first. The give-back's code.
template <chip_library::ExportName Name>
NL_ErrorEnum giveBack(Handle& handle, std::uint32_t slave) {
    static_assert(chip_library::HandleTable<NlTraits>::kindOf<Name>() == chip_library::CallKind::chip,
                  "the export's row names another kind");
    return handle.giveBackHeld(slave);
}

/// The same, a failure of which is the operation's.
template <chip_library::ExportName Name>
void giveBackFirst(Handle& handle, std::uint32_t slave) {
    if (const NL_ErrorEnum r = giveBack<Name>(handle, slave); r != eNL_OK) {
        throw nl::Chip::AccessFailed(r);
    }
}

/// Copies at most `capacity` records into the caller's array.
void copyRecords(const std::vector<nl::RawDataRecord>& records, uint32_t* out, int32_t capacity) {
    const std::size_t n = capacity <= 0 ? 0 : std::min(records.size(), static_cast<std::size_t>(capacity));
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t* words = out + i * NL_RAW_RECORD_WORDS;
        words[0] = records[i].data;
        words[1] = records[i].lowBits;
        words[2] = records[i].extraBits;
        words[3] = records[i].repeatBits;
    }
}

/// The layout of the host's record: stage count and parameters 19, 21, 29 and 32.
nl::AdiSettings layoutOf(const NL_MtRawDataConfig& c) {
    nl::AdiSettings s;
    s.stageCount = static_cast<std::uint32_t>(c.stageCount);
    s.p19 = static_cast<std::uint64_t>(std::int64_t{c.param19});
    s.p21 =
        c.stageCount >= 2 && c.interleaved != 0 ? 2u : static_cast<std::uint64_t>(std::int64_t{c.param21});
    s.p29 = static_cast<std::uint64_t>(std::int64_t{c.param29});
    s.p32 = static_cast<std::uint32_t>(c.param32);
    return s;
}

}  // namespace

extern "C" {

// ---- Multiturn raw-data mode -------------------------------------------------------------------

NL_API int NL_CALL NL_Mt_FromChip(int32_t handle, NL_Mt** mt) {
    const std::shared_ptr<Handle> shared = nlHandles().share(handle);
    if (shared == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    if (mt == nullptr) {
        return nlHandles().run<"NL_Mt_FromChip">(handle, [](Handle&) { return eNL_INVALID_PARAMETER; });
    }
    *mt = nullptr;
    return logged(*shared, false, [&] {
        std::uint32_t slave = 0;
        if (const int r = shared->eGetConfig(eNL_CURRENT_SLAVE, &slave); r != eNL_OK) {
            throw nl::Chip::AccessFailed(r);
        }
        giveBackFirst<"NL_Mt_FromChip">(*shared, slave);
        auto chip = std::make_shared<nl::RevY>(shared, slave);
        auto made = std::make_unique<NL_Mt>();
        made->handle = shared;
        made->slave = slave;
        made->mt = std::make_unique<nl::Mt>(handle - 1, std::make_shared<nl::AdiRevY>(chip),
                                            std::make_shared<nl::SensorRevY>(chip));
        *mt = made.release();
    });
}

NL_API int NL_CALL NL_Mt_EnableRawData(NL_Mt* mt) {
    if (mt == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    return logged(*mt->handle, true, [&] {
        giveBackFirst<"NL_Mt_EnableRawData">(*mt->handle, mt->slave);
        mt->mt->enableRawData();
    });
}

NL_API int NL_CALL NL_Mt_EnableRawDataWithConfig(NL_Mt* mt, const NL_MtRawDataConfig* config) {
    if (mt == nullptr || config == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    return logged(*mt->handle, true, [&] {
        giveBackFirst<"NL_Mt_EnableRawDataWithConfig">(*mt->handle, mt->slave);
        mt->mt->enableRawDataWithConfig(layoutOf(*config), config->dataBits);
    });
}

NL_API int NL_CALL NL_Mt_CurrentRawData(NL_Mt* mt, uint32_t* records, int32_t capacity) {
    if (mt == nullptr || (records == nullptr && capacity > 0)) {
        return eNL_INVALID_HANDLE;
    }
    return logged(*mt->handle, false, [&] {
        giveBackFirst<"NL_Mt_CurrentRawData">(*mt->handle, mt->slave);
        copyRecords(mt->mt->currentRawData(), records, capacity);
    });
}

NL_API int NL_CALL NL_Mt_DecodeRawData(NL_Mt* mt, uint32_t raw, uint32_t* records, int32_t capacity) {
    if (mt == nullptr || (records == nullptr && capacity > 0)) {
        return eNL_INVALID_HANDLE;
    }
    return logged(*mt->handle, false, [&] { copyRecords(mt->mt->decodeRawData(raw), records, capacity); });
}

NL_API int NL_CALL NL_Mt_DisableRawData(NL_Mt* mt) {
    if (mt == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    return logged(*mt->handle, false, [&] {
        giveBackFirst<"NL_Mt_DisableRawData">(*mt->handle, mt->slave);
        mt->mt->disableRawData();
    });
}

NL_API int NL_CALL NL_Mt_Delete(NL_Mt** mt) {
    if (mt == nullptr) {
        return eNL_INVALID_HANDLE;
    }
    if (*mt != nullptr) {
        // As a disable: what is held for the chip goes back first; failures are dropped.
        try {
            giveBack<"NL_Mt_Delete">(*(*mt)->handle, (*mt)->slave);
        } catch (...) {
        }
    }
    delete *mt;
    *mt = nullptr;
    return eNL_OK;
}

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
