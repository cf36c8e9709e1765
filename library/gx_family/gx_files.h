// The parameter file and the register files of the GX chip libraries.
//
// The parameter file holds the whole register image, words 0x0000..0x40FE, as 1040 records of
// 16 bytes (each word high byte first, lower-case digits), the end record and the lines
// "#CHIP: ", "#REVISION: 0x" and "#DLL: ", then an optional comment line. The register files
// hold bytes chosen by the caller (upper-case digits, records of 16 bytes with a shorter last
// one, byte addresses) and the end record. Every file is written whole or not at all; lines end
// in CR LF and readers take LF alone as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <concepts>
#include <functional>

namespace gx {

/// Result codes the files give (the GX libraries' codes).
enum FileResult : int {
    kFileOk = 0,
    kFileNullArgument = 5,
    kFileAddressRange = 6,
    kFileValueRange = 7,
    kFileNotFound = 9,
    kFileFormat = 10,
    kFilePermission = 20,
    kFileRevisionMismatch = 24,
};

/// What differs between the chips' parameter files.
struct ParamFileIdentity {
    std::string_view chip;            // "#CHIP: " line
    std::string_view libraryVersion;  // "#DLL: " line
    /// The file's revision when it has no revision line, or one that gives 0xFF.
    std::uint32_t revisionWithoutLine;
};

inline constexpr std::uint32_t kImageBytes = 0x4100;
inline constexpr std::uint32_t kImageWords = kImageBytes / 2;
/// Size of the caller's annotation buffer: the longest line read and a terminator.
inline constexpr std::size_t kAnnotationSize = 256;
/// Register files: bytes a merging save covers, bytes a load or a new file can hold.
inline constexpr std::size_t kRegisterSaveBytes = 10000;
inline constexpr std::size_t kRegisterLoadBytes = 20000;

/// The text of a parameter file; `word(address)` gives the image word at an even address.
std::string paramFileText(std::function<std::uint16_t(std::uint32_t)> word, std::uint32_t revision,
                          const ParamFileIdentity& identity, const char* comment);

/// Reads a parameter file: the header pass (revision, last annotation line) and the data pass,
/// which hands every byte a record carries to `setByte(byteAddress, value)` (the image's
/// byte-mode write with its correction result). Record k stands at byte address 16·k and may
/// carry any number of bytes inside the image; bytes no record carries are not handed on, except
/// those of records left out, which read as zeros. Gives 0 or 24 (by `revisionInUse`) when all
/// 1040 records were read, else 7, 9 or 10. The annotation is the last "#AN" line, empty when
/// there is none.
int readParamFile(const char* fileName, const ParamFileIdentity& identity, std::uint32_t revisionInUse,
                  std::function<int(std::uint32_t, std::uint8_t)> setByte, std::string& annotation);

/// Writes a parameter file's text whole: 0, or 20.
int writeParamFileText(const char* fileName, std::string_view text);
/// Copies an annotation into a caller's buffer of kAnnotationSize bytes (null: skipped).
void copyAnnotation(char* buffer, std::string_view text);

/// The register image operations the parameter file uses; the GX data classes provide them.
template <typename Image>
concept ParamFileImage = requires(Image& image, const Image& constImage, std::uint32_t address,
                                  std::uint16_t value, std::uint16_t* out, std::uint32_t* revision) {
    { image.SetRegisterWord(address, value, true) } -> std::convertible_to<int>;
    { constImage.GetRegisterWord(address, out) } -> std::convertible_to<int>;
    { constImage.GetUsedRevision(revision) } -> std::convertible_to<int>;
};

/// Writes the image as a parameter file: 0, or 20 when the file cannot be written.
template <ParamFileImage Image>
int SaveParams(const Image& image, const ParamFileIdentity& identity, const char* fileName,
               const char* comment) {
    std::uint32_t revision = 0;
    image.GetUsedRevision(&revision);
    const std::string text = paramFileText(
        [&image](std::uint32_t address) {
            std::uint16_t value = 0;
            image.GetRegisterWord(address, &value);
            return value;
        },
        revision, identity, comment);
    return writeParamFileText(fileName, text);
}

/// Loads a parameter file into the image. The load runs on a copy that replaces the image (with
/// its corrected flags) only on 0 or 24, so on 7, 9 and 10 the image is as before. The
/// annotation (at most kAnnotationSize − 1 characters) goes to `annotation` when it is not null.
template <ParamFileImage Image>
int LoadParams(Image& image, const ParamFileIdentity& identity, const char* fileName, char* annotation) {
    std::uint32_t revision = 0;
    image.GetUsedRevision(&revision);
    Image copy(image);
    std::string text;
    const int result = readParamFile(
        fileName, identity, revision,
        [&copy](std::uint32_t address, std::uint8_t value) {
            return copy.SetRegisterWord(address, value, true);
        },
        text);
    if (result != kFileOk && result != kFileRevisionMismatch) {
        return result;
    }
    image = copy;
    copyAnnotation(annotation, text);
    return result;
}

// ---- Register files (values: the low 8 bits of each int are used) -----------------------------

/// Puts `count` bytes at `first` into the file, keeping every byte it holds (those it lacks, or
/// all of them when there is no file, are 0xFF), and rewrites it from address 0.
/// 0; 5 null count or values; 6 beyond kRegisterSaveBytes; 10 the old file is malformed (left
/// as it is); 20 the file cannot be written.
int SaveRegister(const char* fileName, std::uint32_t first, const std::uint32_t* count,
                 const std::int32_t* values);
/// A new file of `count` bytes from `first` (nothing but the end record for 0): 0; 5; 6 beyond
/// kRegisterLoadBytes; 20.
int SaveRegisterEx(const char* fileName, std::uint32_t first, std::uint32_t count,
                   const std::int32_t* values);
/// The bytes from `first` on while they are present: 0 when all `*count` are, else 6 with
/// `*count` reduced to those copied; 5; 9; 10 (count 0).
int LoadRegister(const char* fileName, std::uint32_t first, std::uint32_t* count, std::int32_t* values);
/// Bytes 0 .. count − 1 with a presence flag each (flag 0 leaves the value as it was): 0; 5; 9; 10.
int LoadRegisterEx(const char* fileName, std::uint32_t count, std::int32_t* values, std::int32_t* present);

}  // namespace gx
