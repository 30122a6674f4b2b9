# Compile-time measures applied to every target of the tree at the end of the configuration, so a
# new library, test program or tool gets them without asking: each target precompiles the heavy
# headers the whole tree leans on, libraries compile their sources in batches (unity build), and in
# a fuzz build every library carries the coverage instrumentation the fuzz targets explore it with.
#
# Programs are not batched: each test file keeps its own file-local helpers and tables of cases
# under the same few names. Neither are the application's libraries (src/): their files share
# helper names too, and a batch is whatever eight files sort next to each other, so one added file
# would surface a clash far from it. A library whose files clash on a file-local name sets
# UNITY_BUILD OFF; a target opts out of the precompiled header with the property QUENVAR_NO_PCH.

# Standard and third-party headers that most translation units include; parsing them once per
# target instead of once per file is most of what a precompiled header saves.
set(QUENVAR_PCH_HEADERS
  <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <system_error> <utility> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <tl/expected.hpp>)
# Only test programs see these.
set(QUENVAR_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h>)

# Every target defined in a directory and the directories below it.
function(_quenvar_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _quenvar_targets_under(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Number of C++ sources a target compiles.
function(_quenvar_cxx_source_count target out)
  get_target_property(sources ${target} SOURCES)
  set(n 0)
  foreach(s ${sources})
    if(s MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

function(quenvar_apply_build_speed)
  _quenvar_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(fuzz_target ${t} QUENVAR_FUZZ_TARGET)
    get_target_property(dir ${t} SOURCE_DIR)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/src/" in_app)
    if(type STREQUAL "EXECUTABLE" OR in_app EQUAL 0)
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
    endif()
    if(QUENVAR_FUZZ AND type MATCHES "LIBRARY$")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    endif()

    get_target_property(no_pch ${t} QUENVAR_NO_PCH)
    _quenvar_cxx_source_count(${t} count)
    # A header precompiled for a single file costs what it saves.
    if(NOT QUENVAR_PCH OR no_pch OR fuzz_target OR count LESS 2)
      continue()
    endif()
    set(headers ${QUENVAR_PCH_HEADERS})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs MATCHES "GTest::")
      list(APPEND headers ${QUENVAR_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${t} PRIVATE ${headers})
  endforeach()
endfunction()
