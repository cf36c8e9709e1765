// One open link context of the BISS_ family: its error log and its single-slave handle.
#pragma once

#include "biss_1sl/biss_handle.h"
#include "biss_1sl/connection_core.h"

namespace zemo::BISS_Dll {

/// Built error log first, then the handle; destroyed the other way round, the handle
/// deselecting its interface.
class BISSConnection : public ConnectionCore<biss_1sl::BissHandle> {
public:
    BISSConnection() = default;
    BISSConnection(const BISSConnection&) = delete;
    BISSConnection& operator=(const BISSConnection&) = delete;

    biss_1sl::BissHandle& biss() { return biss_; }
    const biss_1sl::BissHandle& biss() const { return biss_; }

private:
    biss_1sl::BissHandle biss_;
};

}  // namespace zemo::BISS_Dll
