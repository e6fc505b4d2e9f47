# oscpack ships neither a CMake package nor a pkg-config file on Debian: find it by hand and
# offer it as the target oscpack::oscpack.
find_path(OSCPACK_INCLUDE_DIR osc/OscOutboundPacketStream.h PATH_SUFFIXES oscpack)
find_library(OSCPACK_LIBRARY NAMES oscpack)
if(NOT OSCPACK_INCLUDE_DIR OR NOT OSCPACK_LIBRARY)
    message(FATAL_ERROR
        "oscpack not found (headers: ${OSCPACK_INCLUDE_DIR}, library: ${OSCPACK_LIBRARY}). "
        "Install Debian's liboscpack-dev, for instance with scripts/install-deps.")
endif()
add_library(oscpack::oscpack UNKNOWN IMPORTED)
set_target_properties(oscpack::oscpack PROPERTIES
    IMPORTED_LOCATION ${OSCPACK_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${OSCPACK_INCLUDE_DIR})
