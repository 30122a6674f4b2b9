# A plain CMake configure as a distribution's build runs it: CMake's default generator, HOME not
# writable, BUILD_TESTING=OFF and GoogleTest not to be found. It configures without entering the
# tests and compiles (no compiler cache unless asked); then the Makefile's configure step reuses that
# tree (Unix Makefiles) as it is, a build with nothing to do says nothing of the icons, and a build
# takes JOBS, `make -jN` or CMake's own default, in that order.
# Inputs: MAKE, SOURCE (the source tree), WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(problems)
set(tree ${WORK}/tree)

# A HOME below a plain file: no folder can be made there, even by root (who may write anywhere
# else, as a build chroot's user may not).
set(home_before "$ENV{HOME}")
file(WRITE ${WORK}/not-a-folder "")
set(ENV{HOME} ${WORK}/not-a-folder/home)
# Nothing of the make running this test reaches the makes it runs: neither its flags nor a JOBS
# given on its command line, which make passes on in the environment.
foreach(var CCACHE_DIR CCACHE_DISABLE XDG_CACHE_HOME MAKEFLAGS MFLAGS MAKELEVEL JOBS)
  unset(ENV{${var}})
endforeach()
# One file compiled alone is enough to show the compile step: no batches, no precompiled headers.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -G "Unix Makefiles" -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUENVAR_BENCH=OFF -DQUENVAR_UNITY=OFF -DQUENVAR_PCH=OFF
    -DQUENVAR_PLACEHOLDER_PAGE=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a plain configure with BUILD_TESTING=OFF, without GoogleTest and an unwritable HOME failed (${result}):\n${output}")
endif()
if(EXISTS ${tree}/tests)
  list(APPEND problems "a configure with BUILD_TESTING=OFF configured the tests (${tree}/tests)")
endif()
execute_process(COMMAND ${MAKE} -C ${tree}/platform signals.o
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND problems "a plain configure's compile fails where HOME is not writable (${result}):\n${output}")
endif()
set(ENV{HOME} "${home_before}")

# The Makefile's configure step (without installing anything: -o deps) on that tree.
execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory -o deps configure BUILD=${tree}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND problems "make configure (for make run) on a Unix Makefiles tree failed (${result}):\n${output}")
endif()

# The icons are drawn once; a build with nothing to do says nothing of them.
foreach(round first second)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} --target quenvar-icons
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR (round STREQUAL "first" AND NOT output MATCHES "Drawing")
     OR (round STREQUAL "second" AND output MATCHES "Drawing"))
    list(APPEND problems "the ${round} build of the icons (${result}) said:\n${output}")
  endif()
endforeach()

# The build command `make launcher` gives (make -n, its configure step taken as done). Rows: the
# make arguments ("-": none), then the -j it must pass ("-": none, so that CMake's
# CMAKE_BUILD_PARALLEL_LEVEL or the build tool's default holds).
set(rows
  "-" "-"
  "-j3" "-j3"
  "JOBS=2" "-j 2"
  "JOBS=2|-j3" "-j 2")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR want_i "${i} + 1")
  list(GET rows ${i} args)
  list(GET rows ${want_i} want)
  string(REPLACE "|" ";" args "${args}")
  if(args STREQUAL "-")
    set(args)
  endif()
  execute_process(COMMAND ${MAKE} -n -C ${SOURCE} --no-print-directory -o configure launcher BUILD=${tree} ${args}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCH "cmake --build [^\n]*" build "${output}")
  string(REGEX MATCH " -j ?[0-9]*" jobs "${build}")
  string(STRIP "${jobs}" jobs)
  if(NOT jobs)
    set(jobs "-")
  endif()
  if(NOT result EQUAL 0 OR NOT build OR NOT jobs STREQUAL want)
    list(APPEND problems "make launcher ${args} builds with \"${build}\", not with ${want} (${result}):\n${output}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
