// Auto-detection: find the answering slaves and configure one data channel per slave, from the
// slaves' EDS or from a slave-profile file.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biss_1sl/biss_handle.h"
#include "common/communication_exceptions.h"
#include "common/utilities.h"
#include "common/vt_exception.h"
#include "interface/biss/profile/slave_profile.h"
#include "interface/eds/eds_database.h"

namespace biss_1sl {

namespace {

/// Data channels of the probe configuration, each as long as a master reads.
constexpr std::uint32_t PROBE_CHANNELS = 3;
constexpr std::uint32_t PROBE_LENGTH = 64;
constexpr std::uint32_t SLAVE_IDS = 8;

/// Frame-parameter ids that detection sets and clears in a table row.
constexpr std::uint32_t CLEARED_IDS[] = {eBISS_DATACH_LENGTH, eBISS_CRC_POLYNOMIAL, eBISS_CRC_INVERTED,
                                         eBISS_CONTENT_COUNT, eBISS_CRC_START_VALUE};

/// 2 to the power of a content length, as a content resolution; all ones from 32 bits on.
std::uint32_t resolutionOf(std::uint64_t bits) {
    // No bits means no content, so the result is 0 and not 2 to the power of 0.
    if (bits == 0) {
        return 0;
    }
    // 12 bits give 4096 and 31 bits give 0x80000000. Shifting a 32-bit value by 32 or more is
    // undefined, so longer contents saturate instead.
    return bits > 31 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits);
}

biss::DataChannelContent content(const std::string& label, std::uint32_t length, std::uint32_t resolution) {
    biss::DataChannelContent c;
    c.setLabel(label);
    c.setDataLength(length).setResolution(resolution);
    return c;
}

// Lets unique_ptr close the file on every way out, exceptions included. unique_ptr does not call
// its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Zeroes just the ids in CLEARED_IDS; the other columns of a row, such as the related slave id,
// keep their values. A firstRow at or past DATA_CHANNEL_COUNT changes nothing.
void BissHandle::clearFrameParamRows(std::uint32_t firstRow) {
    for (std::uint32_t row = firstRow; row < DATA_CHANNEL_COUNT; ++row) {
        for (std::uint32_t id : CLEARED_IDS) {
            frameParams_[row][id] = 0;
        }
    }
}

// Sets the first three channels to 64 bits without CRC, keeping channelLengths_, dataChannels_ and
// frameParams_ in step. The channel list is only ever grown here, so channels beyond the third
// keep their settings.
void BissHandle::probeConfiguration() {
    if (dataChannels_.size() < PROBE_CHANNELS) {
        dataChannels_.resize(PROBE_CHANNELS);
    }
    for (std::uint32_t i = 0; i < PROBE_CHANNELS; ++i) {
        channelLengths_[i] = PROBE_LENGTH;
        dataChannels_[i].setDataLength(PROBE_LENGTH);
        dataChannels_[i].setCrcPolynomial(0);
        frameParams_[i][eBISS_DATACH_LENGTH] = PROBE_LENGTH;
        frameParams_[i][eBISS_CRC_POLYNOMIAL] = 0;
        frameParams_[i][eBISS_CRC_INVERTED] = 0;
        frameParams_[i][eBISS_CONTENT_COUNT] = 0;
        frameParams_[i][eBISS_CRC_START_VALUE] = 0;
    }
    for (std::size_t i = dataChannels_.size(); i < DATA_CHANNEL_COUNT; ++i) {
        channelLengths_[i] = 0;
    }
}

// Rows of frameParams_ run from the last slave to the first, while dataChannels_, channelLengths_
// and slaveInfos_ are indexed by the slave id. With three slaves, row 0 describes slave 2 and row
// 2 describes slave 0. slaveInfos_ must already hold slaveCount entries.
void BissHandle::configureFromEds(std::uint32_t slaveCount) {
    using biss::eds::DataBase;
    std::uint32_t row = 0;
    for (std::uint32_t s = slaveCount; s-- > 0; ++row) {
        // The highest id comes first, so an empty list reaches its full size in the first pass.
        if (dataChannels_.size() < s + 1) {
            dataChannels_.resize(s + 1);
        }
        // Must precede the getEdsParam calls below, which take this slave's values from eds_.
        ReadEdsFromSlave(s);

        const auto dataLength = static_cast<std::uint32_t>(eds_->getEdsParam(DataBase::COMMON::DLEN1));
        const auto p = static_cast<std::uint32_t>(eds_->getEdsParam(DataBase::COMMON::CPOLY1));
        // The EDS value lacks the polynomial's lowest bit, which is put back here: 0x21 becomes
        // 0x43. Zero stays 0, since the formula would otherwise turn "no CRC" into polynomial 1.
        const std::uint32_t polynomial = p != 0 ? p * 2 + 1 : 0;
        const unsigned crcLength = zemo::crc::polynomial(polynomial).getCrcLength();
        const auto postXor = static_cast<std::uint16_t>(zemo::bitmask<std::uint64_t, 64>(crcLength));

        auto& table = frameParams_[row];
        table[eBISS_DATACH_LENGTH] = dataLength + crcLength;
        table[eBISS_CRC_POLYNOMIAL] = polynomial;
        table[eBISS_CRC_INVERTED] = postXor != 0 ? 1 : 0;
        table[eBISS_CONTENT_COUNT] = 4;
        table[eBISS_RELATED_SLAVE_ID] = s;
        table[eBISS_FRAME_PARAM_6] = 1;
        table[eBISS_CRC_START_VALUE] = 0;
        table[eBISS_GRAY_ENCODING] = 0;

        biss::DataChannel& channel = dataChannels_[s];
        // The frame length counts data and CRC bits together, whereas the channel below gets the
        // data length alone and its CRC through the polynomial.
        channelLengths_[s] = dataLength + crcLength;
        channel.setDataLength(dataLength)
            .setCrcPolynomial(polynomial)
            .setCrcPostXor(postXor)
            .setCrcStartValue(0)
            .setRelatedSlaveId(static_cast<std::uint8_t>(s));

        const std::uint64_t multiturn = eds_->getEdsParam(DataBase::BP13::MT_LEN);
        const std::uint64_t singleturn =
            eds_->getEdsParam(DataBase::BP13::CO_LEN) + eds_->getEdsParam(DataBase::BP13::FI_LEN);
        // These four entries have to agree with the content count of 4 written to the table row
        // above.
        channel.getContent() = {
            content("MT", static_cast<std::uint32_t>(multiturn), resolutionOf(multiturn)),
            content("ST", static_cast<std::uint32_t>(singleturn), resolutionOf(singleturn)),
            content("nE", 1, 0),
            content("nW", 1, 0),
        };

        slaveInfos_[s].setLabel("EDS detected");
        slaveInfos_[s].setCompleteLabel("EDS detected");
    }
}

// Returns the number of rows built, which is below the slave count when slaves are skipped for
// want of a usable profile. dataChannels_ must be empty on entry, because channels are appended
// and their index has to equal the row.
std::uint32_t BissHandle::configureFromProfiles(const std::string& path,
                                                const std::vector<std::uint16_t>& profileIds) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // A folder opens but cannot be read; an empty file reads fine and is refused as no XML below.
    if (file) {
        // The byte itself is not needed; the attempt makes a read error show up in ferror.
        std::fgetc(file.get());
    }
    if (!file || std::ferror(file.get()) != 0) {
        throw zemo::FileNotFound("File: \"" + path + "\" not found.");
    }
    // Returns to the first byte for the parser and clears the end-of-file mark that the trial read
    // sets on an empty file.
    std::rewind(file.get());

    const auto slaveCount = static_cast<std::uint32_t>(profileIds.size());
    std::vector<std::optional<biss::SlaveProfile>> profiles(slaveCount);
    try {
        try {
            for (std::uint32_t i = 0; i < slaveCount; ++i) {
                profiles[i] = biss::SlaveProfile::loadFromFileByProfileId(file.get(), profileIds[i]);
            }
        } catch (const biss::BissProfileXmlFileFormatException&) {
            // No usable profile section: every slave by its manufacturer and device id instead.
            for (std::uint32_t j = 0; j < slaveCount; ++j) {
                // Both ids are read over the BiSS link, so this fallback can fail for reasons
                // unrelated to the file; the outer handlers keep the two kinds of failure apart.
                const std::uint16_t manufacturer = readSlaveManufacturerId(0, j);
                const std::uint64_t device = readSlaveDeviceId(0, j);
                // Earlier searches have moved the file position, and each search has to start at
                // the beginning.
                std::rewind(file.get());
                try {
                    profiles[j] =
                        biss::SlaveProfile::loadFromFileByDeviceId(file.get(), manufacturer, device);
                } catch (const biss::BissProfileManufacturerIdNotFound&) {
                    // An unknown manufacturer is no error; the slave merely gets no channel. The
                    // reset also drops a profile that the first loop may have stored before it
                    // threw.
                    profiles[j].reset();
                }
            }
        }
    } catch (const zemo::VtException&) {
        // A slave that cannot be identified is a link failure, not a fault of the file.
        throw;
    } catch (const usb::exception::CommunicationFailed&) {
        throw zemo::UsbError(std::string());
    } catch (const usb::exception::DeviceDisconnected&) {
        throw zemo::UsbError(std::string());
    } catch (const std::exception&) {
        // Takes the standard exceptions that the handlers above let through. Those have to stay in
        // front, or a lost link could be reported as a bad file.
        throw zemo::InvalidFile("Invalid XML file: \"" + path + "\"");
    }

    std::uint32_t row = 0;
    for (std::uint32_t s = slaveCount; s-- > 0;) {
        // The row advances only for slaves that are used, so rows stay without gaps. If slave 1 of
        // three has no profile, row 0 holds slave 2, row 1 holds slave 0, and 2 is returned.
        if (!profiles[s] || profiles[s]->getDataLength() == 0) {
            continue;
        }
        const biss::SlaveProfile& profile = *profiles[s];
        const std::vector<biss::DataChannelContent> contents = profile.getDataChannelContents();
        const unsigned crcLength = zemo::crc::polynomial(profile.getCrcPoly()).getCrcLength();

        auto& table = frameParams_[row];
        table[eBISS_DATACH_LENGTH] = profile.getDataLength() + crcLength;
        table[eBISS_CRC_POLYNOMIAL] = profile.getCrcPoly();
        table[eBISS_CRC_INVERTED] = profile.getCrcPostXor() != 0 ? 1 : 0;
        table[eBISS_CONTENT_COUNT] = static_cast<std::uint32_t>(contents.size());
        table[eBISS_RELATED_SLAVE_ID] = s;
        table[eBISS_FRAME_PARAM_6] = 1;
        table[eBISS_CRC_START_VALUE] = profile.getCrcStartValue();
        table[eBISS_GRAY_ENCODING] = 0;

        slaveInfos_[row].setLabel(profile.getDeviceLabel());
        slaveInfos_[row].setManufacturerLabel(profile.getManufacturerLabel());

        biss::DataChannel channel;
        channel.setDataLength(profile.getDataLength())
            .setCrcPolynomial(profile.getCrcPoly())
            .setCrcPostXor(profile.getCrcPostXor())
            .setCrcStartValue(profile.getCrcStartValue())
            .setRelatedSlaveId(static_cast<std::uint8_t>(s));
        for (const biss::DataChannelContent& c : contents) {
            // Contents of zero length are not added to the channel; of the others, offset, length
            // and label are carried over.
            if (c.getDataLength() != 0) {
                biss::DataChannelContent copy;
                copy.setOffset(c.getOffset()).setDataLength(c.getDataLength());
                copy.setLabel(c.getLabel());
                channel.getContent().push_back(copy);
            }
        }
        dataChannels_.push_back(std::move(channel));
        channelLengths_[row] = profile.getDataLength() + crcLength;
        ++row;
    }
    return row;
}

// Scans with the probe layout, then replaces it by one channel per usable slave. The return value
// counts the slaves that answered, which can exceed the number of channels. On success the new
// layout is left in the handle's members; this function itself writes master parameters only for
// the probe and when no slave answers.
std::uint32_t BissHandle::autoDetection(const std::string& profileFilePath) {
    biss::Master& master = selectedMaster();
    master.setRegisterProtocol(biss::RegisterProtocol::BISS_C);

    probeConfiguration();
    WriteMasterParams();
#ifndef BISS_RV_LIBRARY
    // The scan runs at the frame rate of register access. The RV library scans at the frame
    // rate that WriteMasterParams set.
    master.setFrameRate(registerFrameRate());
    master.initPhysicalDataChannel();
#endif
    InitBissComm();

    std::vector<std::uint16_t> profileIds;
    try {
        for (std::uint32_t id = 0; id < SLAVE_IDS; ++id) {
            // An id is appended only once its read has returned, so the list length equals the
            // number of consecutive answering slaves from id 0. Exceptions of other types leave
            // the function.
            profileIds.push_back(master.readSlaveProfileId(static_cast<unsigned char>(id)));
        }
    } catch (const biss::exception::CommunicationFailed&) {
        // The first slave id that does not answer ends the chain.
    }
    const auto slaveCount = static_cast<std::uint32_t>(profileIds.size());

    // Removes the probe channels, which the configuration from profiles would otherwise append to.
    dataChannels_.clear();
    channelLengths_.fill(0);
    // The emptied configuration is written before the throw, so that the probe layout does not
    // stay behind as the current one.
    if (slaveCount == 0) {
        clearFrameParamRows(0);
        comParams_.getNumberOfDatachannels() = 0;
        WriteMasterParams();
        throw zemo::Timeout(std::string());
    }
    // Both configuration paths index slaveInfos_ without growing it, so it is sized first.
    slaveInfos_.resize(slaveCount);

    std::uint32_t built = 0;
    if (profileFilePath.empty()) {
        configureFromEds(slaveCount);
        built = slaveCount;
    } else {
        built = configureFromProfiles(profileFilePath, profileIds);
    }

    // Rows from the first unused one on may still hold the 64-bit probe values.
    clearFrameParamRows(built);
    if (dataChannels_.size() > slaveCount) {
        dataChannels_.resize(slaveCount);
    }
    comParams_.getNumberOfDatachannels() = built;
    return slaveCount;
}

}  // namespace biss_1sl
