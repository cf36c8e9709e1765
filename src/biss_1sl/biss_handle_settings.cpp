// The settings of a single-slave handle taken and put back as one value.
#include <utility>

#include "biss_1sl/biss_handle.h"

namespace biss_1sl {

BissHandle::Settings BissHandle::settings() const {
    return Settings{comParams_,      edsConfig_,   slaveInfos_, dataChannels_,
                    channelLengths_, frameParams_, grayHigh_,   grayLow_};
}

void BissHandle::restoreSettings(Settings settings) {
    comParams_ = std::move(settings.comParams);
    edsConfig_ = std::move(settings.edsConfig);
    slaveInfos_ = std::move(settings.slaveInfos);
    dataChannels_ = std::move(settings.dataChannels);
    channelLengths_ = settings.channelLengths;
    frameParams_ = settings.frameParams;
    grayHigh_ = settings.grayHigh;
    grayLow_ = settings.grayLow;
}

}  // namespace biss_1sl
