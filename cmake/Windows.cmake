# What a cross build for Windows needs beyond the toolchain file: the libraries Debian ships only
# for Linux, built or staged here under the targets the Linux build finds, the compiler's runtime
# beside the programs, and Wine to run the programs the build and the tests start.

# libstdc++ is linked into every program and module, so a module does not depend on the
# libstdc++-6.dll a host happens to carry. libgcc stays shared: it holds the unwinder, and an
# exception thrown in one module and caught in another (a host channel that raises inside a
# plug-in's evaluation) is only unwound through frames registered with the same copy of it.
add_link_options(-static-libstdc++)
foreach(runtime libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtimePath OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtimePath}" OR NOT EXISTS "${runtimePath}")
        message(FATAL_ERROR "${runtime} not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    file(COPY ${runtimePath} DESTINATION ${CMAKE_BINARY_DIR})
endforeach()

# Programs that the build runs (GoogleTest's test discovery) and that CTest runs go through Wine,
# in a 32-bit prefix of this build tree's own. The prefix's wineserver must already be running:
# scripts/build-windows starts it.
set(LATTICE_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# The modules' folder is on the programs' DLL search path, as a host that links a module's file
# would have it (quipu_class_tests does); the loader itself always names the file it loads.
string(REPLACE "/" "\\" LATTICE_WINE_PLUGIN_DIR "Z:${LATTICE_PLUGIN_DIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# oscpack from Debian's source package, fetched at configure time. Only its OSC part is built:
# the encoder and the tests' decoder need no more.
set(LATTICE_OSCPACK_SOURCE ${CMAKE_BINARY_DIR}/oscpack-source)
if(NOT EXISTS ${LATTICE_OSCPACK_SOURCE}/osc/OscOutboundPacketStream.cpp)
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-oscpack-source ${LATTICE_OSCPACK_SOURCE}
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
        message(FATAL_ERROR "fetching oscpack's sources failed")
    endif()
endif()
add_library(oscpack STATIC
    ${LATTICE_OSCPACK_SOURCE}/osc/OscOutboundPacketStream.cpp
    ${LATTICE_OSCPACK_SOURCE}/osc/OscPrintReceivedElements.cpp
    ${LATTICE_OSCPACK_SOURCE}/osc/OscReceivedElements.cpp
    ${LATTICE_OSCPACK_SOURCE}/osc/OscTypes.cpp)
target_include_directories(oscpack SYSTEM PUBLIC ${LATTICE_OSCPACK_SOURCE})
target_compile_options(oscpack PRIVATE -w)
add_library(oscpack::oscpack ALIAS oscpack)

# Header-only libraries come from Debian's Linux packages. Each is staged on its own, so that the
# cross compiler never sees the rest of the machine's /usr/include.
set(LATTICE_STAGED_HEADERS ${CMAKE_BINARY_DIR}/staged-headers)
function(lattice_stage_headers target folder)
    set(root ${LATTICE_STAGED_HEADERS}/${folder})
    foreach(entry ${ARGN})
        if(NOT EXISTS /usr/include/${entry})
            message(FATAL_ERROR "/usr/include/${entry} not found: run scripts/install-deps")
        endif()
        get_filename_component(parent ${root}/${entry} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK /usr/include/${entry} ${root}/${entry} SYMBOLIC)
    endforeach()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
lattice_stage_headers(nlohmann_json::nlohmann_json nlohmann-json nlohmann)

# GoogleTest and GoogleMock from Debian's googletest source package, built with this compiler.
if(LATTICE_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock gmock_main)
        target_compile_options(${library} PRIVATE -w)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
endif()
