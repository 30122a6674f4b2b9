# quenvar_embed_assets(<target> <input dir> <function name> [FILES <file>...] [DEPENDS <file>...]):
# compiles the files of <input dir> into <target> as an embedded asset table reached through
# quenvar::<function name>(). FILES names the files a build step makes there (a folder that does
# not exist yet when configuring), DEPENDS what else the table follows; without FILES the folder
# is read when configuring.
function(quenvar_embed_assets target dir function)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "FILES;DEPENDS")
  if(arg_FILES)
    set(inputs ${arg_FILES})
  else()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${dir}/*)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND quenvar-embed-assets ${dir} ${out} ${function}
    DEPENDS quenvar-embed-assets ${inputs} ${arg_DEPENDS}
    COMMENT "Embedding web assets from ${dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
