# Our headers are included as "<folder>/<header>.h", <folder> being the library's
# folder under launcher/src. Each library exports a folder of its own in the
# build tree that holds links to its own headers only, so a source sees the
# headers of the libraries it links (directly, or through a public dependency)
# and no others: an include against the dependency direction does not compile.
function(korvane_export_headers target folder)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/${folder}")
    foreach(header IN LISTS ARGN)
        get_filename_component(header_name "${header}" NAME)
        file(CREATE_LINK "${header}" "${root}/${folder}/${header_name}" SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
endfunction()

# One static library per source folder. Every .cpp/.h in the folder belongs to it,
# so adding a file needs no edit here; the dependency direction is spelled out by
# the libraries each folder names. DEPS are public: the library's headers use
# them, so whoever links it may include theirs too. PRIVATE_DEPS are details of
# the implementation: linked into the programs, their headers not passed on.
function(korvane_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    set(compiled ${sources})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    set(headers ${sources})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    if(compiled)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        korvane_warnings(${name})
    else()
        # A folder with headers only (or nothing yet) is still a node of the graph.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    korvane_export_headers(${name} ${folder} ${headers})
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
