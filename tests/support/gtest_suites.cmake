# Lists a GoogleTest program's suites at ctest time and adds one ctest test
# per suite, "<program>.<suite>", which runs the suite's cases in one process
# (--gtest_filter=<suite>.*). Read by the include file qv_add_test writes; the
# list is made again when the program or that file is newer than it.
#
# Why a suite and not a case per process: a process pays the application's
# start (fonts, the toolkit) and, for suites against the local server, the
# certificates and the server itself. Suites stay separate so that ctest can
# still spread a program over several cores and a name tells where a failure
# is; gtest's output names the case.
#
# The cases run shuffled, so that a case leaning on data or state an earlier
# case left behind fails here rather than in some later order; gtest prints
# the seed ("Randomizing tests' orders with a seed of N"), and
# `--gtest_shuffle --gtest_random_seed=N` replays that order.

function(qv_gtest_suites_impl)
  cmake_parse_arguments(A "" "PROGRAM;EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT;LABEL;DISCOVERY_TIMEOUT" "" ${ARGN})
  execute_process(
    COMMAND "${A_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${A_WORKING_DIR}"
    TIMEOUT ${A_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${A_EXECUTABLE} failed (${result}):\n${output}")
  endif()

  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  foreach(line IN LISTS lines)
    # A suite line ("Suite." or "Prefix/Suite.  # TypeParam = ..."); its cases
    # follow, indented.
    if(line MATCHES "^[A-Za-z_]")
      string(REGEX REPLACE "\\.( +#.*)?$" "" suite "${line}")
      list(APPEND suites "${suite}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    set(name "${A_PROGRAM}.${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_shuffle)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKING_DIR}]==]"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${A_TIMEOUT} SKIP_RETURN_CODE 77"
      " LABELS [==[${A_LABEL}]==])\n")
    if(suite MATCHES "^DISABLED_")
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${A_CTEST_FILE}" "${script}")
endfunction()
