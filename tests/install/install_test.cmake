# Installs a Linux build as `cmake --install <build> --prefix <dir>` does for a host, and builds
# hosts of each chip library against the installed tree alone, three ways: a C host compiled with
# -I<prefix>/include -L<prefix>/lib -l<CHIP>_1SL_interface and the prefix's library folder as its
# rpath, as the README shows; a CMake project that finds the libraries with find_package
# (cmake_host/); and a C host built with the flags of the library's pkg-config file. Each calls
# the library's version export, which must give the version that the library's header or version
# file states and that the installed file carries (lib<CHIP>_1SL_interface.so.<a.b.c.d>, soname
# .so.<a>), and must have loaded the library through its soname link in the prefix.
#
# Then a host per library that drives the ZI3V's FTDI bridge (NL also its SPI cable), linked and
# loading the library with dlopen, selects it with no adapter plugged in: the library must find
# our libftd2xx.so installed with it, in the prefix's folder of our own, through its run path
# alone, and answer 3 (adapter not found), not 2 (no FTDI driver). On this machine's USB (or
# none, as in a container) and on an empty simulated USB bus; LD_LIBRARY_PATH, which the hosts
# run without, still comes first when a host sets it.
#
# The prefix holds the six libraries with their links, headers, pkg-config files, the CMake
# packages and, in its own folder, libftd2xx.so: nothing else, and nothing of another maker's name
# in the library folder. The install writes each file once and lists each once in its manifest
# (install_manifest.txt), and the usual uninstall, `xargs rm < install_manifest.txt`, removes them
# all. Each file belongs to one of the components `runtime`, `ftd2xx` and `development`, each
# installed alone into a fresh prefix: `runtime` each library's file and soname link, where a host
# whose run path is its library folder loads the library by its soname; `ftd2xx` our libftd2xx.so,
# which a host that opens the library by its soname, in a prefix of both, starts; `development`
# the rest, with which a host compiles from its pkg-config files alone (it links once the runtime
# files are there). The component `libraries` of earlier trees is refused. Installed into /usr or
# /usr/local (under DESTDIR), the pkg-config files give the flags of those folders as they are,
# -I/usr/include, not through the pkg-config folder.
#
# The CMake packages as a host's project asks them (cmake_find/): the six libraries as components
# of the package, each with its own version; a component that is none of them is not found, and
# fails a find_package that requires it; each library's own package takes a version of its major
# number up to its own and refuses a newer one or another major number.
#
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<checkout> -DWORK_DIR=<empty folder of this test>
#         -DLIBDIR=lib -DINCLUDEDIR=include -DPACKAGE=<CMake package name> -DCC=<C compiler>
#         -DGENERATOR=<CMake generator> -DPKG_CONFIG=<pkg-config>
#         -DSIM_USB_LIBRARY=<simulated libusb-1.0.so.0> -DSIM_FTDI_DIR=<folder of the simulated
#         libftd2xx.so> [-DHOST_FLAGS=<flags the build compiles with, e.g. its sanitizers>]
#         [-DSANITIZED=ON] -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR INCLUDEDIR PACKAGE CC GENERATOR PKG_CONFIG
            SIM_USB_LIBRARY SIM_FTDI_DIR)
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
# Our libftd2xx.so, in the folder of our own that the libraries' run path names.
set(ftd2xx ${LIBDIR}/${PACKAGE}/libftd2xx.so)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Into the prefix itself, whatever DESTDIR the caller's environment holds.
unset(ENV{DESTDIR})
# manifest_copy(<out> <prefix>): where install_into keeps the manifest of the install into <prefix>.
function(manifest_copy out into)
    string(MAKE_C_IDENTIFIER "${into}" name)
    set(${out} ${WORK_DIR}/manifests/${name}.txt PARENT_SCOPE)
endfunction()

# install_into(<prefix> [--component <name>]): the manifest the install wrote in the build folder
# (install_manifest.txt, install_manifest_<name>.txt) is kept (manifest_copy).
function(install_into into)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${into} ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${into} ${ARGN} failed (${status}):\n${output}")
    endif()
    set(manifest install_manifest.txt)
    if(ARGN)
        list(GET ARGN 1 component)
        set(manifest install_manifest_${component}.txt)
    endif()
    manifest_copy(copy ${into})
    file(MAKE_DIRECTORY ${WORK_DIR}/manifests)
    file(COPY_FILE ${BUILD_DIR}/${manifest} ${copy})
    # Into a fresh prefix each file is written once (a second time it is "Up-to-date"; a folder
    # that holds files of two install rules is named by both).
    string(REGEX MATCHALL "-- (Installing|Up-to-date): [^\n]*" written "${output}")
    string(REGEX REPLACE "-- (Installing|Up-to-date): " "" written "${written}")
    set(files)
    foreach(path IN LISTS written)
        if(IS_SYMLINK ${path} OR NOT IS_DIRECTORY ${path})
            list(APPEND files ${path})
        endif()
    endforeach()
    set(twice ${files})
    list(REMOVE_DUPLICATES twice)
    foreach(path IN LISTS twice)
        list(FIND files ${path} at)
        list(REMOVE_AT files ${at})
    endforeach()
    if(files)
        list(JOIN files "\n  " files)
        message(SEND_ERROR "cmake --install ${ARGN} into a fresh prefix writes files twice:\n  ${files}")
    endif()
endfunction()
install_into(${prefix})
# The components a packager splits the install into, each alone into a fresh prefix.
set(components runtime ftd2xx development)
foreach(component IN LISTS components)
    install_into(${WORK_DIR}/${component} --component ${component})
endforeach()
set(runtime_libdir ${WORK_DIR}/runtime/${LIBDIR})
# What a host runs with: the chip libraries and our libftd2xx.so, in one prefix.
foreach(component runtime ftd2xx)
    install_into(${WORK_DIR}/running --component ${component})
endforeach()
# Into the machine's own prefixes, under DESTDIR.
set(ENV{DESTDIR} ${WORK_DIR}/destdir)
foreach(system_prefix /usr /usr/local)
    install_into(${system_prefix} --component development)
endforeach()
unset(ENV{DESTDIR})

# The hosts run with the loader's own search only: their rpath, the libraries' run path, then the
# system folders.
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{LD_PRELOAD})
if(host_flags MATCHES "-fsanitize=[^;]*address")
    # As the test programs take it (tests/support/sanitizer_options.cpp); the caller's options win.
    set(ENV{ASAN_OPTIONS} "intercept_tls_get_addr=0:$ENV{ASAN_OPTIONS}")
endif()

# The files of each component, as check_library adds each library's.
set(runtime_files)
set(development_files)
# The find_package calls of cmake_find/, what they print, and the libraries with their versions.
set(find_calls)
set(expected_finds)
set(package_libraries)
set(package_versions)

# The CMake host project, configured and built once for all six libraries (check_library adds
# each library's host to the list, the project is built after the last one).
set(cmake_hosts)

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

# run_host(<CHIP> <what> <output variable> <command...>): runs a host that must succeed; its
# standard output into the variable.
function(run_host chip what out)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the ${what} failed (${status}):\n${output}${errors}")
        set(output "")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

# check_loaded(<CHIP> <what> <output> [<file>] [PRELOADED]): the one copy of the chip library the
# host loaded is <file> in the prefix's library folder (by default its soname link); nothing else
# comes from the build tree outside the prefix (but what PRELOADED put in front).
function(check_loaded chip what output)
    cmake_parse_arguments(A "PRELOADED" "" "" ${ARGN})
    set(library lib${chip}_1SL_interface.so)
    set(want ${library}.${soversion_${chip}})
    if(A_UNPARSED_ARGUMENTS)
        set(want ${A_UNPARSED_ARGUMENTS})
    endif()
    string(REGEX MATCHALL "loaded [^\n]*/${library}[^\n]*" loaded "${output}")
    if(NOT loaded STREQUAL "loaded ${libdir}/${want}")
        message(SEND_ERROR "${chip}: the ${what} loaded \"${loaded}\", not ${libdir}/${want}")
    endif()
    if(NOT A_PRELOADED)
        string(REGEX MATCHALL "loaded ${BUILD_DIR}/[^\n]*" from_build "${output}")
        list(FILTER from_build EXCLUDE REGEX "^loaded ${prefix}/")
        if(from_build)
            message(SEND_ERROR "${chip}: the ${what} loaded from the build tree: ${from_build}")
        endif()
    endif()
endfunction()

# check_driver(<CHIP> <what> <loader report> <file>): the D2XX library the chip library started is
# <file>, as the loader reported it into <loader report>.<process id>, every time, and at least once.
function(check_driver chip what report file)
    file(GLOB reports ${report}.*)
    set(text)
    foreach(one IN LISTS reports)
        file(READ ${one} one_text)
        string(APPEND text "${one_text}")
    endforeach()
    string(REGEX MATCHALL "calling init: [^\n]*/libftd2xx\\.so[^\n]*" drivers "${text}")
    if(NOT drivers)
        message(SEND_ERROR "${chip}: the ${what} started no libftd2xx.so, not ${file}")
    endif()
    foreach(driver IN LISTS drivers)
        if(NOT driver STREQUAL "calling init: ${file}")
            message(SEND_ERROR "${chip}: the ${what}: \"${driver}\", not ${file}")
        endif()
    endforeach()
endfunction()

# check_version(<CHIP> <what> <output>): the host printed the version the library's file states.
function(check_version chip what output)
    if(NOT output MATCHES "(^|\n)version ([^\n]*)\n")
        message(SEND_ERROR "${chip}: the ${what} printed no version:\n${output}")
        return()
    endif()
    if(NOT CMAKE_MATCH_2 STREQUAL "${words_${chip}}")
        message(SEND_ERROR "${chip}: the ${what}: the version export gives ${CMAKE_MATCH_2}, "
                           "its file states ${version_${chip}}: ${words_${chip}}")
    endif()
endfunction()

# check_library(<CHIP> <version export> <word count macro> <word type> PACKED|PARTS <file> <regex>
#               [SELECT <interface>... [SERIAL]])
#
# <file> (relative to the checkout) states the library's version a.b.c.d; <regex> captures its
# parts in order, the parts it leaves out being 0. The export writes them as PARTS, the four
# numbers, or PACKED, two words: b | c << 8 | d << 16, then a. SELECT: the interfaces of the
# library that drive the ZI3V's FTDI bridge; SERIAL: its SetInterface takes a serial text.
function(check_library chip export words word layout version_file regex)
    cmake_parse_arguments(A "SERIAL" "" "SELECT" ${ARGN})
    set(name ${chip}_1SL_interface)
    set(library lib${name}.so)

    # The version as its file states it.
    biss_version_parts(parts ${SOURCE_DIR}/${version_file} "${regex}")
    if(NOT parts)
        message(SEND_ERROR "${chip}: ${version_file} states no version that \"${regex}\" finds")
        return()
    endif()
    list(GET parts 0 a)
    list(GET parts 1 b)
    list(GET parts 2 c)
    list(GET parts 3 d)
    set(version ${a}.${b}.${c}.${d})
    set(soversion ${a})
    if(layout STREQUAL "PARTS")
        set(expected_words "${a} ${b} ${c} ${d}")
    else()
        math(EXPR low "${b} | (${c} << 8) | (${d} << 16)")
        set(expected_words "${low} ${a}")
    endif()
    # For the checks of this library's hosts, here and in the CMake host project.
    foreach(var version soversion)
        set(${var}_${chip} ${${var}})
        set(${var}_${chip} ${${var}} PARENT_SCOPE)
    endforeach()
    set(words_${chip} ${expected_words})
    set(words_${chip} ${expected_words} PARENT_SCOPE)
    set(runtime_files ${runtime_files} ${LIBDIR}/${library}.${soversion} ${LIBDIR}/${library}.${version}
        PARENT_SCOPE)
    set(development_files ${development_files} ${INCLUDEDIR}/${name}.h ${LIBDIR}/${library}
        ${LIBDIR}/pkgconfig/${name}.pc ${LIBDIR}/cmake/${name}/${name}Config.cmake
        ${LIBDIR}/cmake/${name}/${name}ConfigVersion.cmake PARENT_SCOPE)
    # Its own package: its major number is found with its version; a newer minor number, the next
    # major number and an older one (another soname, which a host of it was not written for) are
    # refused.
    math(EXPR newer_minor "${b} + 1")
    math(EXPR next_major "${a} + 1")
    list(APPEND find_calls "${name} ${a}" "${name} ${a}.${newer_minor}" "${name} ${next_major}")
    string(APPEND expected_finds "find ${name} ${a}: found ${name} ${version}\n"
        "find ${name} ${a}.${newer_minor}: not found\n" "find ${name} ${next_major}: not found\n")
    if(a GREATER 0)
        math(EXPR older_major "${a} - 1")
        list(APPEND find_calls "${name} ${older_major}")
        string(APPEND expected_finds "find ${name} ${older_major}: not found\n")
    endif()
    set(find_calls ${find_calls} PARENT_SCOPE)
    set(expected_finds "${expected_finds}" PARENT_SCOPE)
    set(package_libraries "${package_libraries} ${name}" PARENT_SCOPE)
    set(package_versions "${package_versions} ${name} ${version}" PARENT_SCOPE)
    set(cmake_hosts ${cmake_hosts} "${chip},${export},${words},${word}" PARENT_SCOPE)

    # lib<CHIP>_1SL_interface.so -> .so.<a> -> .so.<a.b.c.d>, a file: the library's own version.
    check_link(${chip} ${library} ${library}.${soversion})
    check_link(${chip} ${library}.${soversion} ${library}.${version})
    # Its soname: a linked host loads it through the link of that name, below.
    if(IS_SYMLINK ${libdir}/${library}.${version} OR NOT EXISTS ${libdir}/${library}.${version})
        message(SEND_ERROR "${chip}: ${LIBDIR}/${library}.${version} is not a file")
    else()
        file(READ_ELF ${libdir}/${library}.${version} RUNPATH runpath)
        if(NOT runpath STREQUAL "$ORIGIN/${PACKAGE}")
            message(SEND_ERROR "${chip}: the library's run path is \"${runpath}\", not \$ORIGIN/${PACKAGE}")
        endif()
    endif()

    # The version host, built against the prefix alone as the README shows.
    set(host ${WORK_DIR}/host_${chip})
    set(defines "-DHOST_HEADER=<${name}.h>" -DHOST_VERSION=${export} -DHOST_WORDS=${words}
                "-DHOST_WORD=${word}")
    build_version_host(${host} ${libdir})
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host does not build against the installed header and library:\n${output}")
    else()
        run_host(${chip} host output ${host})
        check_version(${chip} host "${output}")
        check_loaded(${chip} host "${output}")
    endif()

    check_runtime_host(${chip})
    check_pkg_config_host(${chip})
    check_development_host(${chip})
    foreach(system_prefix /usr /usr/local)
        check_system_pkg_config(${chip} ${system_prefix})
    endforeach()
    if(A_SELECT)
        set(serial)
        if(A_SERIAL)
            set(serial SERIAL)
        endif()
        check_selection(${chip} ${A_SELECT} ${serial})
    endif()
endfunction()

# build_version_host(<host> <run path>), for check_library: the version host built against the
# prefix's header and library, with <run path> as its run path; `status` and `output` are set in
# the caller's scope.
function(build_version_host host runpath)
    execute_process(
        COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror ${host_flags} ${defines}
                -I${includedir} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_host.c
                -o ${host} -L${libdir} -l${name} -Wl,-rpath,${runpath}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(status ${status} PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

# check_runtime_host(<CHIP>), for check_library: the version host linked as above, with the library
# folder of the component `runtime` alone as its run path, loads the library there by its soname.
function(check_runtime_host chip)
    set(host ${WORK_DIR}/runtime_host_${chip})
    build_version_host(${host} ${runtime_libdir})
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host of the runtime component does not build:\n${output}")
        return()
    endif()
    run_host(${chip} "host of the runtime component" output ${host})
    check_version(${chip} "host of the runtime component" "${output}")
    # check_loaded looks in the library folder of this prefix.
    set(prefix ${WORK_DIR}/runtime)
    set(libdir ${runtime_libdir})
    check_loaded(${chip} "host of the runtime component" "${output}")
endfunction()

# check_development_host(<CHIP>), for check_library: the version host compiles with the flags of
# <CHIP>_1SL_interface.pc of the component `development` alone.
function(check_development_host chip)
    set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/development/${LIBDIR}/pkgconfig)
    execute_process(COMMAND ${PKG_CONFIG} --cflags ${name}
        RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    unset(ENV{PKG_CONFIG_PATH})
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: pkg-config finds no ${name} in the development component:\n${errors}")
        return()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    execute_process(
        COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror ${host_flags} ${defines} ${flags}
                -c ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_host.c -o ${WORK_DIR}/development_host_${chip}.o
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host does not compile against the development component (${flags}):\n${output}")
    endif()
endfunction()

# check_system_pkg_config(<CHIP> <prefix>), for check_library: installed into <prefix> (under
# DESTDIR), <CHIP>_1SL_interface.pc gives -I<prefix>/<includedir> -L<prefix>/<libdir> -l<name>,
# the folders as they are (pkg-config told to keep the machine's own).
function(check_system_pkg_config chip system_prefix)
    set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/destdir${system_prefix}/${LIBDIR}/pkgconfig)
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS} 1)
    set(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS} 1)
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${name}
        OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    unset(ENV{PKG_CONFIG_PATH})
    unset(ENV{PKG_CONFIG_ALLOW_SYSTEM_CFLAGS})
    unset(ENV{PKG_CONFIG_ALLOW_SYSTEM_LIBS})
    set(expected "-I${system_prefix}/${INCLUDEDIR} -L${system_prefix}/${LIBDIR} -l${name}")
    if(NOT flags STREQUAL expected)
        message(SEND_ERROR "${chip}: ${name}.pc installed into ${system_prefix} gives \"${flags}\", "
                           "not \"${expected}\" ${errors}")
    endif()
endfunction()

# check_pkg_config_host(<CHIP>), for check_library: a version host built with the flags of
# <CHIP>_1SL_interface.pc in the prefix, whose version is the library's.
function(check_pkg_config_host chip)
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${name}
        RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${PKG_CONFIG} --modversion ${name}
        OUTPUT_VARIABLE pc_version ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    unset(ENV{PKG_CONFIG_PATH})
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: pkg-config finds no ${name} in ${LIBDIR}/pkgconfig:\n${errors}")
        return()
    endif()
    if(NOT pc_version STREQUAL version)
        message(SEND_ERROR "${chip}: ${name}.pc gives the version ${pc_version}, not ${version}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(host ${WORK_DIR}/pkg_config_host_${chip})
    execute_process(
        COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror ${host_flags} ${defines}
                ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_host.c -o ${host} ${flags} -Wl,-rpath,${libdir}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(SEND_ERROR "${chip}: the host does not build with the flags of ${name}.pc (${flags}):\n${output}")
        return()
    endif()
    run_host(${chip} "pkg-config host" output ${host})
    check_version(${chip} "pkg-config host" "${output}")
    check_loaded(${chip} "pkg-config host" "${output}")
endfunction()

# check_selection(<CHIP> <interface>... [SERIAL]), for check_library: hosts that select each
# interface with no adapter plugged in get 3, through our libftd2xx.so in the prefix.
function(check_selection chip)
    cmake_parse_arguments(A "SERIAL" "" "" ${ARGN})
    set(interfaces ${A_UNPARSED_ARGUMENTS})
    if(SANITIZED)
        # AddressSanitizer takes dlopen over: the loader then searches the run path of the
        # sanitizer's run-time library, not the chip library's, for libftd2xx.so. The Release build
        # runs these hosts.
        return()
    endif()
    # The adapter's selection, with the library linked and loaded with dlopen.
    set(select_defines "-DHOST_HEADER=<${name}.h>" -DHOST_CHIP=${chip})
    if(A_SERIAL)
        list(APPEND select_defines -DHOST_SERIAL)
    endif()
    set(linked ${WORK_DIR}/select_host_${chip})
    set(loading ${WORK_DIR}/select_dlopen_host_${chip})
    foreach(how linked loading)
        if(how STREQUAL "linked")
            set(link -L${libdir} -l${name} -Wl,-rpath,${libdir})
        else()
            set(link -DHOST_DLOPEN -ldl)
        endif()
        execute_process(
            COMMAND ${CC} -std=c11 -Wall -Wextra -Wpedantic -Werror ${select_defines} -I${includedir}
                    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/select_host.c -o ${${how}} ${link}
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            message(SEND_ERROR "${chip}: the host that selects (${how}) does not build against the installed tree:\n${output}")
            return()
        endif()
    endforeach()
    set(expected_selections)
    foreach(interface IN LISTS interfaces)
        string(APPEND expected_selections "select ${interface} 3\n")
    endforeach()
    # The loader reports each D2XX library it starts (LD_DEBUG=libs: "calling init: <file>"),
    # also one the chip library closes again after the selection, into <report>.<process id>.
    set(ENV{LD_DEBUG} libs)
    file(MAKE_DIRECTORY ${WORK_DIR}/loader)
    # This machine's USB, or none (libusb finds no bus in a container), then a USB bus with no
    # device on it: the simulated libusb in front of the machine's, for libftdi1.
    foreach(bus machine empty)
        if(bus STREQUAL "empty")
            set(ENV{LD_PRELOAD} ${SIM_USB_LIBRARY})
        endif()
        foreach(how linked loading)
            set(what "host that selects (${how}, ${bus} USB)")
            set(command ${${how}})
            set(loaded_file)
            if(how STREQUAL "loading")
                list(APPEND command ${libdir}/${library})
                set(loaded_file ${library})
            endif()
            set(report ${WORK_DIR}/loader/${chip}_${how}_${bus})
            set(ENV{LD_DEBUG_OUTPUT} ${report})
            run_host(${chip} "${what}" output ${command} ${interfaces})
            string(REGEX MATCHALL "select [^\n]*\n" selections "${output}")
            string(JOIN "" selections ${selections})
            if(NOT selections STREQUAL expected_selections)
                message(SEND_ERROR "${chip}: the ${what} gave\n${selections}where no adapter is "
                                   "plugged in:\n${expected_selections}")
            endif()
            if(bus STREQUAL "machine")
                check_loaded(${chip} "${what}" "${output}" ${loaded_file})
            else()
                check_loaded(${chip} "${what}" "${output}" ${loaded_file} PRELOADED)
            endif()
            check_driver(${chip} "${what}" ${report} ${prefix}/${ftd2xx})
        endforeach()
        unset(ENV{LD_PRELOAD})
    endforeach()
    # A host's LD_LIBRARY_PATH still comes before the run path: the simulated D2XX library.
    set(report ${WORK_DIR}/loader/${chip}_library_path)
    set(ENV{LD_DEBUG_OUTPUT} ${report})
    set(ENV{LD_LIBRARY_PATH} ${SIM_FTDI_DIR})
    run_host(${chip} "host that selects (LD_LIBRARY_PATH)" output ${linked} ${interfaces})
    unset(ENV{LD_LIBRARY_PATH})
    check_driver(${chip} "host that selects (LD_LIBRARY_PATH=${SIM_FTDI_DIR})" ${report}
                 ${SIM_FTDI_DIR}/libftd2xx.so)
    # The components `runtime` and `ftd2xx` alone: the library opened by its soname starts the
    # libftd2xx.so installed with it.
    set(what "host that selects (components runtime and ftd2xx)")
    set(report ${WORK_DIR}/loader/${chip}_runtime)
    set(ENV{LD_DEBUG_OUTPUT} ${report})
    run_host(${chip} "${what}" output ${loading} ${WORK_DIR}/running/${LIBDIR}/${library}.${soversion}
             ${interfaces})
    string(REGEX MATCHALL "select [^\n]*\n" selections "${output}")
    string(JOIN "" selections ${selections})
    if(NOT selections STREQUAL expected_selections)
        message(SEND_ERROR "${chip}: the ${what} gave\n${selections}where no adapter is plugged "
                           "in:\n${expected_selections}")
    endif()
    check_driver(${chip} "${what}" ${report} ${WORK_DIR}/running/${ftd2xx})
    unset(ENV{LD_DEBUG})
    unset(ENV{LD_DEBUG_OUTPUT})
endfunction()

check_library(RV16 RV16_GetDLLVersion RV16_VERSION_WORDS uint32_t PACKED
    library/rv16_1sl/rv16_version.h "kMajor = ([0-9]+);.*kMinor = ([0-9]+);"
    SELECT 1 SERIAL)
check_library(RV8 RV8_GetDLLVersion RV8_VERSION_WORDS uint32_t PACKED
    library/rv8_1sl/rv8_version.h "kParts\\[4\\] = {([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)}"
    SELECT 4 SERIAL)
check_library(RV RV_GetDLLVersion RV_VERSION_WORDS uint32_t PACKED
    library/rv_1sl/rv_version.h "kMajor = ([0-9]+);.*kMinor = ([0-9]+);.*kFix = ([0-9]+);.*kBuild = ([0-9]+);"
    SELECT 4 SERIAL)
check_library(GX29 GX29_GetDLLVersion GX29_DLL_VERSION_SIZE int PACKED
    library/gx29_1sl/include/GX29_1SL_interface.h "for version ([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)"
    SELECT 3 SERIAL)
# GX39 drives no ZI3V.
check_library(GX39 GX39_GetDLLVersion GX39_DLL_VERSION_SIZE "unsigned int" PACKED
    library/gx39_1sl/include/GX39_1SL_interface.h "for version ([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")
# NL: its SPI cable (1) and the ZI3V (2).
check_library(NL NL_GetLibraryVersion NL_VERSION_WORDS uint32_t PARTS
    library/nl_1sl/nl_version.h "kLibraryVersion\\[4\\] = {([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)}"
    SELECT 1 2)

# The CMake host project: find_package with the prefix as CMAKE_PREFIX_PATH, a host per library.
set(cmake_host ${WORK_DIR}/cmake_host)
list(JOIN cmake_hosts "|" cmake_hosts)
string(REPLACE ";" " " c_flags "${host_flags}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/cmake_host -B ${cmake_host} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${c_flags}" -DCMAKE_PREFIX_PATH=${prefix}
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DHOST_LIBRARIES=${cmake_hosts}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${cmake_host}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(NOT status EQUAL 0)
    message(SEND_ERROR "the CMake host project does not build against the package in the prefix:\n${output}")
else()
    string(REPLACE "|" ";" cmake_hosts "${cmake_hosts}")
    foreach(entry IN LISTS cmake_hosts)
        string(REGEX MATCH "^[^,]+" chip "${entry}")
        run_host(${chip} "CMake host" output ${cmake_host}/host_${chip})
        check_version(${chip} "CMake host" "${output}")
        check_loaded(${chip} "CMake host" "${output}")
    endforeach()
endif()

# The packages, asked as a host's CMake project asks them (cmake_find/).
set(find_calls "${PACKAGE} COMPONENTS${package_libraries}" "${PACKAGE} COMPONENTS NoSuch_1SL_interface"
    ${find_calls})
set(expected_finds "find ${PACKAGE} COMPONENTS${package_libraries}: found${package_versions}\n"
    "find ${PACKAGE} COMPONENTS NoSuch_1SL_interface: not found\n${expected_finds}")
string(JOIN "" expected_finds ${expected_finds})
list(JOIN find_calls "|" find_calls)
# run_find(<folder> <output variable> <status variable> <-D...>...): configures cmake_find/.
function(run_find folder out status_out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cmake_find -B ${WORK_DIR}/${folder}
                -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out} "${output}" PARENT_SCOPE)
    set(${status_out} ${status} PARENT_SCOPE)
endfunction()
run_find(cmake_find output status "-DFIND_CALLS=${find_calls}")
string(REGEX MATCHALL "-- find [^\n]*\n" finds "${output}")
string(REPLACE "-- find " "find " finds "${finds}")
string(JOIN "" finds ${finds})
if(NOT status EQUAL 0 OR NOT finds STREQUAL expected_finds)
    message(SEND_ERROR "the packages in the prefix answered\n${finds}where they should answer\n"
                       "${expected_finds}(${status}):\n${output}")
endif()
# A component that is none of the libraries fails a find_package that requires it, by its name.
set(required "${PACKAGE} COMPONENTS RV16_1SL_interface NoSuch_1SL_interface")
run_find(cmake_find_required output status "-DREQUIRED_CALL=${required}")
if(status EQUAL 0 OR NOT output MATCHES "no library NoSuch_1SL_interface")
    message(SEND_ERROR "find_package(${required} REQUIRED) gave ${status}:\n${output}")
endif()

list(APPEND development_files ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Config.cmake
    ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}ConfigVersion.cmake ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Targets.cmake)
set(expected_files ${ftd2xx} ${runtime_files} ${development_files})

# check_prefix(<prefix> <files relative to it>...): the prefix holds these files and nothing else.
function(check_prefix into)
    set(expected ${ARGN})
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${into} ${into}/*)
    # The package's imported locations, one file per build type (Release, Debug, ...).
    list(FILTER installed EXCLUDE REGEX "^${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Targets-[a-z]+\\.cmake$")
    list(SORT installed)
    list(SORT expected)
    if(NOT installed STREQUAL expected)
        list(JOIN installed "\n  " installed_text)
        list(JOIN expected "\n  " expected_text)
        message(SEND_ERROR "${into} holds\n  ${installed_text}\nwhere it should hold\n  ${expected_text}")
    endif()
endfunction()

# manifest_files(<out> <prefix>): the files the manifest of the install into <prefix> lists,
# relative to it, each as often as it lists it.
function(manifest_files out into)
    manifest_copy(copy ${into})
    file(STRINGS ${copy} listed)
    set(files)
    foreach(file IN LISTS listed)
        file(RELATIVE_PATH file ${into} ${file})
        list(APPEND files ${file})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# check_manifest(<prefix> <files relative to it>...): the manifest of the install into <prefix>
# lists these files, each once.
function(check_manifest into)
    manifest_files(listed ${into})
    set(expected ${ARGN})
    list(SORT listed)
    list(SORT expected)
    if(NOT listed STREQUAL expected)
        list(JOIN listed "\n  " listed_text)
        list(JOIN expected "\n  " expected_text)
        message(SEND_ERROR "the manifest of the install into ${into} lists\n  ${listed_text}\n"
                           "where it should list each file once:\n  ${expected_text}")
    endif()
endfunction()

# What the prefix holds: nothing in the library folder that is not ours, libftd2xx.so in ours.
if(IS_SYMLINK ${prefix}/${ftd2xx} OR NOT EXISTS ${prefix}/${ftd2xx})
    message(SEND_ERROR "${ftd2xx} is not installed as a file")
endif()
check_prefix(${prefix} ${expected_files})
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
check_manifest(${prefix} ${installed})
# Each component alone, and every file of the install in one component.
check_prefix(${WORK_DIR}/runtime ${runtime_files})
check_prefix(${WORK_DIR}/ftd2xx ${ftd2xx})
check_prefix(${WORK_DIR}/development ${development_files})
set(in_components)
foreach(component IN LISTS components)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/${component} ${WORK_DIR}/${component}/*)
    check_manifest(${WORK_DIR}/${component} ${files})
    manifest_files(files ${WORK_DIR}/${component})
    list(APPEND in_components ${files})
endforeach()
manifest_files(listed ${prefix})
list(SORT listed)
list(SORT in_components)
if(NOT in_components STREQUAL listed)
    list(JOIN in_components "\n  " in_components)
    message(SEND_ERROR "the components ${components} install\n  ${in_components}\n"
                       "where each file of the install should be in one of them")
endif()
# The component of earlier trees that held the libraries and what a host builds with them again.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/libraries --component libraries
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "libraries is no more")
    message(SEND_ERROR "cmake --install --component libraries gave ${status}:\n${output}")
endif()

# The usual uninstall, as from the build folder: every file goes, nothing is left but folders.
manifest_copy(manifest ${prefix})
execute_process(COMMAND xargs rm INPUT_FILE ${manifest}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
if(NOT status EQUAL 0 OR left)
    message(SEND_ERROR "xargs rm < install_manifest.txt gave ${status} and left ${left}:\n${output}")
endif()
