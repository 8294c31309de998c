# Builds a small tree with the real dependency table and one core file that
# includes a shell header, and expects the check to fail naming it.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/app/core ${WORK_DIR}/app/shell)
file(COPY ${SOURCE_DIR}/app/CMakeLists.txt DESTINATION ${WORK_DIR}/app)
file(WRITE ${WORK_DIR}/app/shell/root.h "#pragma once\n")
file(WRITE ${WORK_DIR}/app/core/ok.cpp "#include \"core/ok.h\"\n")
file(WRITE ${WORK_DIR}/app/core/bad.cpp "#include \"shell/root.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a core file that includes a shell header")
endif()
if(NOT err MATCHES "core/bad.cpp \\(core\\) includes shell/root.h \\(shell\\)")
  message(FATAL_ERROR "the check failed without naming the wrong-way include:\n${err}")
endif()
if(err MATCHES "ok.cpp")
  message(FATAL_ERROR "the check named an include of the file's own folder:\n${err}")
endif()
