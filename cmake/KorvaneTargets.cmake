# One static library per source folder. Every .cpp/.h in the folder belongs to it,
# so adding a file needs no edit here; the dependency direction is spelled out by
# the DEPS each folder names.
function(korvane_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(compiled)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/launcher/src")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        korvane_warnings(${name})
    else()
        # A folder with headers only (or nothing yet) is still a node of the graph.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/launcher/src")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# Every tests/<folder>/tst_<area>.cpp becomes one QtTest executable run by CTest.
function(korvane_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tst_*.cpp")
    foreach(test_source IN LISTS tests)
        get_filename_component(area "${test_source}" NAME_WE)
        set(target "${area}_${folder}")
        add_executable(${target} "${test_source}")
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} korvane_testsupport Qt6::Test)
        korvane_warnings(${target})
        add_test(NAME ${folder}/${area} COMMAND ${target})
        set_tests_properties(${folder}/${area} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 300)
    endforeach()
endfunction()
