# Runs a player program built against one of the engine's libraries and holds its render to a
# pinned golden hash:
#   cmake -DPROGRAM=EXE [-DEMULATOR=RUNNER] -DMODULE=XM -DGOLDEN=NAME -DHASHES=FILE -DOUT=PCM
#         -P check_render.cmake
# The program takes MODULE RATE FRAMES OUT and writes FRAMES frames of 16-bit stereo into OUT.
file(STRINGS "${HASHES}" line REGEX "^${GOLDEN} ")
if(NOT line)
  message(FATAL_ERROR "no golden hash ${GOLDEN} in ${HASHES}")
endif()
string(REPLACE " " ";" fields "${line}")
list(GET fields 1 rate)
list(GET fields 2 blocks)
list(GET fields 3 pinned)
math(EXPR blockFrames "(${rate} * 20 / 1000 + 3) & ~3")
math(EXPR frames "${blocks} * ${blockFrames}")
file(REMOVE "${OUT}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "${MODULE}" ${rate} ${frames} "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
file(SHA256 "${OUT}" rendered)
if(NOT rendered STREQUAL pinned)
  message(FATAL_ERROR "${PROGRAM} rendered ${rendered}; ${GOLDEN} is pinned at ${pinned}")
endif()
message(STATUS "${PROGRAM}: ${GOLDEN} as pinned")
