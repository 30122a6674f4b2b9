# Behind ccache, a tree built again from nothing (as after `make clean`) takes each compile from the
# cache, those that read the precompiled header too: in each of the Makefile's two trees, `make
# run`'s (gcc) and `make test`'s (clang), configured as its target does, one library and the header
# it reads are built, the tree is removed, configured again and built again. The first build must
# go through the cache with no compile it could not use the precompiled header for, the second must
# take every compile from it. A cache of its own, empty at first: what the user's cache holds or is
# configured with plays no part. Inputs: MAKE, SOURCE (the source tree), CCACHE (the program),
# WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(problems)

# Nothing of the make running this test, nor of the user's ccache settings (CI's CCACHE_DISABLE
# among them), reaches the builds run here.
foreach(var MAKEFLAGS MFLAGS MAKELEVEL JOBS CCACHE_CONFIGPATH CCACHE_DISABLE CCACHE_SLOPPINESS CCACHE_NODIRECT
    CCACHE_DIRECT CCACHE_RECACHE CCACHE_READONLY CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_HASHDIR)
  unset(ENV{${var}})
endforeach()
set(ENV{CCACHE_DIR} ${WORK}/cache)

# Rows: the tree, the Makefile's target that configures it as its build does (the install-deps step
# before it taken as done) and the make variable that names the tree, then the library whose
# compiles are built (named by its archive in the tree; the libraries it links are not built).
set(rows
  gcc configure deps BUILD src/other_launchers/libquenvar-other-launchers.a
  clang check-configure check-deps CHECK_BUILD src/other_launchers/libquenvar-other-launchers.a)
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 5)
  math(EXPR configure_i "${i} + 1")
  math(EXPR deps_i "${i} + 2")
  math(EXPR variable_i "${i} + 3")
  math(EXPR library_i "${i} + 4")
  list(GET rows ${i} name)
  list(GET rows ${configure_i} configure)
  list(GET rows ${deps_i} deps)
  list(GET rows ${variable_i} variable)
  list(GET rows ${library_i} library)
  set(tree ${WORK}/${name})
  foreach(round cold warm)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${CCACHE} --zero-stats OUTPUT_QUIET)
    execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory -o ${deps} ${configure} ${variable}=${tree}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      list(APPEND problems "make ${configure} (${name}, ${round}) failed (${result}):\n${output}")
      break()
    endif()
    # The library's objects, as Ninja (the Makefile's generator for a new tree) has them.
    file(STRINGS ${tree}/CMakeCache.txt make_program REGEX "^CMAKE_MAKE_PROGRAM:")
    string(REGEX REPLACE "^[^=]*=" "" make_program "${make_program}")
    execute_process(COMMAND ${make_program} -C ${tree} -t query ${library} OUTPUT_VARIABLE query)
    string(REGEX MATCHALL "[^ \n|]+\\.o(\n|$)" objects "${query}")
    string(REPLACE "\n" "" objects "${objects}")
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} --target ${objects}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT objects OR NOT result EQUAL 0)
      list(APPEND problems "the ${name} tree's ${library} (${round}: ${objects}) did not build (${result}):\n${query}\n${output}")
      break()
    endif()
    # ccache's counters, one "name<TAB>value" a line.
    execute_process(COMMAND ${CCACHE} --print-stats OUTPUT_VARIABLE stats)
    foreach(counter direct_cache_hit preprocessed_cache_hit cache_miss could_not_use_precompiled_header)
      set(${counter} 0)
      if(stats MATCHES "(^|\n)${counter}\t([0-9]+)")
        set(${counter} ${CMAKE_MATCH_2})
      endif()
    endforeach()
    math(EXPR hits "${direct_cache_hit} + ${preprocessed_cache_hit}")
    set(counts "${hits} hits, ${cache_miss} misses, ${could_not_use_precompiled_header} without the precompiled header")
    if(NOT could_not_use_precompiled_header EQUAL 0)
      list(APPEND problems "the ${name} tree (${round}): ccache could not use the precompiled header (${counts})")
    endif()
    if(round STREQUAL "cold")
      set(compiles ${cache_miss})
      if(cache_miss EQUAL 0 AND could_not_use_precompiled_header EQUAL 0)
        list(APPEND problems "the ${name} tree's compiles do not go through ccache (${counts})")
      endif()
    elseif(NOT cache_miss EQUAL 0 OR NOT hits EQUAL compiles)
      list(APPEND problems "the ${name} tree built again with the cache warm did not take all ${compiles} compiles from it (${counts})")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
