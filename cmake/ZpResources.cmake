# zp_embed_resource(<target> <type> <name> <file>): the file's bytes become a
# resource of the program (platform/win32 win_resources.h) through a
# generated source that registers them at start-up.
set(ZP_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZpEmbedResource.cmake)
function(zp_embed_resource target type name file)
  string(MAKE_C_IDENTIFIER "${type}_${name}" id)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resource_${id}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DTYPE=${type} -DNAME=${name} -P ${ZP_EMBED_SCRIPT}
    DEPENDS ${file} ${ZP_EMBED_SCRIPT}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
