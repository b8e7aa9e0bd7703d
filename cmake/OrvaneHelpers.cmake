# Shared build settings and the two helpers every folder uses.

# Where the installed libraries go: a private folder of ours under the multiarch library folder
# (they are the programs' own and no interface for other packages), and the discovery helper.
# Both are the same for every prefix, so that a build configured for /usr/local installs as a
# package would (cmake --install --prefix /usr).
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(ORVANE_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/orvane)
else()
    set(ORVANE_PRIVATE_LIBDIR lib/orvane)
endif()
set(ORVANE_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvane)

function(orvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter)
    if(ORVANE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# orvane_add_library(name SHARED|STATIC SOURCES a.cpp ... [PUBLIC_INCLUDE dir] [LIBS ...])
function(orvane_add_library name kind)
    cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} ${kind} ${A_SOURCES})
    orvane_warnings(${name})
    if(A_PUBLIC_INCLUDE)
        target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
    endif()
    if(A_LIBS)
        target_link_libraries(${name} PUBLIC ${A_LIBS})
    endif()
    if(A_PRIVATE_LIBS)
        target_link_libraries(${name} PRIVATE ${A_PRIVATE_LIBS})
    endif()
endfunction()

# orvane_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...])
# One GoogleTest binary; every TEST becomes its own ctest entry.
function(orvane_add_test name)
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    orvane_warnings(${name})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    set(props TIMEOUT ${A_TIMEOUT})
    if(A_LABELS)
        list(APPEND props LABELS "${A_LABELS}")
    endif()
    if(A_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${A_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# Every *.cpp of a folder becomes one test binary named after the folder.
function(orvane_add_test_folder name dir)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(srcs)
        orvane_add_test(${name} SOURCES ${srcs} ${ARGN})
    endif()
endfunction()

# orvane_add_c_library(name BUILDING_MACRO MACRO [LIBS ...])
# A library with a C interface, built the same way for each: one set of objects from the
# folder's *.cpp, compiled with hidden visibility and the export macro defined; the shared
# library name.so.1 (only the C interface visible, no undefined symbols) and the static copy
# name_static that tests and fuzz targets link to reach the internals (the static copy also
# sees the folder's private headers). A fuzzing build makes only the static copy.
function(orvane_add_c_library name)
    cmake_parse_arguments(A "" "BUILDING_MACRO" "LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_library(${name}_objects OBJECT ${sources})
    orvane_warnings(${name}_objects)
    target_compile_definitions(${name}_objects PUBLIC ${A_BUILDING_MACRO})
    set_target_properties(${name}_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name}_objects PUBLIC ${dir}/include PRIVATE ${dir})
    target_link_libraries(${name}_objects PUBLIC ${A_LIBS})
    if(NOT ORVANE_FUZZ)
        add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
        target_include_directories(${name} PUBLIC ${dir}/include)
        target_link_libraries(${name} PRIVATE ${A_LIBS})
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
        set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 1)
    endif()
    add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
    target_include_directories(${name}_static PUBLIC ${dir}/include ${dir})
    target_link_libraries(${name}_static PUBLIC ${A_LIBS})
endfunction()
