# The .cpp files under the current folder, less those of a folder below that declares a target of
# its own (has its own CMakeLists.txt).
function(_quenvar_own_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${nested})
    get_filename_component(dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# quenvar_library(<name> <folder>): one static library made of every .cpp under the folder,
# fuzz targets and folders with a target of their own excepted. Includes are written
# "<folder>/<header>.h" from the repository root.
function(quenvar_library name)
  _quenvar_own_sources(sources)
  list(FILTER sources EXCLUDE REGEX "/fuzz/")
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# quenvar_find_googletest(): GoogleTest and GoogleMock for the test programs; without them the
# configure stops naming both ways out, as for the page's missing test tools (tests/ui). Not a
# REQUIRED find, whose stop would be CMake's bare "Could NOT find GTest".
macro(quenvar_find_googletest)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "The tests cannot be built without GoogleTest and GoogleMock (Debian's libgtest-dev "
      "and libgmock-dev). Install them with `bash scripts/install-deps test` (or, as root, `apt-get install "
      "libgtest-dev libgmock-dev`), or configure with -DBUILD_TESTING=OFF.")
  elseif(NOT TARGET GTest::gmock)
    # Debian's libgtest-dev alone: the find above said "Found GTest".
    message(FATAL_ERROR "The tests cannot be built without GoogleMock, which is missing: GoogleTest is there, "
      "but Debian's libgtest-dev does not bring GoogleMock (libgmock-dev). Install it with `bash "
      "scripts/install-deps test` (or, as root, `apt-get install libgmock-dev`), or configure with "
      "-DBUILD_TESTING=OFF.")
  endif()
endmacro()

# quenvar_test(<name> <folder> LIBS ...): one GoogleTest program of every .cpp under the folder,
# less a folder below with a program of its own.
function(quenvar_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  _quenvar_own_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock test_fakes)
  target_compile_definitions(${name} PRIVATE
    QUENVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  quenvar_add_gtests(${name} LABEL unit)
endfunction()

# quenvar_add_gtests(<program> LABEL <label> [EACH] [PROPERTIES ...]): makes the GoogleTest
# program's tests ctest's. Under QUENVAR_TEST_SHARDS they are n tests named <program>.<i>of<n>,
# one per two source files, the i-th running every n-th test of the program in one process; EACH,
# or the option off, makes every test its own ctest test (for tests that take seconds each, or
# that must be picked by name).
function(quenvar_add_gtests program)
  cmake_parse_arguments(G "EACH" "LABEL" "PROPERTIES" ${ARGN})
  if(G_EACH OR NOT QUENVAR_TEST_SHARDS)
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${G_LABEL} ${G_PROPERTIES})
    return()
  endif()
  get_target_property(sources ${program} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  math(EXPR shards "(${count} + 1) / 2")
  foreach(i RANGE 1 ${shards})
    math(EXPR index "${i} - 1")
    set(test ${program}.${i}of${shards})
    add_test(NAME ${test} COMMAND ${program} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES LABELS ${G_LABEL}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" ${G_PROPERTIES})
  endforeach()
endfunction()
