# What keeps a cold build cheap on a small machine (figures in the README's
# "Build cost" section): small debug information, a fast linker, lean
# precompiled headers, unity builds and a ccache two clones can share.

# ccache: paths under the source folder hashed relative to it, and the cwd not
# hashed, so a second clone of the project hits the first one's cache; the
# sloppiness lets precompiled headers be cached at all.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_qv_launcher env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_qv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_qv_launcher})
  # Debug information names files relative to the source folder, so objects of
  # two clones are the same bytes.
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
  # clang refuses a precompiled header whose header file's time differs from
  # the one it was built from; a header from the cache was built in another
  # clone (or an earlier checkout), whose generated header has another time.
  # The same text is then the same header.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fpch-validate-input-files-content>)
endif()

# Debug and release builds carry functions and line tables (backtraces, break
# points by line, profiles by source line); QV_FULL_DEBUG_INFO=ON adds
# variables and types for a debugging session.
option(QV_FULL_DEBUG_INFO "Full debug information (-g) in Debug and RelWithDebInfo builds" OFF)
if(NOT QV_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# The linker: mold, else lld, else the system's.
include(CheckLinkerFlag)
foreach(_ld mold lld)
  check_linker_flag(CXX "-fuse-ld=${_ld}" QV_HAVE_LD_${_ld})
  if(QV_HAVE_LD_${_ld})
    add_link_options(-fuse-ld=${_ld})
    break()
  endif()
endforeach()

# Unity builds: a target's sources compiled a few to one unit. The batch size
# was measured (see the README); QV_UNITY_BUILD=OFF compiles file by file.
# Any grouping must build, so the names a source keeps to itself must not
# clash with another source of its target: QV_UNITY_BATCH=0 puts each target
# in one unit, which shows every clash at once.
option(QV_UNITY_BUILD "Compile sources in unity batches" ON)
set(QV_UNITY_BATCH 6 CACHE STRING "Sources per unity unit (0: a whole target)")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH})
# qv_unity(target): the application's libraries, the server and the test
# programs; the engine, host and plug-ins are a file or two each.
# A source joined into a unity unit counts as an included file for g++, which
# then warns of every coroutine frame that holds a type of its own file.
function(qv_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD})
  if(QV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

set(QV_APP_PCH ${CMAKE_SOURCE_DIR}/cmake/pch/qv_app_pch.h)
# clang loads a precompiled header lazily, so with it the headers are wider
# and shared by more targets (the tests', the engine's and plug-ins', the
# helper programs'); g++'s are large and slow to load and keep to the
# application's libraries and test programs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QV_WIDE_PCH ON)
else()
  set(QV_WIDE_PCH OFF)
endif()
set(QV_SERVER_PCH ${CMAKE_SOURCE_DIR}/cmake/pch/qv_server_pch.h)

# moc of a target need not wait until the libraries it links are built (none
# of them generates a header), so the whole tree compiles at once.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# The engine and the plug-ins share one precompiled header, built in a target
# of its own that sees only the Qt modules all of them link (a macro the
# header was built with must be defined wherever it is used). Call it after
# the target's libraries are linked.
function(qv_native_pch target)
  if(NOT QV_WIDE_PCH)
    return()
  endif()
  if(NOT TARGET qv_native_pch)
    add_library(qv_native_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/native_pch_host.cpp)
    target_link_libraries(qv_native_pch PRIVATE Qt6::Widgets QCoro6::Core)
    target_precompile_headers(qv_native_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/qv_native_pch.h)
  endif()
  # libsecret's flags turn on -pthread, which a header must be built with.
  get_target_property(_libs ${target} LINK_LIBRARIES)
  if(NOT "PkgConfig::LIBSECRET" IN_LIST _libs)
    target_precompile_headers(${target} REUSE_FROM qv_native_pch)
  endif()
endfunction()
