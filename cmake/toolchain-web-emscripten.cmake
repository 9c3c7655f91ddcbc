# The browser build: Debian's Emscripten compiles C++ to WebAssembly, with its own CMake platform
# file. Its compiler runs under node, which finds Debian's JavaScript modules (acorn and the
# others its optimiser loads) only through NODE_PATH, so every compile and link goes through env.
set(DUSKWIND_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Emscripten's installation")
include("${DUSKWIND_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
set(DUSKWIND_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds Debian's JavaScript modules")
set(ENV{NODE_PATH} "${DUSKWIND_NODE_PATH}")
set(CMAKE_C_COMPILER_LAUNCHER env "NODE_PATH=${DUSKWIND_NODE_PATH}")
set(CMAKE_CXX_COMPILER_LAUNCHER env "NODE_PATH=${DUSKWIND_NODE_PATH}")
set(CMAKE_C_LINKER_LAUNCHER env "NODE_PATH=${DUSKWIND_NODE_PATH}")
set(CMAKE_CXX_LINKER_LAUNCHER env "NODE_PATH=${DUSKWIND_NODE_PATH}")
# Every object is built for shared memory: the streaming thread is a pthread (a worker), and a
# module with threads links only objects compiled with atomics.
set(CMAKE_C_FLAGS_INIT "-pthread")
set(CMAKE_CXX_FLAGS_INIT "-pthread -include ${CMAKE_CURRENT_LIST_DIR}/web_compat.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pthread")
