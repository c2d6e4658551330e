# Compiler warnings for the code of this repository. Every target built from our
# own sources calls korvane_warnings(<target>); code vendored from elsewhere does
# not, so its warnings never break our build. The flags apply to C++ only: the
# vendored code is C. korvane_check_warnings() at the end of the top-level
# CMakeLists.txt fails the configure step when a target of ours forgot the call;
# targets below third_party/ are not looked at, and a vendored target elsewhere
# says so with set_target_properties(<target> PROPERTIES KORVANE_WARNINGS OFF).
option(KORVANE_WERROR "Treat compiler warnings in our own code as errors" ON)

set(KORVANE_WARNING_FLAGS -Wall -Wextra -Wshadow)
if(KORVANE_WERROR)
    list(APPEND KORVANE_WARNING_FLAGS -Werror)
endif()

function(korvane_warnings)
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${KORVANE_WARNING_FLAGS}>")
        set_property(TARGET ${target} PROPERTY KORVANE_WARNINGS ON)
    endforeach()
endfunction()

# Targets that compile something, in dir and below, leaving out what is not ours.
function(korvane_collect_compiled_targets dir out)
    set(found)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        get_property(source DIRECTORY "${subdir}" PROPERTY SOURCE_DIR)
        string(FIND "${source}/" "${PROJECT_SOURCE_DIR}/third_party/" vendored)
        string(FIND "${source}/" "${PROJECT_SOURCE_DIR}/" inside)
        if(vendored EQUAL 0 OR NOT inside EQUAL 0)
            continue()
        endif()
        korvane_collect_compiled_targets("${subdir}" below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(korvane_check_warnings)
    korvane_collect_compiled_targets("${PROJECT_SOURCE_DIR}" targets)
    set(missing)
    foreach(target IN LISTS targets)
        get_target_property(enabled ${target} KORVANE_WARNINGS)
        if(enabled STREQUAL "enabled-NOTFOUND")
            list(APPEND missing ${target})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " names)
        message(FATAL_ERROR "Call korvane_warnings() for these targets of ours: ${names}")
    endif()
endfunction()
