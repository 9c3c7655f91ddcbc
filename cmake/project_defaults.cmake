# duskwindDefaults(target): the flags every target of the project gets. Floating-point results
# must be the same everywhere, so contraction into fused multiply-adds is off and fast-math is
# never used.
set(DUSKWIND_SANITIZE_FLAGS "")
if(DUSKWIND_SANITIZE STREQUAL "asan-ubsan")
  set(DUSKWIND_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(DUSKWIND_SANITIZE STREQUAL "tsan")
  set(DUSKWIND_SANITIZE_FLAGS -fsanitize=thread)
elseif(NOT DUSKWIND_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DUSKWIND_SANITIZE must be '', asan-ubsan or tsan")
endif()

# A fuzzing build instruments every target for libFuzzer's coverage; only the fuzz targets
# themselves link the fuzzer's driver (duskwindFuzzer in fuzz/CMakeLists.txt).
if(DUSKWIND_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DUSKWIND_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  list(APPEND DUSKWIND_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
endif()

function(duskwindDefaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -ffp-contract=off ${DUSKWIND_SANITIZE_FLAGS})
  if(DUSKWIND_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_link_options(${target} PRIVATE ${DUSKWIND_SANITIZE_FLAGS})
  # Project files include each other by their path from the source root; that stays each
  # target's own (PRIVATE), so what links a target gets only the include folders it names
  # (the engine library: include/).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
