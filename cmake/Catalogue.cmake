# sovir_embed_catalogue(TARGET NAME FILES): concatenates the UTF-8 catalogue
# sources FILES (a list) into TARGET as `const char* sovir::resources::NAME()`.
function(sovir_embed_catalogue target name files)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/catalogue_${name}.cpp")
  string(REPLACE ";" "|" packed "${files}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DIN=${packed}" -DOUT=${out} -DNAME=${name}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
