# Build helpers shared by every subsystem folder.
#
#   quve_portable_library(name SOURCES ... [DEPS ...])   no <windows.h>; built everywhere
#   quve_win32_library(name SOURCES ... [DEPS ...])      Windows only; thin platform code
#   quve_test(name SOURCES ... [DEPS ...] [WIN32_ONLY] [LABELS ...])
#                                                       one GoogleTest executable, one CTest test;
#                                                       WIN32_ONLY tests run under Wine through
#                                                       CMAKE_CROSSCOMPILING_EMULATOR
#   quve_test_program(name SOURCES ... [DEPS ...])      Windows helper of the end-to-end tests

set(QUVE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(quve_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
            -Wno-sign-conversion -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual)
        if(QUVE_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
    if(WIN32)
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
            _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    endif()
endfunction()

function(quve_portable_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${QUVE_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    quve_warnings(${name})
endfunction()

# The same kind of library, built only where Windows is the target.
function(quve_win32_library name)
    if(WIN32)
        quve_portable_library(${name} ${ARGN})
    endif()
endfunction()

function(quve_test name)
    cmake_parse_arguments(ARG "WIN32_ONLY" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    if(ARG_WIN32_ONLY AND NOT WIN32)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${QUVE_ROOT})
    quve_warnings(${name})
    if(WIN32)
        # Console subsystem so GoogleTest's output reaches CTest through Wine.
        target_link_options(${name} PRIVATE -static)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# A Windows helper program of the end-to-end tests (started by the test scripts under Wine):
# wide entry point, statically linked like every test program.
function(quve_test_program name)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    quve_warnings(${name})
    if(NOT MSVC)
        target_link_options(${name} PRIVATE -municode -static)
    endif()
endfunction()

macro(quve_find_gtest)
    if(CMAKE_CROSSCOMPILING)
        # Debian ships GoogleTest as source for exactly this case; build it with the cross compiler.
        set(QUVE_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")
        set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        add_subdirectory(${QUVE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
        if(NOT TARGET GTest::gtest)
            add_library(GTest::gtest ALIAS gtest)
            add_library(GTest::gtest_main ALIAS gtest_main)
        endif()
    else()
        find_package(GTest REQUIRED)
    endif()
endmacro()
