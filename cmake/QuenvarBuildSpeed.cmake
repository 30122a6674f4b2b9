# Compile-time measures applied to every target of the tree at the end of the configuration, so a
# new library, test program or tool gets them without asking: every target reads the heavy headers
# the whole tree leans on from a header precompiled once for its kind of target, libraries and test
# programs compile their sources in batches (unity build), and in a fuzz build the libraries the
# fuzz targets can reach (platform/ and vornic-*/) carry the coverage instrumentation the fuzzers
# explore them with.
#
# Every library is batched, the application's (src/) among them, and so is every test program (an
# executable that links GoogleTest). A batch holds files of one target only, whose sources lie under
# one folder, so a clash of two file-local names shows in the folder that made it: as an error, or,
# for functions of one name and other parameters, silently as one overload set. It is fixed there by
# naming the helper for what it does, or by moving a helper two files share to a shared header
# (tests/fakes/ for tests); a `struct Case` inside a test body stays the test's own. Test programs
# take CMake's batches of 8 files, as the libraries do: batches of 4 compiled longer in all, and
# batches of 16 or a whole program at once no shorter, with fewer batches left for two cores to
# share and more files to compile again after an edit. The other programs (the launcher, the asset
# embedder, the tools, the benchmarks, the fuzz targets) are one file each and are not batched. A
# library that cannot be batched sets UNITY_BUILD OFF; a target opts out of the precompiled header
# with the property QUENVAR_NO_PCH.
#
# A precompiled header is only valid for translation units compiled with the same language,
# sanitizer and coverage options, so there is one per kind (see _quenvar_pch_host): a target
# reuses its kind's instead of building its own, which also lets a single-file program have one.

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

# The target whose precompiled header targets of one kind reuse, made on first use: an empty
# object library with the kind's headers and the usage requirements that define macros those
# headers read (fmt's FMT_SHARED, GoogleTest's settings), and the coverage options of the kind.
# Targets may define macros of their own beside it; none may give one of these another value.
function(_quenvar_pch_host kind out)
  set(host quenvar_pch_${kind})
  if(NOT TARGET ${host})
    set(source ${PROJECT_BINARY_DIR}/${host}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header other targets reuse.\n")
    add_library(${host} OBJECT ${source})
    set(headers ${QUENVAR_PCH_HEADERS})
    target_link_libraries(${host} PRIVATE fmt::fmt nlohmann_json::nlohmann_json tl::expected)
    if(kind STREQUAL "test")
      list(APPEND headers ${QUENVAR_TEST_PCH_HEADERS})
      quenvar_find_googletest()  # tests/ found it for its own folder only
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
    endif()
    if(kind STREQUAL "fuzzed")
      target_compile_options(${host} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
    target_compile_options(${host} PRIVATE ${QUENVAR_PCH_OPTIONS})
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

function(quenvar_apply_build_speed)
  # Behind a compiler cache, a compile that reads a precompiled header is taken from the cache only
  # while the header is the one it was cached with: clang writes its headers' file times into it,
  # so a header made anew (after `make clean`) differs from the cached one. Made without them, it
  # does not. A plain configure names no compiler cache and keeps clang's default.
  set(QUENVAR_PCH_OPTIONS)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|[/;])ccache(;|$)")
    set(QUENVAR_PCH_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  _quenvar_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(fuzz_target ${t} QUENVAR_FUZZ_TARGET)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH home ${PROJECT_SOURCE_DIR} ${dir})
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND NOT libs MATCHES "GTest::")
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
    endif()
    set(kind plain)
    if(QUENVAR_FUZZ AND type MATCHES "LIBRARY$" AND home MATCHES "^(platform|vornic-[^/]+)(/|$)")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
      set(kind fuzzed)
    endif()

    get_target_property(no_pch ${t} QUENVAR_NO_PCH)
    _quenvar_cxx_source_count(${t} count)
    if(NOT QUENVAR_PCH OR no_pch OR fuzz_target OR count EQUAL 0)
      continue()
    endif()
    if(kind STREQUAL "plain" AND libs MATCHES "GTest::")
      set(kind test)
    endif()
    _quenvar_pch_host(${kind} host)
    target_precompile_headers(${t} REUSE_FROM ${host})
    target_compile_options(${t} PRIVATE ${QUENVAR_PCH_OPTIONS})
  endforeach()
endfunction()
