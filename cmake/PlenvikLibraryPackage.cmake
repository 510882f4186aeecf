# The library for C++ programs, installed by `cmake --install` (component
# Development): libplenvik.a, the public headers a caller needs, a CMake
# package (find_package(plenvik) gives plenvik::plenvik) and plenvik.pc.
# Included from the top CMakeLists.txt after GNUInstallDirs.
#
# A static library: the program, the modules and the MEX functions link the
# same archive already, and a shared one would make every internal symbol
# part of an ABI to keep. Its code is position independent, so that a
# caller's shared library or module can link it too.
include(CMakePackageConfigHelpers)

# Only what a caller's use reaches from plenvik/plenvik.h; the other headers
# of include/plenvik serve the library's own front-ends and tests.
set(PLENVIK_PUBLIC_HEADERS
  column_store.h conversion_options.h conversion_stats.h convert_raw_file.h convert_to_sink.h
  definition_text.h description.h field_table.h frame_sink.h large_buffer.h
  keeping_reporter.h overwrite_guard.h plenvik.h reporter.h row_block.h stream_reporter.h
  text_output.h typed_column.h typed_output.h value_class_types.h)
list(TRANSFORM PLENVIK_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/plenvik/)

set(PLENVIK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/plenvik)
install(TARGETS plenvik_conversion EXPORT plenvikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PLENVIK_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/plenvik
        COMPONENT Development)
install(EXPORT plenvikTargets NAMESPACE plenvik:: DESTINATION ${PLENVIK_CMAKE_PACKAGE_DIR}
        COMPONENT Development)

# The typed outputs' modules, for loadTypedOutput; named only when built.
set(PLENVIK_PACKAGE_MAT_MODULE "")
set(PLENVIK_PACKAGE_NETCDF_MODULE "")
if(TARGET plenvik_mat_module)
  set(PLENVIK_PACKAGE_MAT_MODULE "plenvik-mat${CMAKE_SHARED_MODULE_SUFFIX}")
endif()
if(TARGET plenvik_netcdf_module)
  set(PLENVIK_PACKAGE_NETCDF_MODULE "plenvik-netcdf${CMAKE_SHARED_MODULE_SUFFIX}")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/plenvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/plenvikConfig.cmake
  INSTALL_DESTINATION ${PLENVIK_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/plenvikConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/plenvikConfig.cmake
              ${PROJECT_BINARY_DIR}/package/plenvikConfigVersion.cmake
        DESTINATION ${PLENVIK_CMAKE_PACKAGE_DIR} COMPONENT Development)

# plenvik.pc finds its prefix from where it lies (${pcfiledir}), so that an
# installed tree may be moved; folders given as absolute paths stay as given.
# Only a static library is installed, so the libraries it needs belong in
# Libs itself, not in Libs.private.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(PLENVIK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH plenvik_pc_up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
  string(REGEX REPLACE "/$" "" plenvik_pc_up "${plenvik_pc_up}")
  set(PLENVIK_PC_PREFIX "\${pcfiledir}/${plenvik_pc_up}")
endif()
foreach(plenvik_pc_dir IN ITEMS LIBDIR INCLUDEDIR BINDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${plenvik_pc_dir}}")
    set(PLENVIK_PC_${plenvik_pc_dir} "${CMAKE_INSTALL_${plenvik_pc_dir}}")
  else()
    set(PLENVIK_PC_${plenvik_pc_dir} "\${prefix}/${CMAKE_INSTALL_${plenvik_pc_dir}}")
  endif()
endforeach()
set(PLENVIK_PC_MAT_MODULE "")
set(PLENVIK_PC_NETCDF_MODULE "")
if(PLENVIK_PACKAGE_MAT_MODULE)
  set(PLENVIK_PC_MAT_MODULE "\${moduledir}/${PLENVIK_PACKAGE_MAT_MODULE}")
endif()
if(PLENVIK_PACKAGE_NETCDF_MODULE)
  set(PLENVIK_PC_NETCDF_MODULE "\${moduledir}/${PLENVIK_PACKAGE_NETCDF_MODULE}")
endif()
set(PLENVIK_PC_LIBS "-pthread")
foreach(plenvik_dl_library IN LISTS CMAKE_DL_LIBS)
  string(APPEND PLENVIK_PC_LIBS " -l${plenvik_dl_library}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/plenvik.pc.in ${PROJECT_BINARY_DIR}/package/plenvik.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/plenvik.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
