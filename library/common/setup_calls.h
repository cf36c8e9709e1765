// The BiSS calls of one link set-up, each answer noted as it comes: what every chip library's
// frame set-up keeps to decide whether the master now holds the set-up.
#pragma once

namespace chip_library {

/// The statuses of the calls of one set-up. The master holds a set-up only when every call of it
/// was answered with 0; a set-up with a call that was not stays pending, so that the next access
/// makes it again whole.
///
/// Kept by the sensor set-ups of RV16, RV8, RV and NL and the link set-up of the GX family's BiSS
/// link, by the master part of those set-ups (`sensorMasterSetup` and the master-register writes
/// with read-back, `configMaster`), and by the clearing of the data channels that a register-access
/// frame leaves unused (`clearDataChannelsFrom`, in the register-access set-ups of RV16, RV8, RV
/// and the GX link).
class SetupCalls {
public:
    /// Notes the status of one call and gives it back.
    int operator()(int status) {
        if (first_ == 0) {
            first_ = status;
        }
        return status;
    }
    /// Whether a call of the set-up was not answered with 0.
    bool failed() const { return first_ != 0; }
    /// The first status that was not 0; 0 when every call was answered.
    int first() const { return first_; }

private:
    int first_ = 0;
};

}  // namespace chip_library
