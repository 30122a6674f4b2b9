# The layering check. TARGETS_FILE (written at configure time by cmake/QuenvarLayering.cmake)
# names every target of platform/, vornic-*/ and src/: its kind, the folders its sources live in,
# the targets it declares with target_link_libraries, and the internal/ headers its folder lets
# tests include. Fails when
#   - a folder of platform/, vornic-*/ or src/ holds sources that no target builds, or sources of
#     two libraries (one folder, one target);
#   - a file includes a header of another target that its own target does not declare;
#   - a file includes an `internal/` header from outside the folder that holds that `internal/`;
#   - a file of tests/ or fuzz/ includes an `internal/` header its folder does not declare for
#     tests, or a folder declares one that does not exist;
#   - a file of platform/ or vornic-*/ includes a header of src/ or ui/, or platform/ includes
#     vornic-* (libraries build without the application, platform without the libraries);
#   - a file of src/ outside src/app makes a real service: an HTTP client, a process launcher, a
#     steady clock, a detached spawn, a game start or a read of the process id (only the
#     composition root makes them; the others receive them through Services);
#   - a file of src/ outside src/app, or of vornic-*/, makes a log sink on a standard stream
#     (where lines go is the composition root's choice; platform/ defines those sinks).
cmake_minimum_required(VERSION 3.25)
include(${TARGETS_FILE})

# The folder a header belongs to: "src/<name>" for the application, the first component else.
function(folder_of path out)
  if(path MATCHES "^src/([^/]+)/")
    set(${out} "src/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The quoted includes of a file, as written.
function(includes_of file out)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(headers "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    list(APPEND headers "${header}")
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

set(bad "")

# What making a real service looks like in a line: an HttpClient by value (a variable, member or
# temporary), the real process launcher or clock, a direct detached spawn or game start, getpid.
set(real_service_pattern
  "HttpClient[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({;]|HttpClient[ \t]*[({]|HttpClient>|RealProcessLauncher|SteadyClock|platform::spawn_detached|GameProcess::start|getpid[ \t]*\\(")

# What making a standard-stream log sink looks like in a line.
set(stream_sink_pattern "(stderr|stdout)_log_sink[ \t]*\\(")

# Owners: the library whose sources lie in a folder; a program only where no library is.
set(folders "")
foreach(t ${TARGETS})
  foreach(f ${FOLDERS_${t}})
    if(TYPE_${t} MATCHES "LIBRARY$")
      list(APPEND "LIBS_IN_${f}" ${t})
    else()
      list(APPEND "PROGRAMS_IN_${f}" ${t})
    endif()
    list(APPEND folders ${f})
  endforeach()
  list(APPEND allowed_in_tests ${TEST_INTERNAL_${t}})
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(f ${folders})
  set(owners ${LIBS_IN_${f}})
  if(NOT owners)
    set(owners ${PROGRAMS_IN_${f}})
  endif()
  list(LENGTH owners count)
  if(count GREATER 1)
    list(JOIN owners " and " names)
    list(APPEND bad "${f}: holds sources of both ${names} (one folder, one target)")
  endif()
  list(GET owners 0 owner)
  set("OWNER_${f}" ${owner})
endforeach()

# Every folder with sources is built by a target, unless this configuration leaves it out.
file(GLOB candidates LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/platform ${ROOT}/vornic-* ${ROOT}/src/*)
foreach(dir ${candidates})
  if(NOT IS_DIRECTORY ${ROOT}/${dir} OR DEFINED "OWNER_${dir}" OR dir IN_LIST UNBUILT_FOLDERS)
    continue()
  endif()
  file(GLOB_RECURSE sources ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  if(sources)
    list(APPEND bad "${dir}: no target builds this folder")
  endif()
endforeach()

foreach(header ${allowed_in_tests})
  if(NOT EXISTS ${ROOT}/${header})
    list(APPEND bad "${header}: declared for tests, but there is no such header")
  endif()
endforeach()

# Tests and fuzz targets may include another folder's internal/ headers only where that folder
# declares them for tests.
function(check_test_file file)
  includes_of(${file} headers)
  foreach(header ${headers})
    if(header MATCHES "/internal/" AND NOT header IN_LIST allowed_in_tests)
      list(APPEND bad "${file}: includes ${header}, which its folder does not declare for tests")
    endif()
  endforeach()
  set(bad "${bad}" PARENT_SCOPE)
endfunction()

foreach(folder ${folders})
  set(t ${OWNER_${folder}})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    if(file MATCHES "/fuzz/")
      check_test_file(${file})
      continue()
    endif()
    if(file MATCHES "^src/" AND NOT file MATCHES "^src/app/")
      file(STRINGS ${ROOT}/${file} makes REGEX "${real_service_pattern}")
      if(makes)
        list(APPEND bad "${file}: makes a real service, which only src/app does")
      endif()
    endif()
    if((file MATCHES "^src/" AND NOT file MATCHES "^src/app/") OR file MATCHES "^vornic-")
      file(STRINGS ${ROOT}/${file} sinks REGEX "${stream_sink_pattern}")
      if(sinks)
        list(APPEND bad "${file}: makes a standard-stream log sink, which only src/app does")
      endif()
    endif()
    if(NOT file MATCHES "^vornic-core/")
      file(STRINGS ${ROOT}/${file} opens_archives REGEX "^[ \t]*#[ \t]*include[ \t]*<archive(_entry)?\\.h>")
      if(opens_archives)
        list(APPEND bad "${file}: reads archives through libarchive itself, which only vornic-core does")
      endif()
    endif()
    includes_of(${file} headers)
    foreach(header ${headers})
      folder_of("${header}" header_folder)
      set(owner "${OWNER_${header_folder}}")
      if(owner AND NOT owner STREQUAL t)
        list(FIND DEPS_${t} ${owner} declared)
        if(declared EQUAL -1)
          list(APPEND bad "${file}: includes ${header} of ${owner}, which ${t} does not declare")
        endif()
      endif()
      if(header MATCHES "^(.*)/internal/")
        set(home "${CMAKE_MATCH_1}/")
        string(FIND "${file}" "${home}" at)
        if(NOT at EQUAL 0)
          list(APPEND bad "${file}: includes ${header}, private to ${CMAKE_MATCH_1}")
        endif()
      endif()
      if(file MATCHES "^(platform|vornic-[^/]+)/" AND header MATCHES "^(src|ui)/")
        list(APPEND bad "${file}: a library includes the application's ${header}")
      endif()
      if(file MATCHES "^platform/" AND header MATCHES "^vornic-")
        list(APPEND bad "${file}: the platform layer includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE test_files RELATIVE ${ROOT}
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
foreach(file ${test_files})
  # The check's own test tree breaks every rule on purpose.
  if(NOT file MATCHES "^tests/layering_fixture/")
    check_test_file(${file})
  endif()
endforeach()

# One line each, unwrapped, so a reader (and the check's own test) can match them whole.
if(bad)
  foreach(line ${bad})
    message("${line}")
  endforeach()
  list(LENGTH bad count)
  message(FATAL_ERROR "layering violated ${count} times")
endif()
