# Build helpers shared by every subsystem folder.
#
#   quve_portable_library(name SOURCES ... [DEPS ...])   no <windows.h>; built everywhere
#   quve_win32_library(name SOURCES ... [DEPS ...])      Windows only; thin platform code
#   quve_test(name SOURCES ... [DEPS ...] [WIN32_ONLY] [LABELS ...])
#                                                       one GoogleTest executable, one CTest test;
#                                                       WIN32_ONLY tests run under Wine through
#                                                       CMAKE_CROSSCOMPILING_EMULATOR
#   quve_test_program(name SOURCES ... [DEPS ...])      Windows helper of the end-to-end tests
#   quve_avx2_fma_test(name SOURCES ... [DEPS ...])     a quve_test whose sources are built for
#                                                       AVX2 and FMA (x86-64 only); skipped on a
#                                                       processor without them
#   quve_avx2_fma_sources(target SOURCES ...)           the sources built for AVX2 and FMA into
#                                                       target, on x86-64 only; defines
#                                                       QUVE_AVX2_FMA_KERNELS on target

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

# The second build of a kernel, for processors with AVX2 and FMA, which its caller chooses at run
# time (FastestKernelBuild in common/KernelBuild.h); elsewhere nothing is added and the caller keeps
# the baseline build. The vectors stay 128 bits wide: mingw-w64's GCC does not align the stack
# beyond 16 bytes (GCC bug 54412), so a 32-byte register spilled with an aligned move would
# fault. Products are fused only where the code asks for it (MulAdd4 and its kin), so the
# results do not depend on what the compiler chose to contract.
function(quve_avx2_fma_sources target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
        return()
    endif()
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    if(MSVC)
        set(options /arch:AVX2)
    else()
        set(options -mavx2 -mfma -ffp-contract=off -mprefer-vector-width=128)
    endif()
    # Source properties belong to the folder, not the target: the options apply only where
    # this target compiles the file, so other targets may build the same file for the baseline.
    list(JOIN options "$<SEMICOLON>" joined)
    set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
        "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>:${joined}>")
    target_compile_definitions(${target} PRIVATE QUVE_AVX2_FMA_KERNELS=1)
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

# A test program whose sources are built for AVX2 and FMA; its main, built for the baseline,
# reports the whole program as skipped on a processor without them. x86-64 only.
set(QUVE_AVX2_SKIP_RETURN_CODE 77)
function(quve_avx2_fma_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
        return()
    endif()
    quve_test(${name} SOURCES ${QUVE_ROOT}/tests/common/Avx2TestMain.cpp DEPS ${ARG_DEPS} quve_common)
    quve_avx2_fma_sources(${name} SOURCES ${ARG_SOURCES})
    target_compile_definitions(${name} PRIVATE QUVE_SKIP_RETURN_CODE=${QUVE_AVX2_SKIP_RETURN_CODE})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${QUVE_AVX2_SKIP_RETURN_CODE})
endfunction()
