# The Makefile and scripts/install-deps as a newcomer meets them: what each target installs (what
# building and running the launcher needs for `make run` and `make install`, each target of tests,
# benchmarks or fuzzing adding its own; of the page's npm packages, the test tools only for those),
# that the page builds from what `make run` installs, where `make run` starts the program, what it
# says of data an older `make run` left in the build tree (and that the move it gives works), and
# `make clean` leaving a player's launcher data alone. Inputs: MAKE, SOURCE (the source tree), WORK
# (a scratch folder).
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

# The page's npm packages, with scripts/install-deps beside a copy of ui/'s package files and a
# stand-in npm first on the PATH that notes each call and installs, as npm ci does, the packages of
# package.json's "dependencies", and of its "devDependencies" too unless told --omit=dev.
file(COPY ${SOURCE}/ui/package.json ${SOURCE}/ui/package-lock.json DESTINATION ${WORK}/tree/ui)
set(npm_calls ${WORK}/npm-calls)
file(WRITE ${WORK}/tools/npm [=[#!/bin/sh
echo "$*" >> "$NPM_CALLS"
[ "$1" = ci ] || exit 0
omit=no
for a in "$@"; do [ "$a" = --omit=dev ] && omit=yes; done
rm -rf node_modules
exec node -e '
  const fs = require("fs");
  const pkg = JSON.parse(fs.readFileSync("package.json", "utf8"));
  const fields = process.argv[1] === "yes" ? ["dependencies"] : ["dependencies", "devDependencies"];
  for (const name of fields.flatMap((f) => Object.keys(pkg[f] ?? {}))) {
    fs.mkdirSync(`node_modules/${name}`, { recursive: true });
    fs.writeFileSync(`node_modules/${name}/package.json`, "{}");
  }' "$omit"
]=])
file(CHMOD ${WORK}/tools/npm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Rows: the purpose (every purpose but run takes the test tools, as test does), what ui/node_modules
# holds before ("none", "run": what building the page takes, "all": the test tools too), then the
# npm ci it must run ("-": none, "run": without the test tools, "all": with them).
set(npm_rows
  run none run
  run run -
  run all -
  test none all
  test run all
  test all -)
list(LENGTH npm_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR before_i "${i} + 1")
  math(EXPR want_i "${i} + 2")
  list(GET npm_rows ${i} purpose)
  list(GET npm_rows ${before_i} before)
  list(GET npm_rows ${want_i} want)
  set(row "install-deps ${purpose} with ${before} of the page's packages")
  file(REMOVE_RECURSE ${WORK}/tree/ui/node_modules)
  file(REMOVE ${npm_calls})
  set(ENV{NPM_CALLS} ${npm_calls})
  set(ENV{PATH} "${WORK}/tools:${path}")
  if(NOT before STREQUAL "none")
    set(args ci)
    if(before STREQUAL "run")
      list(APPEND args --omit=dev)
    endif()
    execute_process(COMMAND npm ${args} WORKING_DIRECTORY ${WORK}/tree/ui)
    file(REMOVE ${npm_calls})
  endif()
  execute_process(COMMAND bash ${WORK}/tree/scripts/install-deps ${purpose}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(ENV{PATH} "${path}")
  set(calls)
  if(EXISTS ${npm_calls})
    file(STRINGS ${npm_calls} calls)
  endif()
  list(LENGTH calls call_count)
  if(NOT result EQUAL 0)
    list(APPEND problems "${row} failed (${result}):\n${output}")
  elseif(want STREQUAL "-")
    if(call_count GREATER 0)
      list(APPEND problems "${row} ran npm: ${calls}")
    endif()
  elseif(NOT call_count EQUAL 1 OR NOT calls MATCHES "^ci " OR NOT calls MATCHES "--no-update-notifier"
         OR (want STREQUAL "run" AND NOT calls MATCHES "--omit=dev") OR (want STREQUAL "all" AND calls MATCHES "--omit"))
    list(APPEND problems "${row} ran \"${calls}\", not one npm ci that installs ${want} of them (quietly)")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK}/tree/ui)

# The page builds from what the run purpose installs: a copy of ui/ whose node_modules holds only
# the packages the lock does not mark as the test tools' ("dev"), linked from ui/node_modules.
if(EXISTS ${SOURCE}/ui/node_modules)
  set(page ${WORK}/page/ui)
  foreach(item src build public index.html package.json package-lock.json vite.config.ts tsconfig.json)
    file(COPY ${SOURCE}/ui/${item} DESTINATION ${page})
  endforeach()
  file(COPY ${SOURCE}/vornic-core/service_endpoints.h DESTINATION ${WORK}/page/vornic-core)
  # npm's links to the packages' programs (those of the test tools lead nowhere here).
  file(MAKE_DIRECTORY ${page}/node_modules)
  execute_process(COMMAND cp -a ${SOURCE}/ui/node_modules/.bin ${page}/node_modules/)
  file(READ ${SOURCE}/ui/package-lock.json lock)
  string(JSON count LENGTH "${lock}" packages)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name MEMBER "${lock}" packages ${i})
    string(JSON dev ERROR_VARIABLE none GET "${lock}" packages "${name}" dev)
    if(name MATCHES "^node_modules/" AND NOT dev AND EXISTS ${SOURCE}/ui/${name} AND NOT EXISTS ${page}/${name})
      get_filename_component(parent ${page}/${name} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      execute_process(COMMAND cp -al ${SOURCE}/ui/${name} ${parent}/ RESULT_VARIABLE linked)
      if(NOT linked EQUAL 0)
        execute_process(COMMAND cp -a ${SOURCE}/ui/${name} ${parent}/)
      endif()
    endif()
  endforeach()
  execute_process(COMMAND npm run --silent build -- --outDir ${WORK}/page/dist --emptyOutDir --logLevel error
    WORKING_DIRECTORY ${page} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/page/dist/index.html)
    list(APPEND problems "the page does not build from the packages install-deps run installs (${result}):\n${output}")
  endif()
endif()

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

# `make run` (its build taken as done: -o launcher) with a tree where an older `make run` kept the
# player's data: it starts the launcher, and says where the data lies and the command that moves
# it into the data folder in use; that command, run, moves it whole, also where the launcher has
# already made that folder (an empty ".modpacks", its own "config.json"). Rows: a name,
# XDG_DATA_HOME ("-": unset), the data folder the launcher uses then (under WORK/run), and whether
# the launcher made it already.
set(run_rows
  data_home_set "${WORK}/run/xdg data" "xdg data/quenvar" made
  data_home_unset "-" "home/.local/share/quenvar" made
  data_home_relative "relative/share" "home/.local/share/quenvar" not_made
  first_start "-" "home/.local/share/quenvar" not_made)
set(home_before "$ENV{HOME}")
set(xdg_before "$ENV{XDG_DATA_HOME}")
list(LENGTH run_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 4)
  math(EXPR xdg_i "${i} + 1")
  math(EXPR data_i "${i} + 2")
  math(EXPR made_i "${i} + 3")
  list(GET run_rows ${i} name)
  list(GET run_rows ${xdg_i} xdg)
  list(GET run_rows ${data_i} data)
  list(GET run_rows ${made_i} made)
  set(data ${WORK}/run/${data})
  set(tree ${WORK}/run/build)
  file(REMOVE_RECURSE ${WORK}/run)
  file(WRITE ${tree}/bin/quenvar "#!/bin/sh\necho started > ${WORK}/run/started\n")
  file(CHMOD ${tree}/bin/quenvar PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE ${tree}/src/app/.modpacks/sky/skyblock/saves/world/level.dat "a world")
  file(WRITE ${tree}/src/app/user-data/skins/steve.png "a skin")
  file(WRITE ${tree}/src/app/config.json "{\"accounts\": [\"Steve\"]}")
  if(made STREQUAL "made")
    file(MAKE_DIRECTORY ${data}/.modpacks)
    file(WRITE ${data}/config.json "{}")
  endif()
  set(ENV{HOME} ${WORK}/run/home)
  if(xdg STREQUAL "-")
    unset(ENV{XDG_DATA_HOME})
  else()
    set(ENV{XDG_DATA_HOME} "${xdg}")
  endif()
  execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory -o launcher run BUILD=${tree}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCH "To move it there, with the launcher closed: ([^\n]*)" said "${output}")
  set(move "${CMAKE_MATCH_1}")
  string(FIND "${output}" "${tree}/src/app/" names_tree)
  string(FIND "${output}" "${data}/" names_data)
  if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/run/started OR names_tree EQUAL -1 OR names_data EQUAL -1 OR NOT move)
    list(APPEND problems "make run (${name}) did not start the launcher saying where the older data lies, ${data}/ and how to move it (${result}):\n${output}")
  else()
    execute_process(COMMAND bash -c "${move}" RESULT_VARIABLE result OUTPUT_VARIABLE moved ERROR_VARIABLE moved)
    set(config)
    if(EXISTS ${data}/config.json)
      file(READ ${data}/config.json config)
    endif()
    file(GLOB left RELATIVE ${tree}/src/app ${tree}/src/app/* ${tree}/src/app/.*)
    if(NOT result EQUAL 0 OR NOT EXISTS ${data}/.modpacks/sky/skyblock/saves/world/level.dat
       OR NOT EXISTS ${data}/user-data/skins/steve.png OR EXISTS ${data}/.modpacks/.modpacks
       OR NOT config MATCHES "Steve" OR left)
      list(APPEND problems "make run (${name}): the move it gave (${move}) did not move the data whole into ${data} (${result}, left: ${left}):\n${moved}")
    endif()
  endif()
endforeach()
set(ENV{HOME} "${home_before}")
if(xdg_before STREQUAL "")
  unset(ENV{XDG_DATA_HOME})
else()
  set(ENV{XDG_DATA_HOME} "${xdg_before}")
endif()

# `make clean` with a tree where an older `make run` kept the player's data beside the program
# stops and removes nothing; without such data it removes the trees.
set(trees ${WORK}/clean/build ${WORK}/clean/build-check ${WORK}/clean/build-tsan ${WORK}/clean/build-bench)
set(tree_args BUILD=${WORK}/clean/build CHECK_BUILD=${WORK}/clean/build-check TSAN_BUILD=${WORK}/clean/build-tsan
  BENCH_BUILD=${WORK}/clean/build-bench)
set(world ${WORK}/clean/build/src/app/.modpacks/sky/skyblock/saves/world/level.dat)
file(WRITE ${world} "a world")
file(WRITE ${WORK}/clean/build/src/app/config.json "{}")
file(WRITE ${WORK}/clean/build-check/object.o "")
# Its message names the data folder in use.
set(ENV{XDG_DATA_HOME} ${WORK}/clean/data)
execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory clean ${tree_args}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(xdg_before STREQUAL "")
  unset(ENV{XDG_DATA_HOME})
else()
  set(ENV{XDG_DATA_HOME} "${xdg_before}")
endif()
string(FIND "${output}" "${WORK}/clean/build/src/app/" named)
string(FIND "${output}" "${WORK}/clean/data/quenvar/" named_data)
if(result EQUAL 0 OR named EQUAL -1 OR named_data EQUAL -1 OR NOT EXISTS ${world}
   OR NOT EXISTS ${WORK}/clean/build/src/app/config.json OR NOT EXISTS ${WORK}/clean/build-check/object.o)
  list(APPEND problems "make clean beside a player's data did not stop, name ${WORK}/clean/data/quenvar/ and keep it all (${result}):\n${output}")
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
