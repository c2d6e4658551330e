# Sanitizer and fuzzing instrumentation for every target of the build. Meant for
# build folders of their own (scripts/sanitize.sh, tests/fuzz/run_fuzzers.sh):
# the flags change every object file.
if(KORVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KORVANE_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    if(KORVANE_SANITIZE STREQUAL "")
        set(KORVANE_SANITIZE "address,undefined" CACHE STRING "" FORCE)
    endif()
    # Coverage feedback for libFuzzer in every library; only the fuzz targets
    # link the fuzzer's main (-fsanitize=fuzzer), the test programs stay as they are.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

if(KORVANE_SANITIZE MATCHES "thread")
    # Preloaded by scripts/sanitize.sh into every program of the run: tells
    # ThreadSanitizer the order Qt's uninstrumented thread pool guarantees.
    # Created before the sanitizer flags below, which it must not get.
    add_library(korvane_tsan_qthandoffs SHARED "${PROJECT_SOURCE_DIR}/scripts/sanitizers/qthandoffs.cpp")
    target_include_directories(korvane_tsan_qthandoffs SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(korvane_tsan_qthandoffs PRIVATE ${CMAKE_DL_LIBS})
    set_target_properties(korvane_tsan_qthandoffs PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/sanitizers")
    korvane_warnings(korvane_tsan_qthandoffs)
endif()

if(NOT KORVANE_SANITIZE STREQUAL "")
    # Findings stay recoverable at compile time so that the scripts decide at run
    # time (UBSAN_OPTIONS=halt_on_error=1, suppressions) without a rebuild.
    add_compile_options(-fsanitize=${KORVANE_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KORVANE_SANITIZE})
endif()
