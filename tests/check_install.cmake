# Runs `make install` with PREFIX and DESTDIR and checks what a desktop reads from the installed
# tree, that the installed program is stripped while the build's keeps its debug information, the
# desktop database step with and without DESTDIR, and `make install` from a tree another generator
# made; that the built program sits in a folder named "bin" (so `make run` keeps the player's data
# in the user's data folder, out of the tree); that the tree embeds the page it built into itself;
# that configuring without the front end's packages stops unless the build is given a page or asks
# for the placeholder, and draws the icons either way; and that a tree with the packages builds its
# page at build time (not while configuring), once, into the tree.
# Inputs: MAKE, SOURCE (the source tree), BUILD (a built tree), PROGRAM (the launcher in it),
# READELF, WORK (a scratch folder), ICON_SIZES (the PNG sizes the build draws), GENERATOR, CC and
# CXX (the build's generator and compilers) and DESKTOP_FILE_VALIDATE (empty when not installed).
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
  file(STRINGS ${entry} lines ENCODING UTF-8)
  # The interface is Chinese: so are its name and comment where the desktop's language is.
  foreach(line "Exec=${prefix}/bin/quenvar %u" "Icon=quenvar" "MimeType=x-scheme-handler/quenvar;"
               "Name[zh_CN]=Quenvar 启动器" "Comment[zh_CN]=整合包启动器")
    if(NOT line IN_LIST lines)
      list(APPEND problems "the desktop entry lacks \"${line}\"")
    endif()
  endforeach()
  if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entry} RESULT_VARIABLE result OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
      list(APPEND problems "desktop-file-validate finds fault with the desktop entry (${result}):\n${output}")
    endif()
  endif()
endif()

# The tree builds the page it embeds into itself, unless it was given one.
file(STRINGS ${BUILD}/CMakeCache.txt given REGEX "^QUENVAR_(DIST_DIR:PATH=.+|PLACEHOLDER_PAGE:BOOL=ON)")
if(NOT given AND NOT EXISTS ${BUILD}/ui/dist/index.html)
  list(APPEND problems "the page ${BUILD} embeds is not in ${BUILD}/ui/dist: the trees of one source tree share and rewrite one page")
endif()

# `make run` starts the built program: in a folder named "bin" it keeps the player's accounts and
# instances in the user's data folder, not in the build tree that `make clean` removes.
get_filename_component(program_dir ${PROGRAM} DIRECTORY)
get_filename_component(program_dir_name ${program_dir} NAME)
if(NOT program_dir_name STREQUAL "bin")
  list(APPEND problems "the built program is in ${program_dir}, not in a folder named bin: run from there, it keeps the player's data in the build tree")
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

# Each PNG is a PNG of the size its folder names (width and height from its header). The desktop
# entry names the icons, so a build that installs it draws them.
function(check_png png size)
  file(READ ${png} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 8 width)
  string(SUBSTRING "${head}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    set(problems ${problems} "${png} is not a ${size}x${size} PNG (${signature}, ${width}x${height})" PARENT_SCOPE)
  endif()
endfunction()
if(NOT ICON_SIZES)
  list(APPEND problems "the build draws no desktop icons, but installs the desktop entry that names them")
endif()
foreach(size ${ICON_SIZES})
  set(png ${root}/share/icons/hicolor/${size}x${size}/apps/quenvar.png)
  if(NOT EXISTS ${png})
    list(APPEND problems "missing ${png}")
    continue()
  endif()
  check_png(${png} ${size})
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

# Configuring without the front end's packages (npm named where there is none), in one fresh tree,
# row after row. Rows: a name, the row's options ("-" for none), then the text its configuring must
# stop with ("-": it must succeed). A page given or the placeholder asked for gets past the front
# end; the icons are drawn without it, or configuring stops.
set(fresh ${WORK}/without-packages)
# A stand-in npm that notes each call and writes a page (the files the launcher's build lists) into
# the folder --outDir names.
set(npm_calls ${WORK}/npm-calls)
file(WRITE ${WORK}/tools/page/npm [=[#!/bin/sh
echo "$*" >> "$NPM_CALLS"
out=
prev=
for a in "$@"; do [ "$prev" = --outDir ] && out=$a; prev=$a; done
[ -n "$out" ] || exit 0
mkdir -p "$out/assets" "$out/compat"
for f in index.html deep-link.html assets/index.js assets/style.css assets/avantgarde.ttf assets/mark.png \
         assets/artwork.png assets/mark.svg compat/prism.png compat/pcl2.png; do
  echo "$f" > "$out/$f"
done
]=])
file(CHMOD ${WORK}/tools/page/npm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{NPM_CALLS} ${npm_calls})
file(WRITE ${WORK}/built-page/index.html "<!doctype html><title>Quenvar</title>\n")
file(MAKE_DIRECTORY ${WORK}/empty-page)
set(page_rows
  nothing_given "-" "npm missing.*`bash scripts/install-deps`.*npm ci --omit=dev.*QUENVAR_DIST_DIR"
  # With the tests on, the set-up that brings their packages too, not one that stops at GoogleTest next.
  nothing_given_with_tests "-DQUENVAR_TESTS=ON" "npm missing.*`bash scripts/install-deps test`.*`npm ci` in ui/.*QUENVAR_DIST_DIR"
  page_without_index "-DQUENVAR_DIST_DIR=${WORK}/empty-page" "QUENVAR_DIST_DIR \\(${WORK}/empty-page\\) holds no index.html"
  placeholder_without_icon_tool "-DQUENVAR_PLACEHOLDER_PAGE=ON|-DRSVG_CONVERT=${WORK}/tools/none/rsvg-convert"
    "desktop icons cannot be drawn: rsvg-convert is missing"
  page_given "-DQUENVAR_DIST_DIR=${WORK}/built-page" "-"
  page_built_here "-DNPM_EXECUTABLE=${WORK}/tools/page/npm" "-")
list(LENGTH page_rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR options_i "${i} + 1")
  math(EXPR stop_i "${i} + 2")
  list(GET page_rows ${i} name)
  list(GET page_rows ${options_i} options)
  list(GET page_rows ${stop_i} stop)
  string(REPLACE "|" ";" options "${options}")  # a row's options are separated by "|"
  if(options STREQUAL "-")
    set(options)
  endif()
  # Each row says all of its own: what an earlier row left in the cache does not count.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${fresh} -G "${GENERATOR}"
      -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DQUENVAR_TESTS=OFF -DQUENVAR_BENCH=OFF
      -DNPM_EXECUTABLE=${WORK}/tools/none/npm -DQUENVAR_DIST_DIR= -DQUENVAR_PLACEHOLDER_PAGE=OFF -URSVG_CONVERT
      ${options}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(stop STREQUAL "-" AND NOT result EQUAL 0)
    list(APPEND problems "configuring ${name} failed (${result}):\n${output}")
  elseif(NOT stop STREQUAL "-" AND (result EQUAL 0 OR NOT flat MATCHES "${stop}"))
    list(APPEND problems "configuring ${name} did not stop with \"${stop}\" (${result}):\n${output}")
  endif()
endforeach()
# The last row's tree builds its own page, into the tree, with the page's packages (the sources'):
# configuring builds none, the build step builds it once and says so, and a second build runs
# nothing. Nothing of it is written among the sources.
if(EXISTS ${npm_calls})
  file(STRINGS ${npm_calls} calls)
  list(APPEND problems "configuring built the page (npm ${calls}): the build step builds it")
  file(REMOVE ${npm_calls})
endif()
foreach(round first second)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${fresh} --target quenvar-ui
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(calls)
  if(EXISTS ${npm_calls})
    file(STRINGS ${npm_calls} calls)
  endif()
  list(LENGTH calls call_count)
  if(NOT result EQUAL 0 OR NOT call_count EQUAL 1 OR NOT calls MATCHES "--outDir ${fresh}/ui/dist( |$)"
     OR NOT EXISTS ${fresh}/ui/dist/index.html OR (round STREQUAL "first" AND NOT output MATCHES "Building the web front end"))
    list(APPEND problems "the ${round} build of the page ran npm as \"${calls}\", not once building into ${fresh}/ui/dist (${result}):\n${output}")
  endif()
endforeach()
unset(ENV{NPM_CALLS})

# The tree given a page draws the icons without the front end's packages.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${fresh} --target quenvar-icons
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND problems "drawing the icons without the front end's packages failed (${result}):\n${output}")
else()
  foreach(size ${ICON_SIZES})
    set(png ${fresh}/icons/hicolor/${size}x${size}/apps/quenvar.png)
    if(EXISTS ${png})
      check_png(${png} ${size})
    else()
      list(APPEND problems "without the front end's packages the build drew no ${png}")
    endif()
  endforeach()
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
