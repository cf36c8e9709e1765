# Installs a Linux build as `cmake --install <build> --prefix <dir>` does for a host, and builds a
# C host against each chip library as installed: the public header from <prefix>/include alone,
# the library from <prefix>/lib alone (-l<CHIP>_1SL_interface, found at run time through the
# host's rpath). Each host calls the library's version export, which must give the version that
# the library's header or version file states and that the installed file carries
# (lib<CHIP>_1SL_interface.so.<a.b.c.d>, soname .so.<a>), and must have loaded the library through
# its soname link in the prefix. The prefix holds the six libraries with their links, their headers
# and libftd2xx.so, and nothing else.
#
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<checkout> -DWORK_DIR=<empty folder of this test>
#         -DLIBDIR=lib -DINCLUDEDIR=include -DCC=<C compiler>
#         [-DHOST_FLAGS=<flags the build compiles with, e.g. its sanitizers>] -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR INCLUDEDIR CC)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "install_test.cmake: -D${var}=... is missing")
    endif()
endforeach()
if(IS_ABSOLUTE "${LIBDIR}" OR IS_ABSOLUTE "${INCLUDEDIR}")
    message(FATAL_ERROR "install_test.cmake: the install folders must be relative to the prefix "
                        "(CMAKE_INSTALL_LIBDIR ${LIBDIR}, CMAKE_INSTALL_INCLUDEDIR ${INCLUDEDIR})")
endif()
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
# biss_version_parts, as the build reads each library's version.
include(${SOURCE_DIR}/cmake/BissCore.cmake)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
set(includedir ${prefix}/${INCLUDEDIR})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Into the prefix itself, whatever DESTDIR the caller's environment holds.
unset(ENV{DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${prefix} failed (${status}):\n${output}")
endif()

# The host runs with the loader's own search only: its rpath, then the system folders.
unset(ENV{LD_LIBRARY_PATH})
if(host_flags MATCHES "-fsanitize=[^;]*address")
    # As the test programs take it (tests/support/sanitizer_options.cpp); the caller's options win.
    set(ENV{ASAN_OPTIONS} "intercept_tls_get_addr=0:$ENV{ASAN_OPTIONS}")
endif()

set(expected_files ${LIBDIR}/libftd2xx.so)

# check_link(<CHIP> <link> <file>): <link> in the prefix's library folder is a link to <file> beside it.
function(check_link chip link file_name)
    if(NOT IS_SYMLINK ${libdir}/${link})
        message(SEND_ERROR "${chip}: ${LIBDIR}/${link} is not a link")
        return()
    endif()
    file(READ_SYMLINK ${libdir}/${link} points_to)
    if(NOT points_to STREQUAL file_name)
        message(SEND_ERROR "${chip}: ${LIBDIR}/${link} points to ${points_to}, not ${file_name}")
    endif()
endfunction()

# check_library(<CHIP> <version export> <word count macro> <word type> PACKED|PARTS <file> <regex>)
#
# <file> (relative to the checkout) states the library's version a.b.c.d; <regex> captures its
# parts in order, the parts it leaves out being 0. The export writes them as PARTS, the four
# numbers, or PACKED, two words: b | c << 8 | d << 16, then a.
function(check_library chip export words word layout file regex)
    set(name ${chip}_1SL_interface)
    set(library lib${name}.so)

    # The version as its file states it.
    biss_version_parts(parts ${SOURCE_DIR}/${file} "${regex}")
    if(NOT parts)
        message(SEND_ERROR "${chip}: ${file} states no version that \"${regex}\" finds")
        return()
    endif()
    list(GET parts 0 a)
    list(GET parts 1 b)
    list(GET parts 2 c)
    list(GET parts 3 d)
    set(version ${a}.${b}.${c}.${d})
    set(soversion ${a})
    set(expected_files ${expected_files} ${INCLUDEDIR}/${name}.h ${LIBDIR}/${library}
        ${LIBDIR}/${library}.${soversion} ${LIBDIR}/${library}.${version} PARENT_SCOPE)

    # lib<CHIP>_1SL_interface.so -> .so.<a> -> .so.<a.b.c.d>, a file: the library's own version.
    check_link(${chip} ${library} ${library}.${soversion})
    check_link(${chip} ${library}.${soversion} ${library}.${version})
    if(IS_SYMLINK ${libdir}/${library}.${version} OR NOT EXISTS ${libdir}/${library}.${version})
        message(SEND_ERROR "${chip}: ${LIBDIR}/${library}.${version} is not a file")
    endif()
    if(layout STREQUAL "PARTS")
        set(expected "${a} ${b} ${c} ${d}")
    else()
        math(EXPR low "${b} | (${c} << 8) | (${d} << 16)")
        set(expected "${low} ${a}")
    endif()

    # The host, built against the prefix alone.
    set(host ${WORK_DIR}/host_${chip})
    execute_process(
        COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror ${host_flags}
                "-DHOST_HEADER=<${name}.h>" -DHOST_VERSION=${export} -DHOST_WORDS=${words}
                "-DHOST_WORD=${word}" -I${includedir} ${CMAKE_CURRENT_LIST_DIR}/version_host.c
                -o ${host} -L${libdir} -l${name} -Wl,-rpath,${libdir}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host does not build against the installed header and library:\n${output}")
        return()
    endif()
    execute_process(COMMAND ${host} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host failed (${status}):\n${output}${errors}")
        return()
    endif()
    if(NOT output MATCHES "(^|\n)version ([^\n]*)\n")
        message(SEND_ERROR "${chip}: the host printed no version:\n${output}")
        return()
    endif()
    if(NOT CMAKE_MATCH_2 STREQUAL expected)
        message(SEND_ERROR "${chip}: ${export} gives ${CMAKE_MATCH_2}, ${file} states ${a}.${b}.${c}.${d}: ${expected}")
    endif()
    # The one copy of the library the host loaded: the soname link in the prefix. Nothing it
    # loaded comes from the build tree outside the prefix.
    string(REGEX MATCHALL "loaded [^\n]*/${library}[^\n]*" loaded "${output}")
    if(NOT loaded STREQUAL "loaded ${libdir}/${library}.${soversion}")
        message(SEND_ERROR "${chip}: the host loaded \"${loaded}\", not ${libdir}/${library}.${soversion}")
    endif()
    string(REGEX MATCHALL "loaded ${BUILD_DIR}/[^\n]*" from_build "${output}")
    list(FILTER from_build EXCLUDE REGEX "^loaded ${prefix}/")
    if(from_build)
        message(SEND_ERROR "${chip}: the host loaded from the build tree: ${from_build}")
    endif()
endfunction()

check_library(RV16 RV16_GetDLLVersion RV16_VERSION_WORDS uint32_t PACKED
    library/rv16_1sl/rv16_version.h "kMajor = ([0-9]+);.*kMinor = ([0-9]+);")
check_library(RV8 RV8_GetDLLVersion RV8_VERSION_WORDS uint32_t PACKED
    library/rv8_1sl/rv8_version.h "kParts\\[4\\] = {([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)}")
check_library(RV RV_GetDLLVersion RV_VERSION_WORDS uint32_t PACKED
    library/rv_1sl/rv_version.h "kMajor = ([0-9]+);.*kMinor = ([0-9]+);.*kFix = ([0-9]+);.*kBuild = ([0-9]+);")
check_library(GX29 GX29_GetDLLVersion GX29_DLL_VERSION_SIZE int PACKED
    library/gx29_1sl/include/GX29_1SL_interface.h "for version ([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")
check_library(GX39 GX39_GetDLLVersion GX39_DLL_VERSION_SIZE "unsigned int" PACKED
    library/gx39_1sl/include/GX39_1SL_interface.h "for version ([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")
check_library(NL NL_GetLibraryVersion NL_VERSION_WORDS uint32_t PARTS
    library/nl_1sl/nl_version.h "kLibraryVersion\\[4\\] = {([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)}")

# What the prefix holds: the libraries, their links and headers, libftd2xx.so, nothing else.
if(IS_SYMLINK ${libdir}/libftd2xx.so OR NOT EXISTS ${libdir}/libftd2xx.so)
    message(SEND_ERROR "${LIBDIR}/libftd2xx.so is not installed as a file")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected_files)
if(NOT installed STREQUAL expected_files)
    list(JOIN installed "\n  " installed_text)
    list(JOIN expected_files "\n  " expected_text)
    message(SEND_ERROR "the prefix holds\n  ${installed_text}\nwhere it should hold\n  ${expected_text}")
endif()
