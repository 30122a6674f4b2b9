# A plain CMake configure as a distribution's build runs it: CMake's default generator, HOME not
# writable, BUILD_TESTING=OFF and GoogleTest not to be found. It configures without entering the
# tests or the benchmarks and compiles (no compiler cache unless asked). With the tests on (CMake's
# default) and no GoogleTest (or no GoogleMock), it stops naming the packages and both ways out.
# Then the Makefile's configure step reuses the first tree (Unix Makefiles) as it is, a build with
# nothing to do says nothing of the icons, and a build takes JOBS, `make -jN` or CMake's own
# default, in that order, as the tests and the race runs do.
# Every javac a build rule runs reads its sources as UTF-8, whatever the locale.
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
foreach(var CCACHE_DIR CCACHE_DISABLE XDG_CACHE_HOME MAKEFLAGS MFLAGS MAKELEVEL JOBS TEST_JOBS)
  unset(ENV{${var}})
endforeach()
# One file compiled alone is enough to show the compile step: no batches, no precompiled headers.
# Nothing says whether to build the benchmarks, as nothing does in a distribution's build.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -G "Unix Makefiles" -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUENVAR_UNITY=OFF -DQUENVAR_PCH=OFF
    -DQUENVAR_PLACEHOLDER_PAGE=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a plain configure with BUILD_TESTING=OFF, without GoogleTest and an unwritable HOME failed (${result}):\n${output}")
endif()
if(EXISTS ${tree}/tests)
  list(APPEND problems "a configure with BUILD_TESTING=OFF configured the tests (${tree}/tests)")
endif()
if(EXISTS ${tree}/bench)
  list(APPEND problems "a plain configure configured the benchmarks (${tree}/bench)")
endif()
execute_process(COMMAND ${MAKE} -C ${tree}/platform signals.o
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND problems "a plain configure's compile fails where HOME is not writable (${result}):\n${output}")
endif()
set(ENV{HOME} "${home_before}")

# With the tests on, as CMake's convention has it, and GoogleTest missing (hidden from the find) or
# only GoogleTest there, without GoogleMock (Debian's libgtest-dev alone; a stand-in of its CMake
# package), the configure stops saying what is missing, what to install and how else to build.
# Rows: a name, the configure's arguments, the texts it must say, one it must not ("|" between
# items). One tree: the second configure reuses the first's compiler checks.
file(WRITE ${WORK}/gtest-only/GTestConfig.cmake
  "add_library(GTest::gtest INTERFACE IMPORTED)\nadd_library(GTest::gtest_main INTERFACE IMPORTED)\n")
set(gtest_rows
  missing "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
    "without GoogleTest and GoogleMock|libgtest-dev libgmock-dev|scripts/install-deps test|-DBUILD_TESTING=OFF" "-"
  # Only GoogleMock is missing: root is not told to install GoogleTest again.
  without_gmock "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF|-DGTest_DIR=${WORK}/gtest-only"
    "without GoogleMock, which is missing|`apt-get install libgmock-dev`|scripts/install-deps test|-DBUILD_TESTING=OFF"
    "apt-get install libgtest-dev")
list(LENGTH gtest_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 4)
  math(EXPR args_i "${i} + 1")
  math(EXPR said_i "${i} + 2")
  math(EXPR unsaid_i "${i} + 3")
  list(GET gtest_rows ${i} name)
  list(GET gtest_rows ${args_i} args)
  list(GET gtest_rows ${said_i} texts)
  list(GET gtest_rows ${unsaid_i} unsaid)
  string(REPLACE "|" ";" args "${args}")
  string(REPLACE "|" ";" texts "${texts}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/tests-on -G "Unix Makefiles" ${args}
      -DQUENVAR_UNITY=OFF -DQUENVAR_PCH=OFF -DQUENVAR_PLACEHOLDER_PAGE=ON
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " said "${output}")
  foreach(text ${texts})
    string(FIND "${said}" "${text}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      list(APPEND problems "a configure with the tests on (GoogleTest ${name}) did not stop naming \"${text}\" (${result}):\n${output}")
      break()
    endif()
  endforeach()
  string(FIND "${said}" "${unsaid}" at)
  if(NOT unsaid STREQUAL "-" AND NOT at EQUAL -1)
    list(APPEND problems "a configure with the tests on (GoogleTest ${name}) said \"${unsaid}\":\n${output}")
  endif()
endforeach()

# The Makefile's configure step (without installing anything: -o deps) on the plain configure's tree.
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

# The build command `make launcher` gives, and the test runs of `make test` and `make tsan` (make -n,
# the steps before them taken as done). Rows: the make arguments ("-": none), the -j the build must
# pass ("-": none, so that CMake's CMAKE_BUILD_PARALLEL_LEVEL or the build tool's default holds),
# then ctest's -j for the tests (two per build job) and for the race runs (one per build job);
# "N" is the number of CPUs, taken where the make arguments give no number.
execute_process(COMMAND nproc OUTPUT_VARIABLE cpus OUTPUT_STRIP_TRAILING_WHITESPACE)
set(rows
  "-" "-" "2N" "N"
  "-j3" "-j3" "6" "3"
  "JOBS=2" "-j 2" "4" "2"
  "JOBS=2|-j3" "-j 2" "4" "2"
  # A bare -j gives no number: the build tool's default.
  "-j" "-" "2N" "N")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 4)
  math(EXPR want_i "${i} + 1")
  math(EXPR tests_i "${i} + 2")
  math(EXPR races_i "${i} + 3")
  list(GET rows ${i} args)
  list(GET rows ${want_i} want)
  list(GET rows ${tests_i} want_tests)
  list(GET rows ${races_i} want_races)
  math(EXPR two_cpus "2 * ${cpus}")
  string(REPLACE "2N" "${two_cpus}" want_tests "${want_tests}")
  string(REPLACE "N" "${cpus}" want_races "${want_races}")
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
  # The ctest command may go on over a continued line.
  foreach(run "test|check-build|${want_tests}" "tsan|deps|${want_races}")
    string(REPLACE "|" ";" run "${run}")
    list(GET run 0 target)
    list(GET run 1 before)
    list(GET run 2 want_ctest)
    execute_process(COMMAND ${MAKE} -n -C ${SOURCE} --no-print-directory -o ${before} ${target} BUILD=${tree}
        CHECK_BUILD=${WORK}/never-built TSAN_BUILD=${WORK}/never-built ${args}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX MATCH "ctest [^&]*" ctest "${output}")
    string(REGEX MATCH " -j ?[0-9]*" ctest_jobs "${ctest}")
    string(STRIP "${ctest_jobs}" ctest_jobs)
    if(NOT result EQUAL 0 OR NOT ctest_jobs STREQUAL "-j ${want_ctest}")
      list(APPEND problems "make ${target} ${args} runs its tests with \"${ctest}\", not with -j ${want_ctest} (${result}):\n${output}")
    endif()
  endforeach()
endforeach()

# javac reads sources in the locale's charset unless told: in the POSIX locale (LANG unset) that is
# US-ASCII, and a source with Chinese text stops the build. Each COMMAND of the build's CMake files
# (up to the next COMMAND or the call's end) that runs a javac must say `-encoding UTF-8`. The
# checks' own scripts, these lines among them, are no build rule; build trees are not looked in.
file(GLOB top LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
set(cmake_files ${SOURCE}/CMakeLists.txt)
foreach(entry ${top})
  if(IS_DIRECTORY ${SOURCE}/${entry} AND NOT entry MATCHES "^(build|\\.)")
    file(GLOB_RECURSE found ${SOURCE}/${entry}/CMakeLists.txt ${SOURCE}/${entry}/*.cmake)
    list(FILTER found EXCLUDE REGEX "/node_modules/|/tests/check_[^/]*\\.cmake$")
    list(APPEND cmake_files ${found})
  endif()
endforeach()
set(javac_commands 0)
foreach(file ${cmake_files})
  file(READ ${file} text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  # Brackets would group the list below.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REPLACE "COMMAND " ";COMMAND " text "${text}")
  string(REPLACE ")" ";" text "${text}")
  foreach(clause ${text})
    string(TOLOWER "${clause}" lower)
    if(clause MATCHES "^COMMAND " AND lower MATCHES "(^|[^a-z])javac([^a-z]|$)")
      math(EXPR javac_commands "${javac_commands} + 1")
      if(NOT clause MATCHES " -encoding UTF-8( |$)")
        file(RELATIVE_PATH where ${SOURCE} ${file})
        list(APPEND problems "${where} runs javac without `-encoding UTF-8`, so it reads its sources in the locale's charset: ${clause}")
      endif()
    endif()
  endforeach()
endforeach()
if(javac_commands EQUAL 0)
  list(APPEND problems "no javac command found in the build's CMake files: the check of their encoding looks at nothing")
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
