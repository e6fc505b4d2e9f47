# lattice_add_module(Name SOURCES file...): a plug-in module the host loads by file. Its file is
# named after its channel type (Name.so, Name.dll on Windows; no "lib"), it lands in
# LATTICE_PLUGIN_DIR, and every symbol it uses must be resolved at link time. Its sources see
# LATTICE_BUILDING_MODULE, so that what it exports is marked for export rather than import.
function(lattice_add_module name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
    add_library(${name} MODULE)
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE frame lattice)
    target_link_options(${name} PRIVATE ${LATTICE_NO_UNDEFINED})
    target_compile_definitions(${name} PRIVATE LATTICE_BUILDING_MODULE)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${LATTICE_PLUGIN_DIR})
endfunction()
