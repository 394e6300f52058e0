# Sanitized builds and fuzzing.
#
# TAVIK_SANITIZE=address builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; TAVIK_SANITIZE=thread with ThreadSanitizer.
# Both want clang (scripts/test --sanitize=... configures it in a build folder
# of its own). Qt and the other Debian libraries are not instrumented: ASan
# still sees every access our code makes, while TSan cannot see Qt's own
# synchronisation and may report races inside Qt's signal delivery; it is for
# the threaded core's own code, run by hand.
#
# TAVIK_BUILD_FUZZ builds the libFuzzer targets of tests/fuzz. It is on by
# default with clang; every library then carries libFuzzer's coverage hooks,
# so that the fuzz targets and the sanitized test suite share one build.

set(TAVIK_SANITIZE "" CACHE STRING "Sanitizers to build with: address (with undefined) or thread")
set_property(CACHE TAVIK_SANITIZE PROPERTY STRINGS "" address thread)

# libFuzzer does not go with ThreadSanitizer.
set(tavik_fuzz_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TAVIK_SANITIZE STREQUAL "thread")
    set(tavik_fuzz_default ON)
endif()
option(TAVIK_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" ${tavik_fuzz_default})

if(TAVIK_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVIK_BUILD_FUZZ needs clang (CXX=clang++)")
endif()

if(TAVIK_SANITIZE STREQUAL "address")
    # Undefined behaviour stops the test at the first report instead of
    # scrolling past in its output.
    set(tavik_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
elseif(TAVIK_SANITIZE STREQUAL "thread")
    set(tavik_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TAVIK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TAVIK_SANITIZE must be empty, address or thread, not ${TAVIK_SANITIZE}")
endif()

if(tavik_sanitizer_flags)
    add_compile_options(${tavik_sanitizer_flags})
    add_link_options(${tavik_sanitizer_flags})
    # A sanitized build is for finding faults, not for speed: at -O1, as the
    # sanitizers' documentation advises, the instrumented code compiles in
    # less time than at the build type's -O2, and a report's stack keeps the
    # frames that -O2 would inline away.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1>)
endif()

if(TAVIK_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
