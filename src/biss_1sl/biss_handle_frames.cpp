// Frame parameters, master set-up and single-cycle data of the single-slave handle.
#include <cmath>
#include <new>
#include <stdexcept>

#include "biss_1sl/biss_handle.h"
#include "common/communication_exceptions.h"
#include "common/utilities.h"
#include "common/vt_exception.h"

namespace biss_1sl {

namespace {

/// All ones over a CRC of n bits, as a 16-bit post-XOR; 0 for a CRC longer than 16 bits.
std::uint16_t crcMask(unsigned n) {
    // Also protects the shift below, where 16 - n would wrap around for a larger n. A length of 6
    // gives 0xFFFF >> 10 = 0x3F, and a length of 0 gives 0.
    if (n > 16) {
        return 0;
    }
    return static_cast<std::uint16_t>(0xFFFFu >> (16 - n));
}

/// Lower failures while the master is programmed.
template <typename Work>
void translatedMasterSetUp(Work&& work) {
    // The specific handlers stand before the general one, which reports everything left over as a
    // USB error. Moving it up would turn the timeouts derived from it into UsbError.
    try {
        work();
    } catch (const biss::exception::ProtocolNotSupported&) {
        throw zemo::InvalidValue("Protocol not supported");
    } catch (const biss::exception::UnsupportedDataChannelLength&) {
        throw zemo::InvalidValue("Unsupported data channel length");
#ifndef BISS_RV_FAMILY
    } catch (const biss::exception::UnsupportedCountOfDataChannels&) {
        throw zemo::InvalidValue("Unsupported number of data channels");
#endif
    } catch (const usb::exception::Timeout&) {
        // The adapter took the settings but its answer never came: the master or the line
        // failed, as in a single-cycle read, not the USB link.
        throw zemo::CommFailed(std::string());
    } catch (const biss::exception::Timeout&) {
        throw zemo::CommFailed(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::UsbError(std::string());
    }
}

/// Lower failures of a single-cycle read (one frame or a burst).
template <typename Work>
void translatedScdRead(Work&& work) {
    // Differs from the set-up translation in its last handler: an unspecified lower failure during
    // a read counts as failed communication, not as a USB error.
    try {
        work();
    } catch (const usb::exception::Timeout&) {
        throw zemo::CommFailed(std::string());
    } catch (const biss::exception::Timeout&) {
        throw zemo::CommFailed(std::string());
    } catch (const biss::exception::FrameRateFail&) {
        throw zemo::AgsFailed(std::string());
    } catch (const biss::exception::CommunicationFailed&) {
        // A BiSS communication failure during a read is reported as a timeout, whereas the two
        // timeout types above become CommFailed. Callers that tell these apart depend on this
        // mapping.
        throw zemo::Timeout(std::string());
    } catch (const usb::exception::CommunicationFailed&) {
        throw zemo::UsbError(std::string());
    } catch (const usb::exception::DeviceDisconnected&) {
        throw zemo::UsbError(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::CommFailed(std::string());
    }
}

// Bounds-checked access, because the configured number of channels and the number in a received
// frame come from different sources. The reference is valid only as long as the frame.
const biss::SingleCycleDataFrame::DataChannel& frameChannel(const biss::SingleCycleDataFrame& frame,
                                                            std::uint32_t index) {
    const auto& channels = frame.getDataChannels();
    if (index >= channels.size()) {
        throw std::out_of_range("The frame holds fewer data channels than configured");
    }
    return channels[index];
}

}  // namespace

// Counts the rows with a length, not the highest index in use: lengths in rows 0 and 1 give 2.
// ReadSCD and GetSCDFrame run from channel 0 up to this count, so it covers the used channels only
// if they are filled from 0 without gaps.
void BissHandle::updateNumberOfDataChannels() {
    std::uint32_t used = 0;
    for (const auto& row : frameParams_) {
        if (row[eBISS_DATACH_LENGTH] != 0) {
            ++used;
        }
    }
    comParams_.getNumberOfDatachannels() = used;
}

void BissHandle::SetFrameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t value) {
    // The related slave id can be read through GetFrameParam but not set here.
    if (channel >= DATA_CHANNEL_COUNT || id >= FRAME_PARAM_COUNT || id == eBISS_FRAME_PARAM_4 ||
        id == eBISS_RELATED_SLAVE_ID) {
        throw zemo::InvalidParameter(std::string());
    }
    if ((id == eBISS_CRC_INVERTED || id == eBISS_GRAY_ENCODING) && value > 1) {
        throw zemo::InvalidValue(std::string());
    }
    if (id == eBISS_CONTENT_COUNT && value > MAX_CONTENT_COUNT) {
        throw zemo::InvalidValue("More contents than a data channel can hold");
    }
    // Grows the list up to this channel, so lower channels that were not set yet come into being
    // with defaults. Growing may move the elements, so references into the list taken earlier
    // become invalid.
    if (dataChannels_.size() <= channel) {
        dataChannels_.resize(channel + 1);
    }
    biss::DataChannel& dc = dataChannels_[channel];
    switch (id) {
        case eBISS_DATACH_LENGTH:
            // This is the total length including the CRC. It is kept apart because the CRC length
            // may still change; WriteMasterParams subtracts the CRC to get the data length.
            channelLengths_[channel] = value;
            break;
        case eBISS_CRC_POLYNOMIAL:
            dc.setCrcPolynomial(value);
            // The inversion mask depends on the CRC length, so it is rebuilt when a new polynomial
            // arrives while inversion is on. This lets the two parameters be set in either order.
            if (dc.getCrcPostXor() != 0 && dc.getCrcLength() != 0) {
                dc.setCrcPostXor(crcMask(dc.getCrcLength()));
            }
            break;
        case eBISS_CRC_INVERTED:
            if (value == 1) {
                // Without a CRC length crcMask would give 0, which reads as not inverted. 0xFFFF
                // keeps the flag until a polynomial sets the length, and a 6-bit CRC then narrows
                // it to 0x3F.
                dc.setCrcPostXor(dc.getCrcLength() == 0 ? 0xFFFF : crcMask(dc.getCrcLength()));
            } else {
                dc.setCrcPostXor(0);
            }
            break;
        case eBISS_CONTENT_COUNT:
            // Shrinking drops the last contents with their settings; growing appends default ones.
            dc.getContent().resize(value);
            break;
        case eBISS_CRC_START_VALUE:
            // Only the low 16 bits take effect: 0x12345 is used, and read back, as 0x2345.
            dc.setCrcStartValue(static_cast<std::uint16_t>(value));
            break;
#ifndef BISS_RV_LIBRARY
        case eBISS_GRAY_ENCODING:
            dc.setDataGrayEncoding(value == 1);
            break;
        case eBISS_GRAY_FIELD_HIGH:
            grayHigh_[channel] = value;
            break;
        case eBISS_GRAY_FIELD_LOW:
            grayLow_[channel] = value;
            break;
#endif
        default:
            // Ids 6 and 11 (in the RV library also 8 to 10, which convert nothing there) are
            // only kept in the table.
            break;
    }
    // Stored after the switch, so a setter that throws leaves the table unchanged. The count is
    // then rebuilt from the table, which makes a length of 0 take the channel out of use.
    frameParams_[channel][id] = value;
    updateNumberOfDataChannels();
}

// Answers from the data channels and their companion arrays, not from the raw table that
// SetFrameParam fills, so it shows the values that take effect.
void BissHandle::GetFrameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t* value) const {
    if (channel >= DATA_CHANNEL_COUNT || id == eBISS_FRAME_PARAM_4 || id >= FRAME_PARAM_COUNT) {
        throw zemo::InvalidParameter(std::string());
    }
    // Reading does not create a channel: one beyond the list is answered from the null data
    // channel.
    const biss::DataChannel& dc =
        channel < dataChannels_.size() ? dataChannels_[channel] : biss::DataChannel::nullDataChannel();
    switch (id) {
        case eBISS_DATACH_LENGTH:
            *value = channelLengths_[channel];
            break;
        case eBISS_CRC_POLYNOMIAL:
            *value = dc.getCrcPolynomial();
            break;
        // Inversion has no flag of its own; a post-XOR other than 0 means inverted.
        case eBISS_CRC_INVERTED:
            *value = dc.getCrcPostXor() != 0 ? 1 : 0;
            break;
        case eBISS_CONTENT_COUNT:
            *value = static_cast<std::uint32_t>(dc.getContent().size());
            break;
        case eBISS_RELATED_SLAVE_ID:
            *value = dc.getRelatedSlaveId();
            break;
        // Reads as 1 whatever value SetFrameParam was given for it.
        case eBISS_FRAME_PARAM_6:
            *value = 1;
            break;
        case eBISS_CRC_START_VALUE:
            *value = dc.getCrcStartValue();
            break;
        case eBISS_GRAY_ENCODING:
            *value = dc.isDataGrayEncoding() ? 1 : 0;
            break;
#ifndef BISS_RV_LIBRARY
        case eBISS_GRAY_FIELD_HIGH:
            *value = grayHigh_[channel];
            break;
        case eBISS_GRAY_FIELD_LOW:
            *value = grayLow_[channel];
            break;
#endif
        // An id without a case reads as 0, even if SetFrameParam has kept a value for it in the
        // table.
        default:
            *value = 0;
            break;
    }
}

// Hands the parameters and data channels to the master. Settings made later stay in the handle
// until this runs again, as the master gets copies of the channels.
void BissHandle::WriteMasterParams() {
    biss::Master& master = selectedMaster();
    translatedMasterSetUp([&] {
        master.setProtocol(static_cast<biss::Protocol>(comParams_.getProtocol().get()));
        master.setMasterClock(adapter_->masterClockTable().calcByParameter(
            static_cast<unsigned char>(comParams_.getFreqScd().get())));
        // The divisor is 2^(FreqReg + 1), so 0 gives 2 and the default of 2 gives 8.
        master.setBissBRegisterCommunicationClockDivisor(
            std::ldexp(1.0, static_cast<int>(comParams_.getFreqReg().get() + 1)));
        master.setFrameRate(scdFrameRate());
        // Any value other than 1 selects RS422.
        master.configurePhysicalInterface(comParams_.getEnableTtl().get() == 1
                                              ? biss::PhysicalInterface::TTL
                                              : biss::PhysicalInterface::RS422);
        std::size_t lastUsed = 0;
        for (std::size_t i = 0; i < dataChannels_.size(); ++i) {
            biss::DataChannel& dc = dataChannels_[i];
            const std::uint32_t crcLength = dc.getCrcLength();
            // The channel list can be longer than the length table, since it is also reachable
            // through getDataChannels; channels past the table count as unused.
            const std::uint32_t length = i < DATA_CHANNEL_COUNT ? channelLengths_[i] : 0;
            if (length == 0) {
                dc.setDataLength(0);
            } else if (crcLength > length) {
                // Thrown before the master's channel list is cleared, so that list keeps its old
                // content, although protocol, clocks and frame rate have already been handed over.
                throw zemo::InvalidValue("< configured CRC length");
            } else {
                // A total of 32 bits with a 6-bit CRC leaves 26 data bits.
                dc.setDataLength(length - crcLength);
                lastUsed = i;
            }
        }
        std::vector<biss::DataChannel>& masterChannels = master.getDataChannels();
        masterChannels.clear();
        // An empty list needs its own check, because lastUsed would be 0 and one channel would be
        // copied from nothing.
        if (!dataChannels_.empty()) {
#ifdef BISS_RV_FAMILY
            // The RV family hands every configured channel to the master, unused ones with length 0.
            const std::size_t copied = dataChannels_.size();
            (void)lastUsed;
#else
            // Cuts the unused channels at the end but keeps those in between, so that indices in
            // the master match those in the handle. With lengths in channels 0 and 2 of 4, three
            // are copied; with no length at all, channel 0 still goes over with length 0.
            const std::size_t copied = lastUsed + 1;
#endif
            masterChannels.insert(masterChannels.end(), dataChannels_.begin(),
                                  dataChannels_.begin() + static_cast<std::ptrdiff_t>(copied));
        }
        // Done last, when the protocol, the clocks and the new channel list are all in place.
        master.initPhysicalDataChannel();
    });
}

// Here a BiSS timeout stays a timeout, while a USB timeout becomes CommFailed; in
// WriteMasterParams both become CommFailed.
void BissHandle::InitBissComm() {
    biss::Master& master = selectedMaster();
    try {
        master.initCommunication();
    } catch (const usb::exception::Timeout&) {
        throw zemo::CommFailed(std::string());
    } catch (const biss::exception::Timeout&) {
        throw zemo::Timeout(std::string());
    } catch (const usb::exception::CommunicationFailed&) {
        throw zemo::UsbError(std::string());
    } catch (const usb::exception::DeviceDisconnected&) {
        throw zemo::UsbError(std::string());
    } catch (const communication_interface::Exception&) {
        throw zemo::CommFailed(std::string());
#ifndef BISS_RV_FAMILY
    } catch (const std::bad_alloc&) {
        throw;  // the PC ran out of memory: reported as such, not as a failed communication
    } catch (...) {
        throw zemo::CommFailed(std::string());
#endif
    }
}

// Decodes the bit field from low to high, both included, and leaves the bits around it alone. With
// low 4 and high 7, 0xC5 has the field 1100, which decodes to 1000, so the result is 0x85.
std::uint64_t BissHandle::grayConverted(std::uint64_t value, std::uint32_t channel) const {
#ifdef BISS_RV_LIBRARY
    // The RV library hands out the received bits as they are.
    (void)channel;
    return value;
#else
    const std::uint32_t high = grayHigh_[channel];
    const std::uint32_t low = grayLow_[channel];
    // High not above low means no conversion, which covers the initial 0 and 0. A one-bit field
    // loses nothing by this, as a single Gray bit equals its binary value. The limit on low keeps
    // the shifts below 64.
    if (high <= low || low >= 64) {
        return value;
    }
    const unsigned width = high - low + 1;
    const std::uint64_t mask = zemo::bitmask<std::uint64_t, 64>(width);
    std::uint64_t field = (value >> low) & mask;
    field = zemo::decodeGrayCodeToBin(field, width);
    // The decoded field is masked again before it is put back, so it cannot spill into the bits
    // above it.
    return (value & ~(mask << low)) | ((field & mask) << low);
#endif
}

std::uint64_t BissHandle::contentValue(const biss::SingleCycleDataFrame& frame, std::uint32_t index,
                                       std::uint64_t shift, std::uint32_t length) const {
#ifdef BISS_RV_LIBRARY
    // The content is taken from the whole received bit string, not only its low 64 bits.
    if (length > 64) {
        throw std::out_of_range("bitLength > return type bit size");
    }
    const BitVector<>& bits = frameChannel(frame, index).data;
    // A content that starts beyond the received bits reads as 0 instead of failing.
    if (shift >= bits.size()) {
        return 0;
    }
    return bits.get<std::uint64_t>(static_cast<BitVector<>::size_type>(shift)) &
           zemo::bitmask<std::uint64_t, 64>(length);
#else
    // Cut from the channel value after its Gray conversion, so contents inside the Gray field come
    // out decoded. An index past the Gray tables falls back to the setting of channel 0.
    const std::uint64_t value = channelValue(frame, index, index < DATA_CHANNEL_COUNT ? index : 0);
    // Shifting a 64-bit value by 64 or more is undefined in C++, so that case gives 0 directly.
    // For example, 0xABCD with shift 4 and length 8 gives 0xBC.
    return shift >= 64 ? 0 : (value >> shift) & zemo::bitmask<std::uint64_t, 64>(length);
#endif
}

// Uses the low 64 bits of the channel; longer data is cut to them. The Gray setting has its own
// index so that contentValue can pass a valid one for channels past the tables.
std::uint64_t BissHandle::channelValue(const biss::SingleCycleDataFrame& frame, std::uint32_t index,
                                       std::uint32_t grayChannel) const {
    return grayConverted(frameChannel(frame, index).data.get<std::uint64_t>(0), grayChannel);
}

// Appends to high and low without clearing them, so the caller passes empty vectors to get one
// entry per channel.
void BissHandle::ReadSCD(std::vector<std::uint32_t>& high, std::vector<std::uint32_t>& low,
                         std::uint32_t* crcOk, std::uint32_t mode, bool& done) {
    // Called only for its check; the master itself is fetched again inside the translated block.
    selectedMaster();
    if (mode > 1) {
        throw zemo::InvalidParameter(std::string());
    }
    *crcOk = 0;
    // A bad CRC is noted here and thrown at the end, so the values, the CRC bits and the buffered
    // frame are complete even when the call fails.
    bool crcFailure = false;
    translatedScdRead([&] {
        biss::Master& master = adapter_->master();
        if (mode == 1) {
            // Drops a completion left from an earlier access, so that done can only stand for the
            // one started now.
            controlCommunicationDone_ = false;
            const auto slave = static_cast<unsigned char>(comParams_.getSlaveId().get());
            const auto address = static_cast<unsigned char>(comParams_.getRegisterAddress().get());
            if (comParams_.getWnr().get() != 0) {
                // Only starts the access; the callback reports its end. It captures this, so the
                // handle must outlive a pending access.
                master.startAsynchronousWriteSlaveRegisters(
                    slave, address, {static_cast<unsigned char>(comParams_.getRegisterValue().get())},
                    [this](unsigned int) { controlCommunicationDone_ = true; });
            } else {
                master.startAsynchronousReadSlaveRegisters(
                    slave, address, 1, [this](std::vector<unsigned char> bytes) {
                        controlCommunicationDone_ = true;
                        if (!bytes.empty()) {
                            // The register read is returned this way: the caller finds it in the
                            // RegisterValue parameter once done is true.
                            comParams_.getRegisterValue() = bytes.front();
                        }
                    });
            }
        }
        biss::SingleCycleDataFrame frame = master.readSingleCycleDataFrame();
        // Handed over and reset at once, so one completion is reported once. If the callback has
        // not come by now, done is false and a later call in mode 0 can report it.
        done = controlCommunicationDone_;
        controlCommunicationDone_ = false;
        if (!frame.getDataChannels().empty()) {
            const std::uint32_t count = comParams_.getNumberOfDatachannels().get();
            for (std::uint32_t i = 0; i < count && i < DATA_CHANNEL_COUNT; ++i) {
                // Throws out_of_range if the frame has fewer channels than configured, which also
                // covers the unchecked index used for the CRC below.
                const std::uint64_t value = channelValue(frame, i, i);
                // The value 0x123456789 is split into high 0x1 and low 0x23456789.
                high.push_back(static_cast<std::uint32_t>(value >> 32));
                low.push_back(static_cast<std::uint32_t>(value));
                if (frame.getDataChannels()[i].isCrcOk()) {
                    *crcOk |= 1u << i;
                } else {
                    crcFailure = true;
                }
            }
        }
        // The buffer now holds just this frame, so GetSCDFrame finds it at index 0. The move has
        // to follow the loop, which still reads the frame.
        frames_.assign(1, std::move(frame));
    });
    if (crcFailure) {
        throw zemo::CommFailed(std::string());
    }
}

void BissHandle::ReadSCDFrames(std::uint32_t count, std::vector<std::uint64_t>* values,
                               std::vector<std::uint32_t>* timestamps,
                               std::vector<std::uint32_t>* statusWords) {
    biss::Master& master = selectedMaster();
    // With at least one frame and one channel required, the accesses to channel 0 and to frame
    // count - 1 below have something to refer to.
    if (count == 0 || comParams_.getNumberOfDatachannels().get() == 0) {
        throw zemo::InvalidParameter(std::string());
    }
    // Applied again before each burst, so a FreqAgs changed since WriteMasterParams takes effect
    // here; ReadSCD does not do this.
    master.setFrameRate(scdFrameRate());
    master.initPhysicalDataChannel();
    translatedScdRead([&] { frames_ = master.readSingleCycleDataFrames(count); });
    // The master may deliver more frames than asked for; the surplus is cut so that the buffer and
    // the outputs hold count frames at most.
    if (frames_.size() > count) {
        frames_.erase(frames_.begin() + count, frames_.end());
    }
    // The outputs are filled before the checks that follow, so after an exception they can already
    // hold samples, and the frames stay in the buffer.
    for (const biss::SingleCycleDataFrame& frame : frames_) {
        values->push_back(channelValue(frame, 0, 0));
        timestamps->push_back(frame.getTimestamp());
        statusWords->push_back(FRAME_STATUS_WORD);
#ifndef BISS_RV_FAMILY
        for (const auto& channel : frame.getDataChannels()) {
            // Stops at the first bad CRC in any channel of a frame, after the value of that frame
            // was added; later frames are then missing from the outputs.
            if (!channel.isCrcOk()) {
                throw zemo::CommFailed("Invalid CRC");
            }
        }
#endif
    }
#ifdef BISS_RV_FAMILY
    // The RV family tests only channel 0 of the first frame, so bad CRCs in later frames do not
    // raise an error there.
    if (!frames_.empty() && !frameChannel(frames_.front(), 0).isCrcOk()) {
        throw zemo::CommFailed(std::string());
    }
#endif
    // Must come before the span is computed, which reads frame count - 1.
    if (frames_.size() < count) {
        throw std::out_of_range("Fewer frames received than requested");
    }
    // Consecutive frames are expected to differ by 1 in their timestamp. Four frames stamped 10 to
    // 13 span 3 and pass; stamps from 10 to 14 span 4 and mean that a frame was lost. The unsigned
    // difference stays right across a wrap: from 0xFFFFFFFE to 1 it is 3.
    const std::uint32_t span = frames_[count - 1].getTimestamp() - frames_[0].getTimestamp();
    if (span >= count) {
        throw zemo::UsbDataLoss(std::string());
    }
}

// Reads from the buffer without touching the master and without looking at the CRC. Values are
// appended, one for each configured channel.
void BissHandle::GetSCDFrame(std::uint32_t index, std::vector<std::uint64_t>* values,
                             std::uint32_t* timestamp, std::uint32_t* statusWord) const {
    if (index >= frames_.size()) {
        throw zemo::InvalidParameter(std::string());
    }
    const biss::SingleCycleDataFrame& frame = frames_[index];
    const std::uint32_t count = comParams_.getNumberOfDatachannels().get();
    for (std::uint32_t i = 0; i < count && i < DATA_CHANNEL_COUNT; ++i) {
        values->push_back(channelValue(frame, i, i));
    }
    *timestamp = frame.getTimestamp();
    *statusWord = FRAME_STATUS_WORD;
}

void BissHandle::GetSCDFrameEx(std::uint32_t count, std::uint32_t channel, std::vector<std::uint64_t>* values,
                               std::vector<std::uint32_t>* timestamps,
                               std::vector<std::uint32_t>* statusWords) const {
    if (count == 0) {
        throw zemo::InvalidParameter(std::string());
    }
    if (count > frames_.size()) {
        throw zemo::InvalidParameter("sample count > count of current available samples");
    }
    // A channel that is not configured is no error here: the call returns with the outputs as they
    // were, so callers must check their size.
    if (channel > DATA_CHANNEL_COUNT || channel >= comParams_.getNumberOfDatachannels().get()) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        values->push_back(channelValue(frames_[i], channel, channel));
        timestamps->push_back(frames_[i].getTimestamp());
        statusWords->push_back(FRAME_STATUS_WORD);
    }
}

// Asking for more samples than are buffered throws, while an unknown channel or content, or an
// empty buffer with sampleCount 0, gives an empty result.
std::vector<std::uint64_t> BissHandle::getDataChannelContentData(std::uint32_t channel, std::uint32_t content,
                                                                 std::uint32_t sampleCount) const {
    if (sampleCount > frames_.size()) {
        throw zemo::InvalidParameter("sampleCount > count of current available samples");
    }
    std::vector<std::uint64_t> result;
    if (frames_.empty() || channel >= frames_.front().getDataChannels().size() ||
        channel >= dataChannels_.size() || content >= dataChannels_[channel].getContent().size()) {
        return result;
    }
    const auto& contents = dataChannels_[channel].getContent();
    // Contents are listed from the highest bits down, so the shift is the sum of the lengths
    // behind the wanted one. With lengths 12, 8 and 2, content 0 starts at bit 10, content 1 at
    // bit 2 and content 2 at bit 0.
    std::uint64_t shift = 0;
    for (std::size_t k = content + 1; k < contents.size(); ++k) {
        shift += contents[k].getDataLength();
    }
    for (std::uint32_t i = 0; i < sampleCount; ++i) {
        result.push_back(contentValue(frames_[i], channel, shift, contents[content].getDataLength()));
    }
    return result;
}

std::vector<std::uint64_t> BissHandle::getScdDataChannelContentsData(std::uint32_t channel,
                                                                     std::uint32_t sampleIdx) const {
    if (frames_.empty()) {
        throw zemo::InvalidParameter("No single cycle data read - internal buffer empty");
    }
    if (sampleIdx >= frames_.size()) {
        throw zemo::InvalidParameter("sampleIdx >= current avalible sample count");
    }
    const biss::SingleCycleDataFrame& frame = frames_[sampleIdx];
    std::vector<std::uint64_t> result;
    if (channel >= frame.getDataChannels().size()) {
        return result;
    }
    const biss::DataChannel& dc =
        channel < dataChannels_.size() ? dataChannels_[channel] : biss::DataChannel::nullDataChannel();
    const auto& contents = dc.getContent();
    // One entry per content from the start, so contents skipped below read as 0 and the result
    // keeps its indices.
    result.assign(contents.size(), 0);

    // Walks down from the top of the data length, whereas getDataChannelContentData counts up from
    // the bottom. With lengths 12, 8 and 2 in 22 data bits both find the shifts 10, 2 and 0; in 24
    // data bits this loop gives 12, 4 and 2. The two agree when the contents fill the data length.
    std::uint64_t remaining = dc.getDataLength();
    for (std::size_t k = 0; k < contents.size(); ++k) {
        const std::uint32_t length = contents[k].getDataLength();
        if (length == 0) {
            continue;
        }
        // The first content that no longer fits ends the walk, so it and those behind it stay 0,
        // even if a shorter one would still fit. The check also keeps the unsigned subtraction
        // from wrapping.
        if (remaining < length) {
            break;
        }
        remaining -= length;
        result[k] = contentValue(frame, channel, remaining, length);
    }
    return result;
}

}  // namespace biss_1sl
