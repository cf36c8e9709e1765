// What the NL library knows about one NL chip (one BiSS slave position) without talking to it:
// the register image of the chip's banked register space, the parameter definitions (which bits
// of which image registers each parameter number occupies), the per-bank register ranges of the
// whole-image transfers, the correction marks and the switch for the extended parameter set.
//
// Image index: bank 0 address a (0-63) is a, the unbanked addresses 64-127 are themselves, bank b
// (1-15) address a is (b + 1) * 64 + a. Every register number here is an image index.
#pragma once

#include <array>
#include <cstdint>

#include "NL_1SL_interface.h"

class NL_DataClass {
public:
    static constexpr std::uint32_t kImageSize = NL_REGISTER_IMAGE_SIZE;
    static constexpr std::uint32_t kBanks = 16;

    /// Where a parameter lies: the register holding its most significant bits, the bit there of
    /// its top bit, its width, and whether it continues in the next lower register (0) or the
    /// next higher one (1). Width 0: a valid number that names no bits.
    struct ParamDef {
        std::int32_t reg;
        std::uint8_t msb;
        std::uint8_t width;
        std::uint8_t direction;
    };

    NL_DataClass();

    void vSetExtendedMode() { extended_ = true; }
    bool bExtendedMode() const { return extended_; }
    /// Registers of the whole-image transfers and the parameter file: 1088 in the extended mode,
    /// else 1024.
    std::uint32_t ulRegisterCount() const { return extended_ ? kImageSize : 1024; }

    /// 6 for an index above 1087, 7 for a value above 255; else stored, 0.
    NL_ErrorEnum eSetRegister(std::uint32_t index, std::uint32_t value);
    /// 6 for an index above 1087; else the image value, 0.
    NL_ErrorEnum eGetRegister(std::uint32_t index, std::uint32_t* value) const;
    /// marks[1088]: all 0, as no operation marks a register.
    NL_ErrorEnum eGetCorrectedRegisters(std::uint32_t* marks) const;

    bool bValidParam(std::uint32_t number) const;
    /// 5 for a number that is not valid (output untouched); else the field value, 0.
    NL_ErrorEnum eGetParam(std::uint32_t number, std::uint64_t* value) const;
    /// The field value; 0 for a number that is not valid.
    std::uint64_t ullParamValue(std::uint32_t number) const;
    /// 5 for a number that is not valid, 7 for a value wider than the parameter (nothing changes,
    /// outputs untouched); else the field is written, the registers it spans reported, 0.
    /// Parameter 126 is mirrored into image register 65.
    NL_ErrorEnum eSetParam(std::uint32_t number, std::uint64_t value, std::uint32_t* firstRegister,
                           std::uint8_t* registerCount);
    /// As eSetParam, without outputs or result.
    void vSetParamSilent(std::uint32_t number, std::uint64_t value);
    /// The bits of the parameter in image register `index`: 0 where it has none there, and for a
    /// number that is not valid.
    std::uint32_t ulParamBits(std::uint32_t number, std::uint32_t index) const;

    /// The bank's register range of the whole-image transfers (banks 0 to 15).
    void vGetBankRange(std::uint32_t bank, std::uint32_t* first, std::uint32_t* last) const;

    /// The parameter file of the image: 0, or 9 when it cannot be written whole.
    NL_ErrorEnum eSaveParams(const char* fileName) const;
    /// Reads a parameter file into the image: 0, 6, 9 or 10; on failure the image is unchanged.
    NL_ErrorEnum eLoadParams(const char* fileName);

    /// The register image, one byte a register.
    const std::array<std::uint8_t, kImageSize>& image() const { return image_; }
    /// Image registers first to first + count - 1 (within the image) into values[count].
    void vCopyRegisters(std::uint32_t first, std::uint32_t count, std::uint32_t* values) const;

private:
    const ParamDef* definition(std::uint32_t number) const;
    std::uint64_t readField(const ParamDef& def) const;
    std::uint8_t writeField(const ParamDef& def, std::uint64_t value);

    // Registers hold 8 bits: a byte each keeps the eight slot images of a handle small.
    std::array<std::uint8_t, kImageSize> image_{};
    // No operation marks a register as corrected, so no marks are kept: eGetCorrectedRegisters
    // hands out zeros.
    bool extended_ = false;
};
