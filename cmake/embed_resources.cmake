# duskwindEmbed(target ENTRY...): builds a library `target` whose findResource serves the files
# named by the entries, each "TYPE:ID:FILE" (FILE relative to the calling folder or absolute).
# The bytes are written into a generated source at build time, so nothing is copied by hand.
function(duskwindEmbed target)
  set(entries "")
  set(files "")
  foreach(entry IN LISTS ARGN)
    string(REGEX MATCH "^([0-9]+):([0-9]+):(.+)$" matched "${entry}")
    if(NOT matched)
      message(FATAL_ERROR "duskwindEmbed: '${entry}' is not TYPE:ID:FILE")
    endif()
    set(file "${CMAKE_MATCH_3}")
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endif()
    list(APPEND entries "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}:${file}")
    list(APPEND files "${file}")
  endforeach()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp")
  add_custom_command(OUTPUT "${generated}"
    COMMAND duskwind_embed "${generated}" ${entries}
    DEPENDS duskwind_embed ${files}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${generated}")
  duskwindDefaults(${target})
endfunction()
