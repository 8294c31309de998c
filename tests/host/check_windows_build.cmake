# Compiles every Windows source of the host, and the application's Windows
# bindings (app/*/windows/), with mingw-w64 against its own Windows headers
# (no stand-in), and the resource script with windres.
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB sources ${SOURCE_DIR}/host/windows/*.cpp ${SOURCE_DIR}/app/*/windows/*.cpp)
file(GLOB plugin_includes LIST_DIRECTORIES true ${SOURCE_DIR}/plugins/*/include)
set(includes -I${SOURCE_DIR}/host/windows -I${SOURCE_DIR}/engine/include -I${SOURCE_DIR}/app)
foreach(dir ${plugin_includes})
  list(APPEND includes -I${dir})
endforeach()
foreach(src ${sources})
  get_filename_component(name ${src} NAME_WE)
  execute_process(
    COMMAND ${GXX} -std=c++20 -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
      -Wall -Wextra -Werror -c ${src} -o ${WORK_DIR}/${name}.o ${includes}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mingw-w64 cannot compile ${src}:\n${out}${err}")
  endif()
  message(STATUS "compiled ${name}.cpp for Windows")
endforeach()
if(WINDRES)
  execute_process(
    COMMAND ${WINDRES} -I${SOURCE_DIR}/host/windows -i ${SOURCE_DIR}/host/windows/runner.rc
      -o ${WORK_DIR}/runner.res.o
    WORKING_DIRECTORY ${SOURCE_DIR}/host/windows
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "windres cannot compile runner.rc:\n${out}${err}")
  endif()
  message(STATUS "compiled runner.rc for Windows")
endif()
