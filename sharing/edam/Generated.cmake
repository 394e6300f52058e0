# The note service's Thrift code, generated at build time from the published
# definition (idl/) and our own two services (TavikNoteCalls.thrift). Only
# the types and our services are compiled: the published NoteStore client is
# large and its other calls are never made. One target serves the client
# and the stand-in, which needs the generated processors.
find_program(THRIFT_COMPILER thrift REQUIRED)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)

set(edam_dir ${CMAKE_CURRENT_SOURCE_DIR}/edam)
set(edam_gen ${CMAKE_CURRENT_BINARY_DIR}/edam-gen)
set(edam_idl Types Errors Limits UserStore)
set(edam_compiled Types_types Errors_types UserStore_types UserStoreCalls NoteStoreCalls)

set(edam_outputs)
foreach(name IN LISTS edam_compiled)
    list(APPEND edam_outputs ${edam_gen}/${name}.cpp ${edam_gen}/${name}.h)
endforeach()
set(edam_commands)
set(edam_inputs ${edam_dir}/TavikNoteCalls.thrift)
foreach(name IN LISTS edam_idl)
    list(APPEND edam_commands COMMAND ${THRIFT_COMPILER} -nowarn --gen cpp -out ${edam_gen}
                              ${edam_dir}/idl/${name}.thrift)
    list(APPEND edam_inputs ${edam_dir}/idl/${name}.thrift)
endforeach()
add_custom_command(
    OUTPUT ${edam_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${edam_gen}
    ${edam_commands}
    COMMAND ${THRIFT_COMPILER} -nowarn --gen cpp -I ${edam_dir} -out ${edam_gen}
            ${edam_dir}/TavikNoteCalls.thrift
    DEPENDS ${edam_inputs}
    COMMENT "Generating the note service's Thrift code"
    VERBATIM)

add_library(tavik_edam STATIC ${edam_outputs})
target_include_directories(tavik_edam SYSTEM PUBLIC ${edam_gen})
target_link_libraries(tavik_edam PUBLIC PkgConfig::THRIFT)
# Generated code is not ours to keep warning-free (it trips -Wcomment).
target_compile_options(tavik_edam PRIVATE -w)
