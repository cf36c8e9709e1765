// What every connection of the handle table holds besides its link state.
#pragma once

#include "biss_1sl/error_log.h"

namespace zemo {

template <typename Link>
class ConnectionCore {
public:
    ErrorLog& errorLog() { return errorLog_; }
    const ErrorLog& errorLog() const { return errorLog_; }

private:
    ErrorLog errorLog_;
};

}  // namespace zemo
