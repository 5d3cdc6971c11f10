# Helpers that keep every folder's build file to a few lines: a folder's sources are the .cpp
# files under it, so adding a file needs no edit here.

# kestrun_library(<target> [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#                  [EXCLUDE <subfolders...>])
# A static library of every .cpp/.c file under the current source folder but the subfolders
# excluded (built otherwise).
function(kestrun_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${KESTRUN_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${KESTRUN_INCLUDE_DIRS})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# Unity builds: every library and program compiles its files in batches of 16, each batch one
# translation unit. Most of the build's time goes into parsing the standard library, GoogleTest and
# the project's headers again for every file, and a batch parses them once: the libraries' compile
# time falls to about a third, the test programs' from about 2,800 CPU seconds to 900 (batches of
# 8: 1,150), with each compile under 1.3 GB.
# A file shares a batch with whichever files sort next to it, and adding a file moves the others, so
# file-local names (anonymous namespaces, statics, aliases, macros) are unique in their library or
# program: they say what they are, and a helper two files need lives in a shared header.
# KESTRUN_UNITY=OFF compiles each file alone, for a developer editing one file.
if(KESTRUN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# kestrun_test_program(<target> <sources...> DEPS <targets...>)
# A GoogleTest program of the sources. In the AddressSanitizer build the test code itself is
# compiled without UndefinedBehaviorSanitizer, which checks the code under test (the libraries, the
# application, the tools, as their own files compile them) and not the tests' own files, nor the
# templates and inline functions those instantiate: unoptimised, its checks make a test program's
# compile about two fifths longer, and the test programs are most of the build.
function(kestrun_test_program target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE ${KESTRUN_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kestrun_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main)
  if(KESTRUN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# kestrun_tests(<target> DEPS <targets...> [EXCLUDE <subfolders...>])
# One GoogleTest program of every .cpp file under the current test folder but the subfolders
# excluded (programs of their own); does nothing for a folder that has no tests yet. A program
# named in KESTRUN_THREAD_TESTS (tests/CMakeLists.txt) is labelled threads: the thread sanitizer
# run builds and runs those alone.
function(kestrun_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  kestrun_test_program(${target} ${sources} DEPS ${ARG_DEPS})
  set(labels)
  if(target IN_LIST KESTRUN_THREAD_TESTS)
    set(labels LABELS threads)
    add_dependencies(kestrun_thread_tests ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${labels})
endfunction()

# kestrun_gui_tests(<target> [PREFIX <text>] [WHOLE_PROGRAM] DEPS <targets...>)
# A GoogleTest program of tests of real windows, labelled gui: every test runs in a display and a
# D-Bus session of its own (tests/ui/kit/gtk/gui-session), so they pass on a machine with neither.
# PREFIX goes before every test's name in ctest, so that a folder's tests are picked by it.
# WHOLE_PROGRAM: each test runs a whole program with its web processes and server, and takes one
# slot of ctest's resource whole_program (KESTRUN_RESOURCES), so that a small machine is not
# starved. Few at a time, they are the longest chain of the run: ctest starts them first
# (KESTRUN_FIRST_COST), so that the other tests run beside them instead of after.
function(kestrun_gui_tests target)
  cmake_parse_arguments(ARG "WHOLE_PROGRAM" "PREFIX" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  kestrun_test_program(${target} ${sources} DEPS ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/ui/kit/gtk/gui-session")
  set(slot)
  if(ARG_WHOLE_PROGRAM)
    set(slot RESOURCE_GROUPS whole_program:1 COST ${KESTRUN_FIRST_COST})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 300 LABELS gui ${slot} ${KESTRUN_GUI_TEST_ENVIRONMENT})
endfunction()

# What ctest's COST of a test that is to start before the others says: more than any test's
# measured seconds.
set(KESTRUN_FIRST_COST 10000)

# The resources ctest shares out: one slot of whole_program, so that a ctest run from the build
# folder runs the whole-program tests one at a time (one run from a folder below it does not read
# this file); make test gives its run one slot per four jobs instead.
set(KESTRUN_RESOURCES "${PROJECT_BINARY_DIR}/resources.json")
set(CTEST_RESOURCE_SPEC_FILE "${KESTRUN_RESOURCES}")
file(WRITE "${KESTRUN_RESOURCES}"
     "{\"version\":{\"major\":1,\"minor\":0},\"local\":[{\"whole_program\":[{\"id\":\"0\",\"slots\":1}]}]}\n")

# The real-window tests run in the AddressSanitizer build too (make test SANITIZE=address), but
# without its leak check: GTK, fontconfig and the web engine keep memory to the end of the process
# on purpose. Their other checks stay.
set(KESTRUN_GUI_TEST_ENVIRONMENT)
if(KESTRUN_SANITIZE)
  set(KESTRUN_GUI_TEST_ENVIRONMENT ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
endif()

# kestrun_gui_folder(<folder>)
# Adds a folder of real-window tests, unless KESTRUN_BUILD_GUI_TESTS is off (the thread sanitizer
# run, which runs none).
function(kestrun_gui_folder folder)
  if(KESTRUN_BUILD_GUI_TESTS)
    add_subdirectory(${folder})
  endif()
endfunction()

# kestrun_benchmark(<source> DEPS <targets...>)
# One Google Benchmark program for one source file of bench/.
function(kestrun_benchmark source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(name "${source}" NAME_WE)
  add_executable(${name} "${source}")
  target_include_directories(${name} PRIVATE ${KESTRUN_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY KESTRUN_BENCHMARKS ${name})
endfunction()

set(KESTRUN_INCLUDE_DIRS
    ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/deps)
