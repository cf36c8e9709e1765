// GX29 positions: the HID adapter's position, captured-position and angle commands.
#include "library/gx29_1sl/gx29.h"
#include "library/gx_family/gx_result.h"

namespace {

// The three position commands share one frame, hidPositionRead: it checks revision, interface and
// slave index, runs the adapter call given as a lambda, and turns any adapter status other than 0
// into kAdapterFailure. The outputs are passed twice, to the adapter call to be filled and as a
// list to be cleared on failure.
constexpr int kAdapterOk = 0;

}  // namespace

// A revision, an interface and HID mode 1 or 2 (not 3); the slave index below the slave count.
int GX29Class::hidPositionRead(std::initializer_list<int*> outputs, const std::function<int()>& exchange) {
    if (!data_.revisionInUse()) {
        return gx::kNoRevision;
    }
    if (interface_ == kGx29None) {
        return gx::kSelectInterface;
    }
    if (interface_ != kGx29HidMode1 && interface_ != kGx29HidMode2) {
        return gx::kNoInterface;
    }
    const bool slaveKnown = data_.config(kGx29ConfigSlaveIndex) < data_.config(kGx29ConfigSlaveCount);
    // With a slave count of 2, index 2 is refused and the adapter is not called. That case and a
    // failed exchange both clear the outputs, while the earlier returns leave them untouched.
    if (slaveKnown && exchange() == kAdapterOk) {
        return gx::kOk;
    }
    for (int* o : outputs) {
        if (o != nullptr) {
            *o = 0;
        }
    }
    return gx::kAdapterFailure;
}

int GX29Class::eReadPosition(int* o1, int* o2, int* o3, int* o4) {
    return hidPositionRead({o1, o2, o3, o4}, [&] {
        return hid_.readPosition(data_.config(kGx29ConfigSlaveIndex), o1, o2, o3, o4);
    });
}

int GX29Class::eReadCapturedPosition(int* o1, int* o2, int* o3, int* o4) {
    return hidPositionRead({o1, o2, o3, o4}, [&] {
        return hid_.readCapturedPosition(data_.config(kGx29ConfigSlaveIndex), o1, o2, o3, o4);
    });
}

int GX29Class::eReadNormalizedAngle(int* o1, int* o2, int* o3) {
    return hidPositionRead({o1, o2, o3}, [&] {
        return hid_.readNormalizedAngle(data_.config(kGx29ConfigSlaveIndex), o1, o2, o3);
    });
}
