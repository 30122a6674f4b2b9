# What the layering check (tests/check_layering.cmake) reads, written from the build itself at the
# end of the configuration, so a new target or a new dependency is checked without anyone listing
# it: every target defined under platform/, vornic-*/ and src/, the folder of its CMakeLists.txt,
# the folders its sources live in, the targets it names in target_link_libraries, and the
# internal/ headers its folder lets tests and fuzz targets include (the target property
# QUENVAR_TEST_INTERNAL_HEADERS, paths relative to the target's CMakeLists.txt).
#
# A folder the configuration skips on purpose (the window without GTK) is named in the global
# property QUENVAR_UNBUILT_FOLDERS, so the check does not take it for a folder no target owns.

include(QuenvarBuildSpeed)  # _quenvar_targets_under

# The checked folder of a repository path: "src/<name>" in the application, else the first
# component ("platform", "vornic-core"); a folder below those that declares a target of its own
# (one of NESTED, "vornic-core/archive") is a folder of its own. Empty outside the checked roots.
function(_quenvar_layering_folder rel nested out)
  set(folder "")
  if(rel MATCHES "^src/([^/]+)/")
    set(folder "src/${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^(platform|vornic-[^/]+)/")
    set(folder "${CMAKE_MATCH_1}")
  endif()
  foreach(home ${nested})
    string(LENGTH "${home}" home_length)
    string(LENGTH "${folder}" folder_length)
    if(rel MATCHES "^${home}/" AND home_length GREATER folder_length)
      set(folder "${home}")
    endif()
  endforeach()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(quenvar_write_layering_targets file)
  _quenvar_targets_under(${PROJECT_SOURCE_DIR} targets)
  # Targets declared below a checked folder's top ("vornic-core/archive") make that folder their own.
  set(nested "")
  foreach(t ${targets})
    get_target_property(source_dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH home ${PROJECT_SOURCE_DIR} ${source_dir})
    if(home MATCHES "^(platform|vornic-[^/]+)/.|^src/[^/]+/.")
      list(APPEND nested ${home})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES nested)
  set(text "# Written by cmake/QuenvarLayering.cmake at configure time.\n")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "LIBRARY$|^EXECUTABLE$")
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH home ${PROJECT_SOURCE_DIR} ${source_dir})
    if(NOT home MATCHES "^(src|platform|vornic-[^/]+)(/|$)")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    set(folders "")
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" generated)
      if(generated)
        continue()
      endif()
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
      _quenvar_layering_folder("${rel}" "${nested}" folder)
      list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    get_target_property(deps ${t} LINK_LIBRARIES)
    if(NOT deps)
      set(deps "")
    endif()
    # A link added from another folder's CMakeLists.txt carries that folder's id after "::@".
    list(TRANSFORM deps REPLACE "::@.*$" "")
    get_target_property(test_internal ${t} QUENVAR_TEST_INTERNAL_HEADERS)
    if(NOT test_internal)
      set(test_internal "")
    endif()
    list(TRANSFORM test_internal PREPEND "${home}/")
    string(APPEND text "list(APPEND TARGETS ${t})\n"
      "set(TYPE_${t} \"${type}\")\n"
      "set(HOME_${t} \"${home}\")\n"
      "set(FOLDERS_${t} \"${folders}\")\n"
      "set(DEPS_${t} \"${deps}\")\n"
      "set(TEST_INTERNAL_${t} \"${test_internal}\")\n")
  endforeach()
  get_property(unbuilt GLOBAL PROPERTY QUENVAR_UNBUILT_FOLDERS)
  string(APPEND text "set(UNBUILT_FOLDERS \"${unbuilt}\")\n")
  file(WRITE ${file} "${text}")
endfunction()
