// Presence probes of driver libraries a chip object reports in its configuration values.
#pragma once

namespace chip_library {

/// The file names of the probed drivers on this platform (set by the build); empty where the
/// platform has no counterpart, and the probe then answers "not present".
#ifndef CHIP_FTDI_LIBRARY
#define CHIP_FTDI_LIBRARY ""
#endif
#ifndef CHIP_PORTIO_LIBRARY
#define CHIP_PORTIO_LIBRARY ""
#endif
inline constexpr const char* kFtdiLibrary = CHIP_FTDI_LIBRARY;
inline constexpr const char* kPortIoLibrary = CHIP_PORTIO_LIBRARY;

/// True when the library of that file name can be loaded; an empty name is never present.
/// A library found stays loaded for the life of the process, as the probe always did.
bool libraryPresent(const char* fileName);

}  // namespace chip_library
