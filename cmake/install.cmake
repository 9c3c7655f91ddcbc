# What `cmake --install` installs: the engine's shared library and static archive with the header,
# a CMake package (find_package(Duskwind CONFIG) -> Duskwind::duskwind, the shared library, and
# Duskwind::duskwind_static) and pkg-config files, and the programs. The library's pieces form the
# install component "library" (`cmake --install BUILD --component library`), which needs only the
# two libraries built.
include(CMakePackageConfigHelpers)

install(TARGETS duskwind_shared duskwind_static EXPORT DuskwindTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/include/duskwind/duskwind.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/duskwind
  COMPONENT library)
install(EXPORT DuskwindTargets NAMESPACE Duskwind:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind
  COMPONENT library)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DuskwindConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DuskwindConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DuskwindConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DuskwindConfig.cmake ${PROJECT_BINARY_DIR}/DuskwindConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind COMPONENT library)
# duskwind.pc links the shared library; duskwind-static.pc names the archive by its path, since
# a plain -lduskwind picks the shared library wherever both are installed (pkg-config --static
# only adds the private libraries after it).
configure_file(${PROJECT_SOURCE_DIR}/cmake/duskwind.pc.in ${PROJECT_BINARY_DIR}/duskwind.pc @ONLY)
set(duskwindStaticArchive ${CMAKE_STATIC_LIBRARY_PREFIX}duskwind${CMAKE_STATIC_LIBRARY_SUFFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/duskwind-static.pc.in ${PROJECT_BINARY_DIR}/duskwind-static.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/duskwind.pc ${PROJECT_BINARY_DIR}/duskwind-static.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)

foreach(program duskwind xmrender xmplay duskwind-capture)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
