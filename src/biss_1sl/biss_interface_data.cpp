/*
 * Lets a caller holding an integer handle send slave commands, keep labels and content settings,
 * copy values out of stored frames and fetch the newest error. Apart from the forwarding
 * BISS_GetMasterRegister, the functions give dispatch a lambda that receives the connection, and
 * an exception thrown inside comes back as the status id. Label and content access goes through
 * slaveInfo and contentOf, which check the index and grow the connection's lists on demand. The
 * frame functions collect 64-bit values in a vector before they fill the caller's arrays, and they
 * need frames stored by an earlier read.
 */
#include "biss_1sl/biss_interface_data.h"

#include <algorithm>
#include <string>
#include <vector>

#include "biss_1sl/biss_call.h"

using biss_1sl::call::copyText;
using biss_1sl::call::dispatch;
using biss_1sl::call::requirePointers;
using zemo::BISS_Dll::BISSConnection;

namespace {

constexpr std::uint32_t SLAVE_COUNT = 8;

void checkChannel(std::uint32_t channel) {
    if (channel >= biss_1sl::DATA_CHANNEL_COUNT) {
        throw zemo::InvalidParameter("Invalid data channel id");
    }
}

// The channel is checked first, so a call with both indices wrong reports the channel. The limit
// on the content index also bounds how far contentOf can grow a list.
void checkContent(std::uint32_t channel, std::uint32_t content) {
    checkChannel(channel);
    if (content >= biss_1sl::MAX_CONTENT_COUNT) {
        throw zemo::InvalidParameter("Invalid content index");
    }
}

// Returns a reference into the connection's own list, so a setter changes the stored entry in
// place. The list may hold fewer entries than there are slaves and grows just far enough: with one
// entry present, asking for slave 3 makes it four. The getter comes through here too, so a slave
// that was never labelled reads as a default entry instead of failing.
biss::SlaveInfo& slaveInfo(biss_1sl::BissHandle& biss, std::uint32_t slave) {
    if (slave >= SLAVE_COUNT) {
        throw zemo::InvalidParameter("Invalid slave id");
    }
    auto& slaves = biss.getSlaveInfos();
    // The range check above must stay ahead of this: for a slave of 0xFFFFFFFF the sum would wrap
    // to 0, the resize would be skipped and the index would run out of the list.
    if (slaves.size() < slave + 1) {
        slaves.resize(slave + 1);
    }
    return slaves[slave];
}

/// The content, the channel list and the channel's content list grown to hold it.
biss::DataChannelContent& contentOf(biss_1sl::BissHandle& biss, std::uint32_t channel,
                                    std::uint32_t content) {
    // Both indices are checked before anything is resized, so a refused call leaves the lists as
    // they were and neither + 1 below can wrap.
    checkContent(channel, content);
    auto& channels = biss.getDataChannels();
    if (channels.size() < channel + 1) {
        channels.resize(channel + 1);
    }
    auto& contents = channels[channel].getContent();
    if (contents.size() < content + 1) {
        contents.resize(content + 1);
    }
    return contents[content];
}

/// The content values of a channel in stored frame 0, checked against the caller's capacity.
std::vector<std::uint64_t> contentsOfFirstFrame(const biss_1sl::BissHandle& biss, std::uint32_t channel,
                                                std::uint32_t* count) {
    checkChannel(channel);
    std::vector<std::uint64_t> values = biss.getScdDataChannelContentsData(channel, 0);
    if (channel >= biss.getFrameBuffer().front().getDataChannels().size()) {
        throw zemo::InvalidParameter("Invalid data channel id");
    }
    // The capacity has to be saved before *count is overwritten. The needed number is stored even
    // when the array is too small, so the caller can allocate and call again: with room for 2 and
    // 5 contents present, *count becomes 5, no value is copied and InvalidParameter is thrown.
    const std::uint32_t capacity = *count;
    const auto needed = static_cast<std::uint32_t>(values.size());
    *count = needed;
    if (needed > capacity) {
        throw zemo::InvalidParameter("Buffer of " + std::to_string(capacity) + " entries for " +
                                     std::to_string(needed) + " contents");
    }
    return values;
}

/// One content in the first sampleCount stored frames; a content that the frames do not hold
/// is refused.
std::vector<std::uint64_t> contentSamples(const biss_1sl::BissHandle& biss, std::uint32_t sampleCount,
                                          std::uint32_t channel, std::uint32_t content) {
    checkContent(channel, content);
    std::vector<std::uint64_t> values = biss.getDataChannelContentData(channel, content, sampleCount);
    // Refusing any other length lets the callers copy the whole vector and rely on writing exactly
    // sampleCount entries.
    if (values.size() != sampleCount) {
        throw zemo::InvalidParameter("No such data channel content in the stored frames");
    }
    return values;
}

}  // namespace

int BISS_SendCommand(int handle, std::uint32_t slaveSelection, std::uint32_t command) {
    return dispatch(handle, [&](BISSConnection& c) { c.biss().SendCommand(slaveSelection, command); });
}

int BISS_SetSlaveLabel(int handle, std::uint32_t slave, const char* manufacturerLabel, const char* label,
                       const char* completeLabel) {
    return dispatch(handle, [&](BISSConnection& c) {
        biss::SlaveInfo& info = slaveInfo(c.biss(), slave);
        // A null text keeps the stored label, while an empty string is passed on as a new one, so
        // each label can be changed alone.
        if (manufacturerLabel != nullptr) {
            info.setManufacturerLabel(manufacturerLabel);
        }
        if (label != nullptr) {
            info.setLabel(label);
        }
        if (completeLabel != nullptr) {
            info.setCompleteLabel(completeLabel);
        }
    });
}

int BISS_GetSlaveLabel(int handle, std::uint32_t slave, char* manufacturerLabel,
                       std::uint32_t manufacturerSize, char* label, std::uint32_t labelSize,
                       char* completeLabel, std::uint32_t completeSize) {
    return dispatch(handle, [&](BISSConnection& c) {
        const biss::SlaveInfo& info = slaveInfo(c.biss(), slave);
        copyText(manufacturerLabel, manufacturerSize, info.getManufacturerLabel());
        copyText(label, labelSize, info.getLabel());
        copyText(completeLabel, completeSize, info.getCompleteLabel());
    });
}

int BISS_SetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, const char* label,
                             const char* unit) {
    return dispatch(handle, [&](BISSConnection& c) {
        // The entry is created at this point, even if both texts turn out to be null.
        biss::DataChannelContent& target = contentOf(c.biss(), channel, content);
        if (label != nullptr) {
            target.setLabel(label);
        }
        if (unit != nullptr) {
            target.setUnit(unit);
        }
    });
}

int BISS_GetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, char* label,
                             std::uint32_t labelSize, char* unit, std::uint32_t unitSize) {
    return dispatch(handle, [&](BISSConnection& c) {
        const biss::DataChannelContent& source = contentOf(c.biss(), channel, content);
        copyText(label, labelSize, source.getLabel());
        copyText(unit, unitSize, source.getUnit());
    });
}

int BISS_SetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                             const BISS_ScdContentParams* params) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(params);
        biss::DataChannelContent& target = contentOf(c.biss(), channel, content);
        // A resolution of 0 is stored as it is; BISS_GetScdContentParams derives the value when it
        // reads the content back.
        target.setOffset(params->offset)
            .setDataLength(params->dataLength)
            .setResolution(params->resolution)
            .setZero(params->zero != 0);
    });
}

int BISS_GetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                             BISS_ScdContentParams* params) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(params);
        const biss::DataChannelContent& source = contentOf(c.biss(), channel, content);
        params->offset = source.getOffset();
        params->dataLength = source.getDataLength();
        params->resolution = source.getResolution();
        params->zero = source.isZero() ? 1 : 0;
        // Only the caller's copy is filled in, the stored resolution stays 0. A data length of 12
        // gives 1 << 12 = 4096. Lengths above 31 need their own branch, because shifting a 32-bit
        // value by 32 or more is undefined. With a data length of 0 the resolution stays 0.
        if (params->resolution == 0 && params->dataLength != 0) {
            params->resolution =
                params->dataLength > 31 ? 0xFFFFFFFFu : (std::uint32_t{1} << params->dataLength);
        }
    });
}

int BISS_GetScdContent(int handle, std::uint32_t channel, std::uint32_t* values, std::uint32_t* count) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(values, count);
        const std::vector<std::uint64_t> contents = contentsOfFirstFrame(c.biss(), channel, count);
        // The cast drops the upper half: 0x100000002 arrives as 2. Contents wider than 32 bits
        // need BISS_GetScdContentEx.
        std::transform(contents.begin(), contents.end(), values,
                       [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
    });
}

int BISS_GetScdContentEx(int handle, std::uint32_t channel, std::uint32_t* high, std::uint32_t* low,
                         std::uint32_t* count) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(low, count);
        const std::vector<std::uint64_t> contents = contentsOfFirstFrame(c.biss(), channel, count);
        for (std::size_t i = 0; i < contents.size(); ++i) {
            if (high != nullptr) {
                high[i] = static_cast<std::uint32_t>(contents[i] >> 32);
            }
            low[i] = static_cast<std::uint32_t>(contents[i]);
        }
    });
}

int BISS_GetSCDFrameEx(int handle, std::uint32_t count, std::uint32_t channel, std::uint32_t* high,
                       std::uint32_t* low, std::uint32_t* timestamps, std::uint32_t* statusWords) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(high, low);
        const biss_1sl::BissHandle& biss = c.biss();
        // The channel must lie below the fixed limit and also among the channels configured at
        // present: with two data channels configured, channel 2 is refused.
        if (channel >= biss_1sl::DATA_CHANNEL_COUNT ||
            channel >= biss.getComParams().getNumberOfDatachannels().get()) {
            throw zemo::InvalidParameter("Invalid data channel id");
        }
        std::vector<std::uint64_t> values;
        std::vector<std::uint32_t> stamps;
        std::vector<std::uint32_t> words;
        // The frames go into local vectors first, so a read that throws leaves the caller's arrays
        // untouched.
        biss.GetSCDFrameEx(count, channel, &values, &stamps, &words);
        biss_1sl::call::copyFrames(values, stamps, words, count, high, low, timestamps, statusWords);
    });
}

int BISS_GetScdFrameContent(int handle, std::uint32_t sampleCount, std::uint32_t channel,
                            std::uint32_t content, std::uint32_t* values) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(values);
        const std::vector<std::uint64_t> samples = contentSamples(c.biss(), sampleCount, channel, content);
        std::transform(samples.begin(), samples.end(), values,
                       [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
    });
}

int BISS_GetScdFrameContentEx(int handle, std::uint32_t sampleCount, std::uint32_t channel,
                              std::uint32_t content, std::uint32_t* values) {
    return dispatch(handle, [&](BISSConnection& c) {
        requirePointers(values);
        const std::vector<std::uint64_t> samples = contentSamples(c.biss(), sampleCount, channel, content);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Sample i takes entries 2i and 2i + 1. A first sample of 0x0000000512345678 gives
            // values[0] = 0x12345678 and values[1] = 5.
            values[2 * i] = static_cast<std::uint32_t>(samples[i]);
            values[2 * i + 1] = static_cast<std::uint32_t>(samples[i] >> 32);
        }
    });
}

int BISS_GetMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    return BISS_ReadMasterRegister(handle, address, value);
}

int BISS_GetLastError(int handle, int* id, int* type, char* text, std::uint32_t textSize) {
    const int status = dispatch(handle, [&](BISSConnection& c) {
        requirePointers(id, type, text);
        // A buffer of size 0 has no room even for the terminator.
        if (textSize == 0) {
            throw zemo::InvalidParameter("Text buffer of size 0");
        }
        const zemo::VtException& entry = c.errorLog().LastEntry();
        *id = entry.Id();
        *type = entry.Type();
        copyText(text, textSize, entry.Description());
    });
    // With an invalid handle there is no connection whose log could be read, so the library-wide
    // status supplies the answer. The pointer checks in the lambda have not run in that case,
    // which is why id and type are tested again here.
    if (status == 1) {
        const zemo::EventStatus& own = DllCore.eventStatus();
        if (id != nullptr) {
            *id = own.Id();
        }
        if (type != nullptr) {
            *type = own.Type();
        }
        if (textSize != 0) {
            copyText(text, textSize, own.Description());
        }
    }
    return status;
}
