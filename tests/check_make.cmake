# The Makefile and scripts/install-deps as a newcomer meets them: what each target installs (what
# building and running the launcher needs for `make run` and `make install`, each target of tests,
# benchmarks or fuzzing adding its own), where `make run` starts the program, and `make clean`
# leaving a player's launcher data alone. Inputs: MAKE, SOURCE (the source tree), WORK (a scratch
# folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(problems)
set(path $ENV{PATH})

# scripts/install-deps, copied alone (no ui/ beside it: no npm step), with stand-ins for dpkg-query
# (nothing is installed) and apt-get (notes what it is asked to install) first on the PATH.
file(COPY ${SOURCE}/scripts/install-deps DESTINATION ${WORK}/tree/scripts)
set(asked ${WORK}/apt-get-install)
file(WRITE ${WORK}/tools/dpkg-query "#!/bin/sh\nexit 1\n")
file(WRITE ${WORK}/tools/apt-get "#!/bin/sh\n[ \"$1\" = install ] && echo \"$*\" >> ${asked}\nexit 0\n")
file(WRITE ${WORK}/tools/sudo "#!/bin/sh\nexec \"$@\"\n")
foreach(tool dpkg-query apt-get sudo)
  file(CHMOD ${WORK}/tools/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# Rows: the purpose, packages it must ask for, packages it must not ("|" between names).
set(deps_rows
  run "libwebkit2gtk-4.1-dev|librsvg2-bin|fonts-noto-cjk|curl"
    "nginx|aria2|hyperfine|clang|lld|chromium-headless-shell|libgtest-dev|libbenchmark-dev|xvfb"
  test "libwebkit2gtk-4.1-dev|clang|lld|libgtest-dev|chromium-headless-shell|xvfb|desktop-file-utils"
    "nginx|aria2|hyperfine"
  fuzz "libwebkit2gtk-4.1-dev|clang|libclang-rt-14-dev|lld|libgtest-dev" "nginx|chromium-headless-shell|xvfb"
  tsan "libwebkit2gtk-4.1-dev|clang|lld|libgtest-dev" "nginx|aria2|chromium-headless-shell"
  bench "libwebkit2gtk-4.1-dev|nginx|aria2|libarchive-tools|libgtest-dev" "chromium-headless-shell|xvfb")
list(LENGTH deps_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR must_i "${i} + 1")
  math(EXPR must_not_i "${i} + 2")
  list(GET deps_rows ${i} purpose)
  list(GET deps_rows ${must_i} must)
  list(GET deps_rows ${must_not_i} must_not)
  string(REPLACE "|" ";" must "${must}")
  string(REPLACE "|" ";" must_not "${must_not}")
  file(REMOVE ${asked})
  set(ENV{PATH} "${WORK}/tools:${path}")
  execute_process(COMMAND bash ${WORK}/tree/scripts/install-deps ${purpose}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(ENV{PATH} "${path}")
  set(packages)
  if(EXISTS ${asked})
    file(READ ${asked} packages)
    string(REGEX REPLACE "[ \n]+" ";" packages "${packages}")
  endif()
  if(NOT result EQUAL 0)
    list(APPEND problems "install-deps ${purpose} failed (${result}):\n${output}")
  endif()
  foreach(p ${must})
    if(NOT p IN_LIST packages)
      list(APPEND problems "install-deps ${purpose} does not install ${p}")
    endif()
  endforeach()
  foreach(p ${must_not})
    if(p IN_LIST packages)
      list(APPEND problems "install-deps ${purpose} installs ${p}, which it does not need")
    endif()
  endforeach()
endforeach()

# What each target of the Makefile would run (make -n): the install-deps list it asks for, and for
# `make run` where the program starts. Rows: the target, then texts its commands must hold ("|"
# between them).
set(build ${WORK}/never-built)
set(make_rows
  run "install-deps run|-DQUENVAR_TESTS=OFF|${build}/bin/quenvar"
  install "install-deps run"
  test "install-deps test"
  fuzz "install-deps fuzz"
  tsan "install-deps tsan"
  bench "install-deps bench")
list(LENGTH make_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR must_i "${i} + 1")
  list(GET make_rows ${i} target)
  list(GET make_rows ${must_i} must)
  string(REPLACE "|" ";" must "${must}")
  execute_process(COMMAND ${MAKE} -n -C ${SOURCE} --no-print-directory ${target} BUILD=${build}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  foreach(text ${must})
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      list(APPEND problems "make ${target} runs nothing with \"${text}\":\n${output}")
    endif()
  endforeach()
endforeach()

# `make clean` with a tree where an older `make run` kept the player's data beside the program
# stops and removes nothing; without such data it removes the trees.
set(trees ${WORK}/clean/build ${WORK}/clean/build-check ${WORK}/clean/build-tsan ${WORK}/clean/build-bench)
set(tree_args BUILD=${WORK}/clean/build CHECK_BUILD=${WORK}/clean/build-check TSAN_BUILD=${WORK}/clean/build-tsan
  BENCH_BUILD=${WORK}/clean/build-bench)
set(world ${WORK}/clean/build/src/app/.modpacks/sky/skyblock/saves/world/level.dat)
file(WRITE ${world} "a world")
file(WRITE ${WORK}/clean/build/src/app/config.json "{}")
file(WRITE ${WORK}/clean/build-check/object.o "")
execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory clean ${tree_args}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "${WORK}/clean/build/src/app/" named)
if(result EQUAL 0 OR named EQUAL -1 OR NOT EXISTS ${world} OR NOT EXISTS ${WORK}/clean/build/src/app/config.json
   OR NOT EXISTS ${WORK}/clean/build-check/object.o)
  list(APPEND problems "make clean beside a player's data did not stop and keep it all (${result}):\n${output}")
endif()
file(REMOVE_RECURSE ${WORK}/clean/build/src/app)
execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory clean ${tree_args}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
foreach(tree ${trees})
  if(EXISTS ${tree})
    list(APPEND problems "make clean left ${tree} (${result}):\n${output}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
