# Run as a script after a test program links (kestrun_tests in Kestrun.cmake): lists the program's
# GoogleTest suites and writes one ctest test per suite, which runs the suite's tests in one
# process, into a file that ctest includes.
#
#   cmake -D PROGRAM=<program> -D PREFIX=<name prefix> -D OUTPUT=<file> -D "PROPERTIES=<k|v|...>"
#         -P TestSuites.cmake
#
# PROPERTIES, the tests' properties, is a list separated by "|": a custom command's arguments
# would lose the ";" of a CMake list.
#
# A test named "<PREFIX><Suite>" runs "<program> --gtest_filter=<Suite>.*". A suite whose tests are
# all disabled is added disabled, as ctest would show a single disabled test.
cmake_minimum_required(VERSION 3.25)

foreach(variable PROGRAM PREFIX OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "TestSuites.cmake: ${variable} is not set")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}${listing}")
endif()

# The listing is "Suite.", then "  Test" lines; a typed or parameterised one carries a "  # ..."
# comment after either. The comments (a parameter's printed value) go before the listing becomes a
# list: a "[" left open in one would hold the ";" of every line after it, and those suites would be
# lost. No suite or test name holds "[", "]", ";" or a backslash: any left in other lines go.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][\\;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(enabled_${suite} FALSE)
  elseif(line MATCHES "^  ([^ ]+)$" AND suite)
    # GoogleTest's own rule: a test is disabled when its suite's or its own name begins with
    # DISABLED_ or holds "/DISABLED_" (Prefix/DISABLED_Suite, DISABLED_Test/0).
    if(NOT "${suite}.${CMAKE_MATCH_1}" MATCHES "^DISABLED_|/DISABLED_|\\.DISABLED_")
      set(enabled_${suite} TRUE)
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(name "${PREFIX}${suite}")
  string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(REPLACE "|" ";" properties "${PROPERTIES}")
  if(NOT enabled_${suite})
    list(APPEND properties DISABLED TRUE)
  endif()
  if(properties)
    set(quoted "")
    foreach(item IN LISTS properties)
      string(APPEND quoted " [==[${item}]==]")
    endforeach()
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES${quoted})\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
