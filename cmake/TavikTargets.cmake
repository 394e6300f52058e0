# With TAVIK_PRECOMPILE_HEADERS (CI turns it on) every library reads the Qt
# and standard headers that nearly all of its sources include from one
# precompiled header, made once for all of them: those headers are about
# half of a source's compile. Off by default: a precompiled header differs
# from build to build, so the compiler cache could no longer share the
# libraries' objects between build folders.
option(TAVIK_PRECOMPILE_HEADERS "Precompile the common Qt and standard headers of the libraries" OFF)
if(TAVIK_PRECOMPILE_HEADERS)
    file(WRITE ${PROJECT_BINARY_DIR}/tavik_pch.cpp "// The precompiled header's own target.\n")
    add_library(tavik_pch OBJECT ${PROJECT_BINARY_DIR}/tavik_pch.cpp)
    set_target_properties(tavik_pch PROPERTIES AUTOMOC OFF)
    target_link_libraries(tavik_pch PRIVATE Qt6::Core)
    target_precompile_headers(tavik_pch PRIVATE
        <QByteArray> <QHash> <QList> <QObject> <QString> <QStringList> <QVariant>
        <functional> <memory>)
endif()

# tavik_unity_groups(<target> <sources>): the library is compiled as a unity
# build, its sources in groups of about eight (CMAKE_UNITY_BUILD_BATCH_SIZE)
# to one compile, as the test programs are: each source spends most of its
# compile on the same Qt, standard and project headers and on generating the
# same inline code, and a group does that once. A source that sets its own
# log level (a file-scope ddLogLevel) or its own translation context (a
# file-scope tr()) gets a group without another such source, so that every
# source keeps its own level and context. Apart from that the sources of one
# library must get along in one file: no two may define the same name at
# file scope, in an unnamed namespace included.
function(tavik_unity_groups target)
    set(batch ${CMAKE_UNITY_BUILD_BATCH_SIZE})
    if(NOT batch)
        set(batch 8)
    endif()
    set(ownNames "")
    set(rest "")
    foreach(source IN LISTS ARGN)
        if(source MATCHES "\\.cpp$")
            file(STRINGS ${source} found REGEX "ddLogLevel[ \t]*=[^=]|^QString tr\\(const char")
            if(found)
                list(APPEND ownNames ${source})
            else()
                list(APPEND rest ${source})
            endif()
        endif()
    endforeach()
    list(LENGTH ownNames ownCount)
    list(LENGTH rest restCount)
    math(EXPR groups "(${ownCount} + ${restCount} + ${batch} - 1) / ${batch}")
    if(groups LESS ownCount)
        set(groups ${ownCount})
    endif()
    if(groups LESS 1)
        return()
    endif()
    # The sources with names of their own come first, one to a group; the
    # rest are dealt round so that the groups stay about the same size.
    set(index 0)
    foreach(source IN LISTS ownNames rest)
        math(EXPR group "${index} % ${groups}")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${target}_${group}")
        math(EXPR index "${index} + 1")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # As in the test programs: g++ takes a type of an included source's
    # unnamed namespace for one in a header.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# tavik_library(<target> [SUBFOLDERS ...] [LINKS ...])
# One library per folder; sources are the .cpp/.h files of that folder and of
# the SUBFOLDERS named (other subfolders are targets of their own).
function(tavik_library target)
    cmake_parse_arguments(ARG "" "" "SUBFOLDERS;LINKS" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub IN LISTS ARG_SUBFOLDERS)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp
                             ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    add_library(${target} STATIC ${sources})
    tavik_unity_groups(${target} ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    if(TAVIK_PRECOMPILE_HEADERS)
        target_precompile_headers(${target} REUSE_FROM tavik_pch)
    endif()
endfunction()

# tavik_test_program(<name> <sources>): a test program compiled as a unity
# build, a few of its sources to one compile (CMAKE_UNITY_BUILD_BATCH_SIZE,
# 8 unless set): each test source spends most of its compile on the same
# GoogleTest, Qt and standard headers, and reading them once for several
# sources more than halves the test programs' build. The sources of one
# program must then get along in one file: no two may define the same name
# at file scope, in an unnamed namespace included.
function(tavik_test_program name)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    # g++ takes a fixture in an unnamed namespace of an included source for
    # one in a header, where it would differ between sources.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# tavik_test(<name> LINKS ...): one test program per test folder, every
# test case registered with CTest so that each runs in its own process.
function(tavik_test name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    tavik_test_program(${name} ${sources})
    target_link_libraries(${name} PRIVATE tavik_testmain ${ARG_LINKS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
