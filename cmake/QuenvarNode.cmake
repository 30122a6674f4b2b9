# The Node the page's build and its tests run on (NODE_EXECUTABLE): the one scripts/install-deps
# brought into ui/.node where the system's is too old for the page's packages, else `node` on the
# PATH, or the one given.
set(QUENVAR_BROUGHT_NODE_DIR ${PROJECT_SOURCE_DIR}/ui/.node/node_modules/.bin)

# quenvar_page_node(<dir_var> <field>...): finds NODE_EXECUTABLE and stops configuring, naming the
# versions needed, when it does not fit the "engines" of the packages of ui/package-lock.json that
# the fields name ("dependencies" alone leaves out those the lock marks "dev"). Sets <dir_var> to
# the folder that goes first on the PATH of npm and of what npm starts, so all run on that Node.
function(quenvar_page_node dir_var)
  find_program(NODE_EXECUTABLE node PATHS ${QUENVAR_BROUGHT_NODE_DIR} NO_DEFAULT_PATH)
  find_program(NODE_EXECUTABLE node)
  set(hint "`bash scripts/install-deps` brings one where the system's is too old, or give NODE_EXECUTABLE one")
  if(NOT NODE_EXECUTABLE OR NOT EXISTS "${NODE_EXECUTABLE}")
    unset(NODE_EXECUTABLE CACHE)
    message(FATAL_ERROR "The web front end cannot be built: node is missing (${hint}).")
  endif()
  set(omit)
  if(NOT "devDependencies" IN_LIST ARGN)
    set(omit --omit=dev)
  endif()
  execute_process(COMMAND ${NODE_EXECUTABLE} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0)
    execute_process(COMMAND ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/node-engines.cjs
        ${PROJECT_SOURCE_DIR}/ui/package-lock.json --node-version ${version} ${omit}
      RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  endif()
  if(NOT result EQUAL 0)
    set(found ${NODE_EXECUTABLE})
    # Searched again next time: install-deps may bring a fitting one meanwhile.
    unset(NODE_EXECUTABLE CACHE)
    message(FATAL_ERROR "The web front end cannot be built on ${found} (${version}):\n${report}(${hint}).")
  endif()
  get_filename_component(dir ${NODE_EXECUTABLE} DIRECTORY)
  set(${dir_var} ${dir} PARENT_SCOPE)
endfunction()
