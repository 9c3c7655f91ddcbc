# The engine libraries that `cmake --install` installs, both made from duskwind_core's objects and
# both exporting only the C API (the dw_* calls), so that a program that links either may define
# any name of its own (a Player, a Song, a global silentSample) without meeting the engine's:
#   duskwind_shared  libduskwind.so.MAJOR (SONAME), Duskwind::duskwind, the default
#   duskwind_static  libduskwind.a, Duskwind::duskwind_static
# The objects are compiled with hidden visibility and DW_API marks the dw_* declarations.

# The shared library: every object of the engine, and a version script that keeps the dynamic
# symbol table to dw_* (the weak copies of std templates that hidden visibility cannot reach,
# being declared visible by the C++ library's own headers, stay out too).
add_library(duskwind_shared SHARED)
duskwindDefaults(duskwind_shared)
target_include_directories(duskwind_shared INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(duskwind_shared PROPERTIES OUTPUT_NAME duskwind EXPORT_NAME duskwind LINKER_LANGUAGE CXX
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
if(WIN32)
  # libduskwind.dll with its import library libduskwind.dll.a. DW_API is dllexport in the DLL's
  # objects, which are compiled apart from the static archive's for that reason (and a DLL with
  # dllexport names exports only those). The C and C++ runtimes are linked in, so the DLL needs
  # only what Windows ships.
  add_library(duskwind_dll_objects OBJECT $<TARGET_PROPERTY:duskwind_core,SOURCES>)
  duskwindDefaults(duskwind_dll_objects)
  target_include_directories(duskwind_dll_objects PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(duskwind_dll_objects PRIVATE DUSKWIND_BUILDING_DLL)
  set_target_properties(duskwind_dll_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_sources(duskwind_shared PRIVATE $<TARGET_OBJECTS:duskwind_dll_objects>)
  target_link_options(duskwind_shared PRIVATE -static)
  # What links the DLL through CMake imports its calls directly (DW_API is dllimport then).
  target_compile_definitions(duskwind_shared INTERFACE DUSKWIND_DLL)
else()
  target_link_libraries(duskwind_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,duskwind_core>")
  set(duskwindExports ${PROJECT_BINARY_DIR}/duskwind_exports.map)
  file(WRITE ${duskwindExports}.in "{\n  global: dw_*;\n  local: *;\n};\n")
  configure_file(${duskwindExports}.in ${duskwindExports} COPYONLY)
  target_link_options(duskwind_shared PRIVATE -Wl,--version-script=${duskwindExports})
  set_property(TARGET duskwind_shared APPEND PROPERTY LINK_DEPENDS ${duskwindExports})
  if(DUSKWIND_SANITIZE STREQUAL "" AND NOT DUSKWIND_FUZZ)
    # Everything the library uses is resolved when it is linked: the C and C++ runtimes only.
    target_link_options(duskwind_shared PRIVATE -Wl,-z,defs)
  endif()
endif()
# A C++ source of their own, which holds nothing: a library target needs one, and through it
# CMake knows that what links either library, here or installed, links the C++ runtime.
set(duskwindLibrarySource ${PROJECT_BINARY_DIR}/duskwind_library.cpp)
file(WRITE ${duskwindLibrarySource}.in "// The engine's libraries are made from duskwind_core's objects.\n")
configure_file(${duskwindLibrarySource}.in ${duskwindLibrarySource} COPYONLY)
target_sources(duskwind_shared PRIVATE ${duskwindLibrarySource})
add_library(Duskwind::duskwind ALIAS duskwind_shared)

# The static archive. Hidden visibility means nothing to an archive: its objects' hidden names
# are still global to the linker, and clash with a program's own (a global silentSample gives
# "multiple definition"; a program's own ~Player() may be picked for the engine's weak copy). So
# the objects are first linked into one relocatable object (ld -r), within which every internal
# reference is resolved, and then each hidden name is made local to that object (objcopy
# --localize-hidden) before it is archived: the archive holds one object whose only global
# definitions are the dw_* calls.
#
# The std templates the engine instantiates on std types alone (a std::map of tuples) keep the
# default visibility the C++ library's headers give them, so hiding cannot reach them; they are
# made local as well (--keep-global-symbol), and the COMDAT groups that would let the final link
# swap them for a program's copies are dissolved (--remove-section=.group): the engine keeps its
# own private copies, and nothing but dw_* is global. Such copies hold only code and constant
# data. GCC marks some template statics STB_GNU_UNIQUE, a binding objcopy cannot make local;
# duskwind_core is compiled with -fno-gnu-unique so that they are plain weak symbols instead.
set(duskwindSealed ${PROJECT_BINARY_DIR}/duskwind_sealed${CMAKE_CXX_OUTPUT_EXTENSION})
if(WIN32)
  # COFF objects carry no visibility, and a COMDAT section is kept or dropped by its name, which
  # making its symbol local does not change: a local copy of a std function could be dropped for
  # the C++ runtime's own and leave the runtime's references to it unresolved. So every name in
  # the engine's namespace (its own, and templates on its types, which no other object has) is
  # made local, and the COMDAT copies of std functions on std types alone (and mingw's inline
  # snprintf) stay global there, weak in effect: tests/package/windows_symbols.sh lists them.
  set(duskwindLocalize -w "--localize-symbol=*8duskwind*")
else()
  set(duskwindLocalize --localize-hidden -w "--keep-global-symbol=dw_*" --remove-section=.group)
endif()
add_custom_command(OUTPUT ${duskwindSealed}
  COMMAND ${CMAKE_LINKER} -r -o ${duskwindSealed}.whole --whole-archive $<TARGET_FILE:duskwind_core>
  COMMAND ${CMAKE_OBJCOPY} ${duskwindLocalize} ${duskwindSealed}.whole ${duskwindSealed}
  COMMAND ${CMAKE_COMMAND} -E remove ${duskwindSealed}.whole
  DEPENDS duskwind_core
  COMMENT "Sealing the engine's objects into one with only dw_* global"
  VERBATIM)
add_library(duskwind_static STATIC ${duskwindSealed} ${duskwindLibrarySource})
set_source_files_properties(${duskwindSealed} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_include_directories(duskwind_static INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(duskwind_static PROPERTIES OUTPUT_NAME duskwind EXPORT_NAME duskwind_static)
add_library(Duskwind::duskwind_static ALIAS duskwind_static)
