# The launcher's desktop icons: a scalable one, the page's mark (ui/src/assets/mark.svg) on a dark
# rounded tile with the three-band stripe (src/shell/quenvar-icon.svg.in), and a PNG of it in each
# usual hicolor size, drawn by rsvg-convert. They need neither Node nor the page's packages, so
# every build that installs the desktop entry installs the icons it names.
set(QUENVAR_ICON_SIZES 16 32 48 64 128 256)

# Makes the target quenvar-icons, which draws the icons into <build>/icons laid out as they are
# installed under share/icons, and installs them. Without rsvg-convert configuring stops.
function(quenvar_desktop_icons)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT OR NOT EXISTS "${RSVG_CONVERT}")
    message(FATAL_ERROR "The desktop icons cannot be drawn: rsvg-convert is missing. Install it "
      "(Debian's librsvg2-bin; `bash scripts/install-deps` installs it), or give RSVG_CONVERT its path.")
  endif()
  set(mark_file ${PROJECT_SOURCE_DIR}/ui/src/assets/mark.svg)
  set(template ${PROJECT_SOURCE_DIR}/src/shell/quenvar-icon.svg.in)
  file(READ ${mark_file} mark)
  if(NOT mark MATCHES "<svg[^>]*>(.*)</svg>")
    message(FATAL_ERROR "${mark_file} has no <svg> element")
  endif()
  set(QUENVAR_MARK_SHAPES "${CMAKE_MATCH_1}")
  set(icon_dir ${PROJECT_BINARY_DIR}/icons)
  set(scalable ${icon_dir}/hicolor/scalable/apps/quenvar.svg)
  configure_file(${template} ${scalable} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mark_file})
  set(outputs)
  foreach(size ${QUENVAR_ICON_SIZES})
    set(png ${icon_dir}/hicolor/${size}x${size}/apps/quenvar.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/hicolor/${size}x${size}/apps
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${scalable}
      DEPENDS ${scalable}
      COMMENT "Drawing the ${size}x${size} desktop icon"
      VERBATIM)
    list(APPEND outputs ${png})
  endforeach()
  # Said by each drawing, not by the target, which the Makefiles generator would announce on every
  # build, drawing or not.
  add_custom_target(quenvar-icons ALL DEPENDS ${outputs})
  set_property(GLOBAL PROPERTY QUENVAR_ICON_SIZES ${QUENVAR_ICON_SIZES})
  include(GNUInstallDirs)
  install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endfunction()
