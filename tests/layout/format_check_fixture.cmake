# Builds a small tree with the project's .clang-format, one source laid out
# by it and one that is not, and expects the layout check to fail naming the
# second and only it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/app/pos ${WORK_DIR}/tests/pos)
file(COPY ${SOURCE_DIR}/.clang-format DESTINATION ${WORK_DIR})
file(WRITE ${WORK_DIR}/app/pos/laid_out.cpp "int twice(int x) { return 2 * x; }\n")
file(WRITE ${WORK_DIR}/tests/pos/squeezed.cpp "int   twice(int x){return 2*x;}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_format.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a source clang-format would change:\n${out}")
endif()
string(FIND "${err}" "tests/pos/squeezed.cpp" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the check did not name the source it should:\n${err}")
endif()
string(FIND "${err}" "laid_out.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check named a source laid out as it should be:\n${err}")
endif()
message(STATUS "the layout check names the one source clang-format would change")
