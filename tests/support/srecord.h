// srecord's tools (srec_cat, srec_cmp) as an outside reader of the Intel HEX files the libraries
// write. A test using this header defines SREC_CAT and SREC_CMP (CMake's find_program results).
#pragma once

#include <cstdlib>
#include <string>

namespace test_support {

inline bool srecordAvailable() {
    return std::string(SREC_CAT).find("NOTFOUND") == std::string::npos &&
           std::string(SREC_CMP).find("NOTFOUND") == std::string::npos;
}

/// Runs a command without output; its exit status.
inline int runQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

}  // namespace test_support
