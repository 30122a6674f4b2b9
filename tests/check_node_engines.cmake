# The Node the page's build uses against the "engines" of every package ui/package-lock.json
# installs here (no network: the lock says it all), and the check itself (scripts/node-engines.cjs)
# on a small lock (tests/fixtures/node-engines) whose packages need Node in the ways npm packages
# write it. Inputs: NODE (the build's Node), SOURCE (the source tree), WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(problems)
set(check ${SOURCE}/scripts/node-engines.cjs)

execute_process(COMMAND ${NODE} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${NODE} ${check} ${SOURCE}/ui/package-lock.json
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND problems "the page's packages do not run on the build's Node, ${NODE} (${version}) (${result}):\n${output}")
endif()

# Rows: the Node version, "all" or "omit-dev" (the lock's "dev" packages left out), the exit
# status, packages the answer must name and packages it must not ("|" between them, "-": none).
# The lock's root, the packages for another OS or CPU and a package without engines are never
# named.
set(never "engines-fixture|other-os-binding|other-cpu-binding|no-engines")
set(rows
  v18.19.0 all 3 "bundler@8.4.2|test-runner@4.1.12|\\^20.19.0 \\|\\| >=22.12.0" "parser|caret-list|span"
  v18.19.0 omit-dev 3 "bundler@8.4.2" "test-runner"
  v20.18.0 all 3 "bundler@8.4.2" "test-runner|parser"
  v20.19.0 all 0 "-" "bundler"
  v22.11.0 all 3 "bundler@8.4.2" "test-runner"
  v22.12.0 all 0 "-" "bundler"
  # Between the test runner's majors: only it does not fit, and only when the tests' tools count.
  v23.1.0 all 3 "test-runner@4.1.12" "bundler"
  v23.1.0 omit-dev 0 "-" "test-runner"
  v24.24.0 all 0 "-" "bundler"
  # Past the end of "16 - 26".
  v27.0.0 all 3 "span@1.0.0" "bundler|caret-list"
  v15.0.0 all 3 "caret-list@3.3.20|span@1.0.0" "parser"
  v15.0.1 all 3 "span@1.0.0" "caret-list")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 5)
  math(EXPR which_i "${i} + 1")
  math(EXPR status_i "${i} + 2")
  math(EXPR must_i "${i} + 3")
  math(EXPR must_not_i "${i} + 4")
  list(GET rows ${i} node_version)
  list(GET rows ${which_i} which)
  list(GET rows ${status_i} status)
  list(GET rows ${must_i} must)
  list(GET rows ${must_not_i} must_not)
  string(REPLACE "|" ";" must "${must}")
  string(REPLACE "|" ";" must_not "${must_not}|${never}")
  # "\\|" in a row is a "|" of the text, not a separator.
  string(REPLACE "\\;" "\\|" must "${must}")
  set(omit)
  if(which STREQUAL "omit-dev")
    set(omit --omit=dev)
  endif()
  execute_process(COMMAND ${NODE} ${check} ${SOURCE}/tests/fixtures/node-engines/package-lock.json
      --node-version ${node_version} ${omit}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(row "Node ${node_version} (${which})")
  if(NOT result EQUAL status)
    list(APPEND problems "${row}: exit ${result}, not ${status}:\n${output}")
  endif()
  foreach(text ${must})
    if(NOT text STREQUAL "-" AND NOT output MATCHES "${text}")
      list(APPEND problems "${row} does not name ${text}:\n${output}")
    endif()
  endforeach()
  foreach(text ${must_not})
    if(NOT text STREQUAL "-" AND output MATCHES "(^|[ \n])${text}@")
      list(APPEND problems "${row} names ${text}:\n${output}")
    endif()
  endforeach()
endforeach()

# A range the check cannot read is an error, not a pass.
file(WRITE ${WORK}/unreadable/package-lock.json [=[{"lockfileVersion": 3, "packages": {"": {},
  "node_modules/odd": {"version": "1.0.0", "engines": {"node": "latest"}}}}]=])
execute_process(COMMAND ${NODE} ${check} ${WORK}/unreadable/package-lock.json --node-version v24.24.0
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2 OR NOT output MATCHES "odd@1.0.0")
  list(APPEND problems "an unreadable range gave exit ${result}, not 2 naming odd@1.0.0:\n${output}")
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
