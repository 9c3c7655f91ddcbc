# What `cmake --install` installs: the engine library with its header, a CMake package
# (find_package(Duskwind CONFIG) -> Duskwind::duskwind) and a pkg-config file, and the programs.
include(CMakePackageConfigHelpers)

install(TARGETS duskwind_core EXPORT DuskwindTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/duskwind/duskwind.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/duskwind)
install(EXPORT DuskwindTargets NAMESPACE Duskwind:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DuskwindConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DuskwindConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DuskwindConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DuskwindConfig.cmake ${PROJECT_BINARY_DIR}/DuskwindConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Duskwind)
configure_file(${PROJECT_SOURCE_DIR}/cmake/duskwind.pc.in ${PROJECT_BINARY_DIR}/duskwind.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/duskwind.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(program duskwind xmrender xmplay duskwind-capture)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
