# Helpers for the shared core's static libraries and for tests.

# biss_core_library(<name> SOURCES ... [DEPS core libs...] [LIBS other libs...] [VARIANTS])
#
# Builds a static library of the shared core with position-independent code.
# With VARIANTS it is built twice: <name> and <name>_rv, the latter with
# BISS_RV_FAMILY=1 for the RV8 and RV libraries. A variant links the _rv form
# of each core dependency that has one.
function(biss_core_library name)
    cmake_parse_arguments(A "VARIANTS" "" "SOURCES;DEPS;LIBS" ${ARGN})
    set(variants ${name})
    if(A_VARIANTS)
        list(APPEND variants ${name}_rv)
    endif()
    foreach(target IN LISTS variants)
        add_library(${target} STATIC ${A_SOURCES})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        set(deps)
        foreach(dep IN LISTS A_DEPS)
            if(target MATCHES "_rv$" AND TARGET ${dep}_rv)
                list(APPEND deps ${dep}_rv)
            else()
                list(APPEND deps ${dep})
            endif()
        endforeach()
        target_link_libraries(${target} PUBLIC ${deps} ${A_LIBS})
        if(target MATCHES "_rv$")
            target_compile_definitions(${target} PUBLIC BISS_RV_FAMILY=1)
        endif()
    endforeach()
endfunction()

# The folder of our own libraries under the installed library folder: our libftd2xx.so goes there
# (platform/ftd2xx/), where only the chip libraries look for it through their run path, so that it
# never stands in for a D2XX library the machine has under the maker's name.
set(BISS_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})

# The install components, for a packager who splits the install as Debian does. Each installed
# file belongs to one of them, so that a plain `cmake --install`, which installs all of them,
# writes each file once and lists it once in install_manifest.txt:
# - `runtime`: the chip libraries a host runs with: each library's versioned file and its soname
#   link (on Windows its DLL);
# - `ftd2xx`: on Linux, our libftd2xx.so in BISS_INSTALL_PRIVATE_LIBDIR (platform/ftd2xx/), which
#   a host that drives the ZI3V or NL's SPI cable runs with, unless it brings its own D2XX library;
# - `development`: what a host builds with: each library's unversioned link (on Windows its import
#   library), its header and pkg-config file, and the CMake packages.
# The component `libraries` of earlier trees (the chip libraries and what a host builds with them,
# without our libftd2xx.so) is no more: `runtime` and `development` are it (chip_library_package).

# biss_version_parts(<out> <file> <regex>)
#
# The version a.b.c.d that <file> states, as the list of its four parts into <out>: <regex>
# captures them in order, the parts it leaves out being 0. <out> is empty when nothing matches.
# (Also for tests/install/install_test.cmake, which includes this file.)
function(biss_version_parts out file regex)
    file(READ ${file} text)
    set(parts)
    if(text MATCHES "${regex}")
        foreach(i RANGE 1 4)
            if("${CMAKE_MATCH_${i}}" STREQUAL "")
                list(APPEND parts 0)
            else()
                list(APPEND parts ${CMAKE_MATCH_${i}})
            endif()
        endforeach()
    endif()
    set(${out} ${parts} PARENT_SCOPE)
endfunction()

# chip_library_deliverable(<Target> CORE <core_biss1sl variant> VERSION <file> <regex>
#                          SOURCES ... [LIBS ...])
#
# A chip library's deliverable: a shared library of its exports over its chip layer, with the
# BISS_ call seam bound to the core build it links (each deliverable compiles the binding
# against its own core variant). Nothing of the static libraries linked in is exported.
#
# VERSION names the source (relative to the calling folder) that holds the numbers the library's
# version export gives, and a regex (without semicolons: it is one argument) that captures them
# in order, a.b.c.d (the parts it leaves out are 0). This is the one place the library's version is read for the build: on Linux the file
# is lib<Target>.so.<a.b.c.d> with the soname lib<Target>.so.<a>, and the links
# lib<Target>.so -> lib<Target>.so.<a> -> lib<Target>.so.<a.b.c.d>, in the build tree as in
# <prefix>/lib (hosts load lib<Target>.so; a host linked with -l<Target> loads it by its soname).
# On Windows the DLL goes to <prefix>/bin and its import library lib<Target>.dll.a to
# <prefix>/lib; the DLL's name carries no version.
#
# On Linux the library's run path is $ORIGIN/<project>, the folder of our libftd2xx.so beside it
# (BISS_INSTALL_PRIVATE_LIBDIR), in the build tree as installed: the D2XX library it loads by file
# name is then found on LD_LIBRARY_PATH first, then there, then in the machine's own library
# folders. In the build tree that folder does not exist, so the tests find what they always did.
#
# `cmake --install` installs the deliverable, its public header include/<Target>.h of the calling
# folder, its pkg-config file <libdir>/pkgconfig/<Target>.pc and its imported target
# <project>::<Target> of the CMake package (chip_library_package), in the install components
# above.
function(chip_library_deliverable target)
    cmake_parse_arguments(A "" "CORE" "SOURCES;LIBS;VERSION" ${ARGN})
    add_library(${target} SHARED ${A_SOURCES} ${PROJECT_SOURCE_DIR}/library/common/biss_call_interface.cpp)
    target_link_libraries(${target} PRIVATE ${A_LIBS} ${A_CORE})
    set(header ${CMAKE_CURRENT_SOURCE_DIR}/include/${target}.h)
    if(NOT EXISTS ${header})
        message(FATAL_ERROR "deliverable ${target} has no public header ${header}")
    endif()
    set_target_properties(${target} PROPERTIES PUBLIC_HEADER ${header})

    # The version, from the source the version export compiles; a change of it configures again.
    list(LENGTH A_VERSION count)
    if(NOT count EQUAL 2)
        message(FATAL_ERROR "deliverable ${target}: VERSION <file> <regex> is missing")
    endif()
    list(GET A_VERSION 0 version_file)
    list(GET A_VERSION 1 version_regex)
    set(version_file ${CMAKE_CURRENT_SOURCE_DIR}/${version_file})
    biss_version_parts(parts ${version_file} "${version_regex}")
    if(NOT parts)
        message(FATAL_ERROR "deliverable ${target}: ${version_file} holds no version that \"${version_regex}\" finds")
    endif()
    list(JOIN parts . version)
    list(GET parts 0 major)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_file})

    if(NOT WIN32)
        target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
        set_target_properties(${target} PROPERTIES
            VERSION ${version}
            SOVERSION ${major}
            INSTALL_RPATH "$ORIGIN/${PROJECT_NAME}"
            BUILD_WITH_INSTALL_RPATH ON)
    endif()
    # The files a host runs with (`runtime`) and those it builds with (`development`).
    install(TARGETS ${target} EXPORT ${PROJECT_NAME}_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    # For the CMake package: the library, its version.
    set_property(GLOBAL APPEND PROPERTY BISS_CHIP_LIBRARIES ${target})
    set_property(GLOBAL PROPERTY BISS_CHIP_LIBRARY_VERSION_${target} ${version})

    # pkg-config: the prefix is found from the file's own folder, so the installed tree can move;
    # installed into /usr or /usr/local, the file names that prefix instead, so that its flags are
    # those of the machine's own folders (-I/usr/include, which pkg-config leaves out), not
    # <prefix>/lib/pkgconfig/../../include.
    string(REGEX REPLACE "_1SL_interface$" "" pc_chip ${target})
    set(pc_name ${target})
    set(pc_version ${version})
    set(pc_folder ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig)
    foreach(system_prefix IN ITEMS "" /usr /usr/local)
        if(system_prefix)
            set(pc_prefix ${system_prefix})
        elseif(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
            set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
        else()
            file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
            string(REGEX REPLACE "/$" "" up "${up}")
            set(pc_prefix "\${pcfiledir}/${up}")
        endif()
        foreach(folder libdir includedir)
            string(TOUPPER ${folder} var)
            if(IS_ABSOLUTE "${CMAKE_INSTALL_${var}}")
                set(pc_${folder} "${CMAKE_INSTALL_${var}}")
            else()
                set(pc_${folder} "\${prefix}/${CMAKE_INSTALL_${var}}")
            endif()
        endforeach()
        configure_file(${PROJECT_SOURCE_DIR}/cmake/chip_library.pc.in
            ${pc_folder}${system_prefix}/${target}.pc @ONLY)
    endforeach()
    # Which of them, by the prefix `cmake --install` installs into.
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
        set(pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    else()
        set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    endif()
    install(CODE "
        set(pc_file \"${pc_folder}/${target}.pc\")
        if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/*$\")
            set(pc_file \"${pc_folder}/usr\${CMAKE_MATCH_1}/${target}.pc\")
        endif()
        file(INSTALL DESTINATION \"${pc_destination}\" TYPE FILE FILES \"\${pc_file}\")"
        COMPONENT development)
endfunction()

# chip_library_package()
#
# The CMake packages of the installed chip libraries, after every chip_library_deliverable, into
# <libdir>/cmake/ (component `development`); each finds the libraries relative to its own folder.
#
# find_package(<project> CONFIG [COMPONENTS <Target>...]) gives one imported target
# <project>::<Target> per library, with the include folder of its public header, and each library's
# own version as <project>_<Target>_VERSION; a component that is none of the libraries is not
# found. The package's own version is the project's.
#
# find_package(<Target> [<version>] CONFIG) finds one library by its own version, in a package of
# its name whose version file takes a version of the same major number (its soname) that is not
# newer than the library's; it gives the same imported target <project>::<Target>.
function(chip_library_package)
    include(CMakePackageConfigHelpers)
    # An install of the component `libraries` would install nothing and say nothing, as CMake
    # installs any component it is asked for: it fails, naming the components to install instead.
    install(CODE "
        if(CMAKE_INSTALL_COMPONENT STREQUAL \"libraries\")
            message(FATAL_ERROR \"the install component libraries is no more: install the components \"
                                \"runtime and development\")
        endif()"
        ALL_COMPONENTS)
    set(destination ${CMAKE_INSTALL_LIBDIR}/cmake)
    install(EXPORT ${PROJECT_NAME}_targets
        NAMESPACE ${PROJECT_NAME}::
        FILE ${PROJECT_NAME}Targets.cmake
        DESTINATION ${destination}/${PROJECT_NAME}
        COMPONENT development)

    get_property(libraries GLOBAL PROPERTY BISS_CHIP_LIBRARIES)
    set(package_libraries)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/packages)
    foreach(library IN LISTS libraries)
        get_property(version GLOBAL PROPERTY BISS_CHIP_LIBRARY_VERSION_${library})
        string(APPEND package_libraries "set(${PROJECT_NAME}_${library}_VERSION ${version})\n")
        configure_file(${PROJECT_SOURCE_DIR}/cmake/LibraryConfig.cmake.in
            ${folder}/${library}/${library}Config.cmake @ONLY)
        write_basic_package_version_file(${folder}/${library}/${library}ConfigVersion.cmake
            VERSION ${version}
            COMPATIBILITY SameMajorVersion)
    endforeach()
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
        ${folder}/${PROJECT_NAME}/${PROJECT_NAME}Config.cmake
        INSTALL_DESTINATION ${destination}/${PROJECT_NAME}
        NO_SET_AND_CHECK_MACRO)
    write_basic_package_version_file(${folder}/${PROJECT_NAME}/${PROJECT_NAME}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION}
        COMPATIBILITY SameMajorVersion)
    install(DIRECTORY ${folder}/ DESTINATION ${destination} COMPONENT development)
endfunction()

# biss_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|e2e] [ENVIRONMENT VAR=value ...] [SERIAL]
#               [SHARDS n])
#
# A GoogleTest executable. With SERIAL its cases run while no other test runs (for simulations that
# keep real time and miss their deadlines under load).
#
# CTest runs each case as a test of its own (discovered from the program), or, in the Windows build
# and with BISS_TEST_SHARDS, each program as SHARDS tests (default 4), one process each, of which
# test k runs every case whose index modulo SHARDS is k (GoogleTest's GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX, which Wine passes to the program). Starting a process costs more processor
# time than most cases take: the loader, the sanitizers' set-up and exit, the wine server. A
# failing shard's output names its failing cases. Programs whose cases wait long on the simulated
# adapters' time-outs take more shards, so that a few of them do not end the run alone.
function(biss_add_test name)
    cmake_parse_arguments(A "SERIAL" "SHARDS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT A_LABELS)
        set(A_LABELS unit)
    endif()
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    # In the Release build the test program's own objects are built at -O1: its sources (also a
    # source of the code under test that it compiles itself) and what they compile from the
    # headers of the code under test (inline functions, templates). The core's static libraries,
    # the deliverables and the simulators keep the build's optimisation, and the test tables,
    # whose compilation at -O3 is most of the build's time, compile in about two thirds of it. A
    # function that a test object and a core library both compile from a header (not inlined) is
    # linked once into the program: the test object's copy wherever it has one, as it comes first.
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${name} PRIVATE -O1)
    endif()
    # A test program (see BISS_SANITIZE in the top CMakeLists.txt).
    set_target_properties(${name} PROPERTIES BISS_TEST_PROGRAM ON)
    # An end-to-end program lets the long waits of the libraries it loads pass at once, and
    # records them (tests/support/passed_waits.h).
    if("e2e" IN_LIST A_LABELS)
        target_link_libraries(${name} PRIVATE biss_passed_waits)
    endif()
    # Under the sanitizer every test program takes its defaults (tests/support/sanitizer_options.cpp),
    # which the sanitizer finds among the program's dynamic symbols.
    if(BISS_SANITIZE AND NOT WIN32)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_options.cpp)
        target_link_options(${name} PRIVATE -Wl,--export-dynamic-symbol=__asan_default_options)
    endif()
    set(props LABELS "${A_LABELS}")
    if(A_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
    if(A_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    if(NOT WIN32 AND NOT BISS_TEST_SHARDS)
        gtest_discover_tests(${name}
            PROPERTIES ${props}
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST)
        return()
    endif()
    if(NOT A_SHARDS)
        set(A_SHARDS 4)
    endif()
    math(EXPR last "${A_SHARDS} - 1")
    foreach(shard RANGE ${last})
        set(test ${name}/shard${shard}of${A_SHARDS})
        add_test(NAME ${test} COMMAND ${name})
        set(environment ${A_ENVIRONMENT} GTEST_TOTAL_SHARDS=${A_SHARDS} GTEST_SHARD_INDEX=${shard})
        set_tests_properties(${test} PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${environment}")
        if(A_SERIAL)
            set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endfunction()

# biss_add_benchmark(<name> SOURCES ... [LIBS ...] [ENVIRONMENT ...])
#
# A Google Benchmark executable. CTest runs it once briefly (label bench) so
# that it keeps working; its numbers are read by people, never asserted.
function(biss_add_benchmark name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    # bench/support/ through "bench/support/...", beside the tests' support/.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name} PROPERTIES LABELS bench)
    if(A_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
endfunction()

# biss_add_fuzz_target(<name> SOURCES ... [LIBS ...] [ENVIRONMENT ...] [SEEDS <folder>])
#
# A libFuzzer target fuzz_<name> (built with BISS_FUZZ) whose seed corpus is the folder
# tests/fuzz/corpus/<name>, or SEEDS: the fixtures of the tests under tests/data where those are
# the inputs the target reads, so that they are kept once. CTest (label fuzz) runs it over the
# corpus and then for BISS_FUZZ_SECONDS seconds (3 by default); scripts/fuzz sets a longer time.
# What it finds is written to fuzz-artifacts/ in the build folder.
function(biss_add_fuzz_target name)
    cmake_parse_arguments(A "" "SEEDS" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    set(target fuzz_${name})
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_LIBS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    if(A_SEEDS)
        set(seeds ${A_SEEDS})
    endif()
    if(NOT IS_DIRECTORY ${seeds})
        message(FATAL_ERROR "fuzz target ${name} has no seed corpus ${seeds}")
    endif()
    add_test(NAME ${target}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/run-target $<TARGET_FILE:${target}>
                ${CMAKE_BINARY_DIR}/fuzz-corpus/${name} ${seeds} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    set_tests_properties(${target} PROPERTIES LABELS fuzz)
    if(A_ENVIRONMENT)
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
    endif()
endfunction()

# biss_tree_paths(<target> <NAME> <path> [<NAME> <path>...])
#
# Defines each NAME in the test program <target> as <path> (a file or folder of the build or
# source tree; generator expressions allowed) relative to the program's own folder; the program
# opens it through test_support::treePath (tests/support/tree_path.h). So no compiled test holds
# the folder the tree was checked out in, and the compiler cache serves a clone in another folder.
function(biss_tree_paths target)
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs name path)
        target_compile_definitions(${target} PRIVATE
            ${name}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>")
    endwhile()
endfunction()

# The file of a deliverable that a host loads, as a generator expression into <out>: the DLL on
# Windows; on Linux the library's unversioned name (lib<CHIP>_1SL_interface.so, the link to its
# soname), so that a program built in one tree loads the library of another tree the same way
# (scripts/compare-daily), whatever version each tree's library carries.
function(biss_loaded_file out target)
    if(WIN32)
        set(${out} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    else()
        set(${out} "$<TARGET_LINKER_FILE:${target}>" PARENT_SCOPE)
    endif()
endfunction()

# biss_add_e2e_test(<name> SOURCES ... LIBRARY <deliverable> [LIBS <simulators>...] [SERIAL]
#                   [SHARDS n])
#
# An end-to-end test of a deliverable, label e2e: the test loads the library at run time as a
# host does (its path is E2E_LIBRARY, a chip library's also <CHIP>_LIBRARY, its public header on
# the include path) and drives it over
# the simulated adapters, whose control functions it links; the library's loading of the adapter
# libraries by name (and the GX libraries' link to hidapi) finds the same simulators. On Linux
# they are selected through LD_LIBRARY_PATH; the Windows build runs the test under Wine with the
# folders of cmake/BissWindowsTests.cmake. SERIAL: its cases run alone.
function(biss_add_e2e_test name)
    cmake_parse_arguments(A "SERIAL" "LIBRARY;SHARDS" "SOURCES;LIBS" ${ARGN})
    set(serial)
    if(A_SERIAL)
        set(serial SERIAL)
    endif()
    if(WIN32)
        biss_add_test(${name} SOURCES ${A_SOURCES} LIBS ${A_LIBS} core_common LABELS e2e ${serial}
            SHARDS ${A_SHARDS})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BISS_WINDOWS_HOST_DIR})
        add_dependencies(${name} sim_libusb)
    else()
        set(library_path ${SIM_FTDI_DIR}:${SIM_USB_LIBRARY_DIR})
        if(sim_hid IN_LIST A_LIBS)
            set(library_path ${SIM_HID_LIBRARY_DIR}:${library_path})
        endif()
        biss_add_test(${name} SOURCES ${A_SOURCES} LIBS ${A_LIBS} core_common LABELS e2e ${serial}
            SHARDS ${A_SHARDS} ENVIRONMENT LD_LIBRARY_PATH=${library_path})
    endif()
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${A_LIBRARY},SOURCE_DIR>/include)
    biss_loaded_file(loaded ${A_LIBRARY})
    biss_tree_paths(${name} E2E_LIBRARY ${loaded})
    # A chip library's path by its chip's name too (<CHIP>_LIBRARY), as the tests' one description
    # of each library loads it (tests/support/library_calls.h).
    if(A_LIBRARY MATCHES "^([A-Z0-9]+)_1SL_interface$")
        biss_tree_paths(${name} ${CMAKE_MATCH_1}_LIBRARY ${loaded})
    endif()
    add_dependencies(${name} ${A_LIBRARY})
endfunction()
