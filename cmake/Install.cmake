# Installation: public headers, the shared libraries, the vorn tool and a CMake package
# (vornConfig.cmake) whose imported targets are vorn::<library>. Included last by the top-level
# CMakeLists.txt, once every library target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn)

set(VORN_INSTALL_LIBRARIES)
foreach(lib oskel vorn-ir vorn-arith vorn-ub vorn-fn vorn-asm vorn-bytecode vorn-math)
  if(TARGET ${lib})
    list(APPEND VORN_INSTALL_LIBRARIES ${lib})
  endif()
endforeach()

# The libraries name their header directories by source path; installed consumers find the same
# headers under the prefix's include directory instead.
foreach(lib ${VORN_INSTALL_LIBRARIES})
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    set(wrapped)
    foreach(dir ${dirs})
      if(dir MATCHES "^\\$<")
        list(APPEND wrapped "${dir}")
      else()
        list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
      endif()
    endforeach()
    list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  endif()
  # Installed libraries find their siblings next to themselves.
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS ${VORN_INSTALL_LIBRARIES}
  EXPORT vornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET vorn)
  file(RELATIVE_PATH vorn_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(vorn PROPERTIES INSTALL_RPATH "$ORIGIN/${vorn_bin_to_lib}")
  install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
if(TARGET vorn-math)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/math_dialect
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          FILES_MATCHING PATTERN "*.h" PATTERN "*.def")
endif()

install(EXPORT vornTargets NAMESPACE vorn:: DESTINATION ${VORN_INSTALL_CMAKEDIR})

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/vornConfig.cmake.in [=[
# Imported targets of the installed vorn libraries: vorn::oskel, vorn::vorn-ir, vorn::vorn-math...
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/vornTargets.cmake")
check_required_components(vorn)
]=])
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/vornConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vornConfig.cmake
  INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vornConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vornConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vornConfigVersion.cmake
        DESTINATION ${VORN_INSTALL_CMAKEDIR})
