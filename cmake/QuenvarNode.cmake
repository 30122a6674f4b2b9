# The Node the page's build and its tests run on (NODE_EXECUTABLE): the one given, else the one
# scripts/install-deps brought into ui/.node (where the system's is too old for the page's
# packages) while it fits them, else `node` on the PATH when that fits, as install-deps chooses.
set(QUENVAR_BROUGHT_NODE_DIR ${PROJECT_SOURCE_DIR}/ui/.node/node_modules/.bin)

# quenvar_page_node(<dir_var> <field>...): finds NODE_EXECUTABLE and stops configuring, naming the
# versions needed, when it does not fit the "engines" of the packages of ui/package-lock.json that
# the fields name ("dependencies" alone leaves out those the lock marks "dev"). Sets <dir_var> to
# the folder that goes first on the PATH of npm and of what npm starts, so all run on that Node.
function(quenvar_page_node dir_var)
  set(brought ${QUENVAR_BROUGHT_NODE_DIR}/node)
  # One chosen here before (QUENVAR_NODE_CHOSEN) is chosen again, as the Nodes may have changed
  # since; one given is the only one taken.
  if(NODE_EXECUTABLE AND NOT NODE_EXECUTABLE STREQUAL QUENVAR_NODE_CHOSEN AND NOT NODE_EXECUTABLE STREQUAL brought)
    set(candidates ${NODE_EXECUTABLE})
    set(given TRUE)
  else()
    set(candidates)
    if(EXISTS ${brought})
      list(APPEND candidates ${brought})
    endif()
    find_program(path_node node NO_CACHE)
    if(path_node)
      list(APPEND candidates ${path_node})
    endif()
    set(given FALSE)
  endif()
  # Searched again next time unless one fits: install-deps may bring a fitting one meanwhile.
  unset(NODE_EXECUTABLE CACHE)
  set(hint "`bash scripts/install-deps` brings one where the system's is too old, or give NODE_EXECUTABLE one")
  set(omit)
  if(NOT "devDependencies" IN_LIST ARGN)
    set(omit --omit=dev)
  endif()
  set(reports)
  foreach(node ${candidates})
    if(NOT EXISTS "${node}")
      continue()
    endif()
    set(version)
    execute_process(COMMAND ${node} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result ERROR_QUIET)
    set(report "it does not run\n")
    if(result EQUAL 0)
      execute_process(COMMAND ${node} ${PROJECT_SOURCE_DIR}/scripts/node-engines.cjs
          ${PROJECT_SOURCE_DIR}/ui/package-lock.json --node-version ${version} ${omit}
        RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
    endif()
    if(result EQUAL 0)
      set(NODE_EXECUTABLE ${node} CACHE FILEPATH "The Node the page's build runs on" FORCE)
      if(NOT given)
        set(QUENVAR_NODE_CHOSEN ${node} CACHE INTERNAL "The Node the configure chose (not one given)")
      endif()
      get_filename_component(dir ${node} DIRECTORY)
      set(${dir_var} ${dir} PARENT_SCOPE)
      return()
    endif()
    string(APPEND reports "The web front end cannot be built on ${node} (${version}):\n${report}")
  endforeach()
  if(NOT reports)
    message(FATAL_ERROR "The web front end cannot be built: node is missing (${hint}).")
  endif()
  message(FATAL_ERROR "${reports}(${hint}).")
endfunction()
