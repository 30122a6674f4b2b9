# Runs `make install` with PREFIX and DESTDIR and checks what a desktop reads from the installed
# tree, that the installed program is stripped while the build's keeps its debug information, the
# desktop database step with and without DESTDIR, and `make install` from a tree another generator
# made. Inputs: MAKE, SOURCE (the source tree), BUILD (a built tree), PROGRAM (the launcher in it),
# READELF, WORK (a scratch folder) and ICON_SIZES (the PNG sizes the build draws; empty when it
# draws none).
cmake_minimum_required(VERSION 3.25)
set(prefix /opt/quenvar-install-check)
file(REMOVE_RECURSE ${WORK})
set(problems)
unset(ENV{DESTDIR})
set(path $ENV{PATH})

# Stand-ins for update-desktop-database, each alone in its folder: one notes its calls and writes
# the cache the real tool writes, one fails; an empty folder has none.
set(calls ${WORK}/database-calls)
file(WRITE ${WORK}/tools/working/update-desktop-database
  "#!/bin/sh\necho \"$*\" >> ${calls}\n: > \"$1/mimeinfo.cache\"\n")
file(WRITE ${WORK}/tools/failing/update-desktop-database "#!/bin/sh\necho 'cannot write the cache' >&2\nexit 3\n")
file(MAKE_DIRECTORY ${WORK}/tools/none)
file(CHMOD ${WORK}/tools/working/update-desktop-database ${WORK}/tools/failing/update-desktop-database
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The names of an ELF file's sections.
function(elf_sections var file)
  execute_process(COMMAND ${READELF} -S -W ${file} OUTPUT_VARIABLE out RESULT_VARIABLE result)
  string(REGEX MATCHALL "\\] +\\.[^ \n]+" rows "${out}")
  string(REGEX REPLACE "\\] +" "" rows "${rows}")
  if(NOT result EQUAL 0 OR NOT rows)
    message(FATAL_ERROR "${READELF} could not list the sections of ${file} (${result}):\n${out}")
  endif()
  set(${var} ${rows} PARENT_SCOPE)
endfunction()
if(EXISTS ${PROGRAM})
  elf_sections(built_before ${PROGRAM})
endif()

# A staged install, with a working desktop database tool on the PATH that it must leave alone.
set(ENV{PATH} "${WORK}/tools/working:${path}")
execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory install
    BUILD=${BUILD} PREFIX=${prefix} DESTDIR=${WORK}/stage JOBS=1
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(ENV{PATH} "${path}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make install failed (${result}):\n${output}")
endif()

set(root ${WORK}/stage${prefix})
set(entry ${root}/share/applications/quenvar.desktop)
foreach(file ${root}/bin/quenvar ${entry})
  if(NOT EXISTS ${file})
    list(APPEND problems "missing ${file}")
  endif()
endforeach()
if(EXISTS ${calls} OR EXISTS ${root}/share/applications/mimeinfo.cache)
  list(APPEND problems "a staged install ran update-desktop-database")
endif()

if(EXISTS ${entry})
  file(STRINGS ${entry} lines)
  foreach(line "Exec=${prefix}/bin/quenvar %u" "Icon=quenvar" "MimeType=x-scheme-handler/quenvar;")
    if(NOT line IN_LIST lines)
      list(APPEND problems "the desktop entry lacks \"${line}\"")
    endif()
  endforeach()
endif()

# The installed copy has neither symbols nor debug information; the build's copy keeps both.
if(EXISTS ${root}/bin/quenvar)
  elf_sections(installed ${root}/bin/quenvar)
  list(FILTER installed INCLUDE REGEX "^\\.(symtab|debug_.*)$")
  if(installed)
    list(JOIN installed ", " installed)
    list(APPEND problems "the installed program is not stripped: it has ${installed}")
  endif()
endif()
elf_sections(built_after ${PROGRAM})
if(NOT ".symtab" IN_LIST built_after OR (DEFINED built_before AND NOT "${built_after}" STREQUAL "${built_before}"))
  list(JOIN built_before ", " built_before)
  list(JOIN built_after ", " built_after)
  list(APPEND problems "the build's program lost sections: ${built_before} became ${built_after}")
endif()

# Each PNG is a PNG of the size its folder names (width and height from its header).
foreach(size ${ICON_SIZES})
  set(png ${root}/share/icons/hicolor/${size}x${size}/apps/quenvar.png)
  if(NOT EXISTS ${png})
    list(APPEND problems "missing ${png}")
    continue()
  endif()
  file(READ ${png} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 8 width)
  string(SUBSTRING "${head}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    list(APPEND problems "${png} is not a ${size}x${size} PNG (${signature}, ${width}x${height})")
  endif()
endforeach()
if(ICON_SIZES)
  set(svg ${root}/share/icons/hicolor/scalable/apps/quenvar.svg)
  if(EXISTS ${svg})
    file(READ ${svg} text)
    if(NOT text MATCHES "^<svg [^>]*viewBox=")
      list(APPEND problems "${svg} is not an SVG picture")
    endif()
  else()
    list(APPEND problems "missing ${svg}")
  endif()
endif()

# An install in place (no DESTDIR) updates the desktop database, or prints one line that says why
# not and gives the command that does it. Rows: the tool's folder, then what that line says of the
# tool ("-": no line). The later rows copy nothing again: the files are up to date.
set(home ${WORK}/home)
set(applications ${home}/share/applications)
set(command "update-desktop-database ${applications}")
set(database_rows
  working "-"
  none "update-desktop-database was not found"
  failing "cannot write the cache")
list(LENGTH database_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR cause_i "${i} + 1")
  list(GET database_rows ${i} tool)
  list(GET database_rows ${cause_i} cause)
  set(ENV{PATH} ${WORK}/tools/${tool})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${home}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(ENV{PATH} "${path}")
  string(REGEX MATCHALL "[^\n]*quenvar:[^\n]*" notices "${output}")
  list(LENGTH notices notice_count)
  string(FIND "${notices}" "${cause}" cause_at)
  string(FIND "${notices}" "${command}" command_at)
  if(NOT result EQUAL 0)
    list(APPEND problems "install with the ${tool} tool failed (${result}):\n${output}")
  elseif(cause STREQUAL "-" AND notice_count GREATER 0)
    list(APPEND problems "install with the ${tool} tool printed: ${notices}")
  elseif(NOT cause STREQUAL "-" AND (NOT notice_count EQUAL 1 OR cause_at EQUAL -1 OR command_at EQUAL -1))
    list(APPEND problems
      "install with the ${tool} tool printed no one line with \"${cause}\" and \"${command}\":\n${output}")
  endif()
endforeach()
set(ran)
if(EXISTS ${calls})
  file(STRINGS ${calls} ran)
endif()
if(NOT "${ran}" STREQUAL "${applications}")
  list(JOIN ran ", " ran)
  list(APPEND problems "update-desktop-database ran with \"${ran}\", not once with ${applications}")
endif()

# A tree plain CMake configured with another generator installs as it is.
set(other ${WORK}/other-generator)
file(WRITE ${other}/source/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(other NONE)
add_custom_target(quenvar)
install(FILES CMakeLists.txt DESTINATION share/other)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${other}/source -B ${other}/build -G "Unix Makefiles"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  execute_process(COMMAND ${MAKE} -C ${SOURCE} --no-print-directory install
      BUILD=${other}/build PREFIX=${prefix} DESTDIR=${other}/stage JOBS=1
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(NOT result EQUAL 0 OR NOT EXISTS ${other}/stage${prefix}/share/other/CMakeLists.txt)
  list(APPEND problems "make install from a Unix Makefiles tree failed (${result}):\n${output}")
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
