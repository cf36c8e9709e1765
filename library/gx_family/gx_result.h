// Result codes shared by the GX libraries' chip layers (the codes of their error enumerations).
#pragma once

namespace gx {

enum Result : int {
    kOk = 0,
    kBadHandle = 1,
    kNoFtdiDriver = 2,
    kNoConnection = 3,
    kNoInterface = 4,
    kBadParameter = 5,
    kBadAddress = 6,
    kBadValue = 7,
    kUsbFailure = 8,
    kFileMissing = 9,
    kFileFormatError = 10,
    kVerifyFailed = 11,
    kMasterFailure = 12,
    kBissFailure = 13,
    kAccessDenied = 14,
    kAdapterFailure = 15,
    kMasterNotCompatible = 17,
    kSelectInterface = 18,
    kReadInSsiMode = 19,
    kFileAccess = 20,
    kCorrected = 21,
    kRevisionNotSupported = 22,
    kRevisionNotKnown = 23,
    kRevisionMismatch = 24,
    kNoRevision = 25,
    kI2cReadback = 26,
};

}  // namespace gx
