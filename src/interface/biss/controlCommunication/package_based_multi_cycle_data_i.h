// The control-bit level of a BiSS master: frames whose CDM the caller chooses.
#pragma once

#include <cstdint>
#include <tuple>

namespace biss {

/// Implemented by a master that can send frames with a chosen CDM and read their CDS back.
/// Not owned through this interface (its destructor is protected).
class PackageBasedMultiCycleDataI {
public:
    /// One frame whose CDM is `cdmIfCDSLow` or `cdmIfCDSHigh` by the CDS received in it; the
    /// CDS is kept for getLastCDS.
    virtual void sendCDSDependentedCDM(bool cdmIfCDSLow, bool cdmIfCDSHigh) = 0;
    /// The CDS of the last frame sent by sendCDSDependentedCDM.
    virtual bool getLastCDS() = 0;
    /// One reduced BiSS frame with this CDM; no CDS is read.
    virtual void sendReducedFrameCDM(bool cdm) = 0;
    /// `count` frames, frame k with choice k as in sendCDSDependentedCDM; the CDS are not returned.
    virtual void sendCDMBurst(std::tuple<bool, bool>* choices, unsigned int count) = 0;
    /// `count` frames, frame k with CDM cdm[k] (non-zero is 1); the CDS of frame k is stored as 0
    /// or 1 at cds[k]. Returns the number of frames sent and answered.
    virtual std::uint32_t sendCdsIndependentCDMBurst(unsigned char const* cdm, unsigned char* cds,
                                                     unsigned int count) = 0;

protected:
    ~PackageBasedMultiCycleDataI() = default;
};

}  // namespace biss
