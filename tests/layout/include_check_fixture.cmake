# Builds a small tree whose table and includes agree (the check must pass it),
# then spoils it the way CASE says and expects the check to fail naming that
# fault and no other:
#   wrong_way    a core file includes a shell header
#   unused_edge  the shell no longer includes anything of data, which the table
#                still lets it use
#   listed_after data is listed below sync, which names it (includes and
#                edges otherwise as before)
# Run: cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DCASE=<case> -P include_check_fixture.cmake
set(_wrong_way "core/bad.cpp \\(core\\) includes shell/root.h \\(shell\\)")
set(_unused_edge "shell -> data")
set(_listed_after "sync names data, which is not listed above it")

function(run_check out_rc out_err)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_err} "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/app/core ${WORK_DIR}/app/data/sync ${WORK_DIR}/app/shell)
# A row with its own folder (name=folder) as the real table has; a file of
# data/sync/ belongs to sync, not to data.
set(_table [=[
set(QV_FEATURE_TABLE
  "core:"
  "data:core"
  "sync=data/sync:core data"
  "shell:core data sync"
)
]=])
file(WRITE ${WORK_DIR}/app/CMakeLists.txt "${_table}")
file(WRITE ${WORK_DIR}/app/core/clock.h "#pragma once\n")
file(WRITE ${WORK_DIR}/app/core/ok.cpp "#include \"core/clock.h\"\n")
file(WRITE ${WORK_DIR}/app/data/db.h "#pragma once\n#include \"core/clock.h\"\n")
file(WRITE ${WORK_DIR}/app/data/sync/worker.h "#pragma once\n#include \"data/db.h\"\n#include \"core/clock.h\"\n")
file(WRITE ${WORK_DIR}/app/shell/root.h "#pragma once\n")
set(_root "#include \"shell/root.h\"\n#include \"data/sync/worker.h\"\n#include \"core/clock.h\"\n")
file(WRITE ${WORK_DIR}/app/shell/root.cpp "${_root}#include \"data/db.h\"\n")

run_check(rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check failed a tree whose includes and table agree:\n${err}")
endif()

if(CASE STREQUAL "wrong_way")
  file(WRITE ${WORK_DIR}/app/core/bad.cpp "#include \"shell/root.h\"\n")
  set(_expected "${_wrong_way}")
  set(_other "${_unused_edge}")
elseif(CASE STREQUAL "unused_edge")
  file(WRITE ${WORK_DIR}/app/shell/root.cpp "${_root}")
  set(_expected "${_unused_edge}")
  set(_other "${_wrong_way}")
elseif(CASE STREQUAL "listed_after")
  string(REPLACE "  \"data:core\"\n  \"sync=data/sync:core data\"\n"
                 "  \"sync=data/sync:core data\"\n  \"data:core\"\n" _swapped "${_table}")
  if(_swapped STREQUAL _table)
    message(FATAL_ERROR "the fixture's table did not change for case ${CASE}")
  endif()
  file(WRITE ${WORK_DIR}/app/CMakeLists.txt "${_swapped}")
  set(_expected "${_listed_after}")
  set(_other "${_wrong_way}|${_unused_edge}|includes against")
else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()

run_check(rc err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed the tree of case ${CASE}")
endif()
if(NOT err MATCHES "${_expected}")
  message(FATAL_ERROR "the check failed without naming the fault of case ${CASE}:\n${err}")
endif()
if(err MATCHES "${_other}" OR err MATCHES "ok\\.cpp" OR err MATCHES "worker")
  message(FATAL_ERROR "the check named more than the fault of case ${CASE}:\n${err}")
endif()
