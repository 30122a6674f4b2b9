# quenvar_embed_assets(<target> <input dir> <function name>): compiles the files of <input dir>
# into <target> as an embedded asset table reached through quenvar::<function name>().
function(quenvar_embed_assets target dir function)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${dir}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND quenvar-embed-assets ${dir} ${out} ${function}
    DEPENDS quenvar-embed-assets ${inputs}
    COMMENT "Embedding web assets from ${dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
