# How the MAT-file output links matio and HDF5 (PLENVIK_STATIC_HDF5): from
# their archives where the system has them and they can be linked into the
# module, else from their shared libraries. Included from lib/CMakeLists.txt
# once matio is found (PLENVIK_MATIO_*).
#
# Debian's shared HDF5 brings some forty libraries (libcurl, GnuTLS,
# Kerberos... for its S3 driver, which a MAT-file never uses), and relocating
# them is most of what loading the module costs. Linked from the archives,
# the module keeps only the HDF5 objects it reaches (and zlib's and szip's,
# where their archives link too) and needs only libc and libstdc++ beside;
# the module's export map keeps every HDF5 and matio symbol local, so that a
# process holding another HDF5 (h5py, Octave's) never mixes the two.
#
# Debian builds the archives as code for position-independent programs, not
# for shared libraries: they reach libc's stdout and stderr directly, as a
# program's own variables, which a shared object cannot. Copies of the
# archives in the build tree have those two references renamed, to variables
# of the module that take libc's values when it is loaded
# (sinks/archive_streams.cpp). A probe module, linked as the MAT-file module
# is, then shows whether anything else stands in the way; AUTO falls back to
# the shared libraries when it does.
#
# Sets plenvik_matio_link to the target to link matio (and HDF5) through:
# the target plenvik_matio_archives where the archives are used.

set(plenvik_matio_link PkgConfig::PLENVIK_MATIO)
if(NOT PLENVIK_STATIC_HDF5 MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "PLENVIK_STATIC_HDF5 must be AUTO, ON or OFF, not '${PLENVIK_STATIC_HDF5}'")
endif()

# Why the archives cannot be used, or empty.
function(plenvik_find_matio_archives out_why)
  if(WIN32 OR APPLE)
    set(${out_why} "only ELF systems' modules are linked from the archives" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    set(${out_why} "no objcopy was found" PARENT_SCOPE)
    return()
  endif()
  find_library(PLENVIK_MATIO_ARCHIVE NAMES libmatio.a HINTS ${PLENVIK_MATIO_LIBRARY_DIRS})
  find_library(PLENVIK_HDF5_ARCHIVE NAMES libhdf5.a
               HINTS ${PLENVIK_HDF5_LIBRARY_DIRS} ${PLENVIK_MATIO_LIBRARY_DIRS})
  if(NOT PLENVIK_MATIO_ARCHIVE OR NOT PLENVIK_HDF5_ARCHIVE)
    set(${out_why} "no libmatio.a or libhdf5.a was found" PARENT_SCOPE)
    return()
  endif()
  set(${out_why} "" PARENT_SCOPE)
endfunction()

if(NOT PLENVIK_STATIC_HDF5 STREQUAL "OFF")
  # The HDF5 that matio was built with, for its archive and headers.
  pkg_check_modules(PLENVIK_HDF5 QUIET IMPORTED_TARGET hdf5)
  plenvik_find_matio_archives(plenvik_static_why)
  if(NOT plenvik_static_why)
    # The copies with stdout and stderr renamed; configuring again follows a
    # new version of either archive.
    set(plenvik_archive_dir ${PROJECT_BINARY_DIR}/matio-archives)
    file(MAKE_DIRECTORY ${plenvik_archive_dir})
    set(plenvik_matio_archives)
    foreach(plenvik_archive IN ITEMS ${PLENVIK_MATIO_ARCHIVE} ${PLENVIK_HDF5_ARCHIVE})
      get_filename_component(plenvik_archive_name ${plenvik_archive} NAME)
      set(plenvik_archive_copy ${plenvik_archive_dir}/${plenvik_archive_name})
      # Replaced only when it changes, so that configuring again relinks
      # nothing.
      execute_process(COMMAND ${CMAKE_OBJCOPY}
                        --redefine-sym stdout=plenvik_archive_stdout
                        --redefine-sym stderr=plenvik_archive_stderr
                        ${plenvik_archive} ${plenvik_archive_copy}.new
                      RESULT_VARIABLE plenvik_objcopy_failed ERROR_VARIABLE plenvik_objcopy_errors)
      if(plenvik_objcopy_failed)
        set(plenvik_static_why "objcopy failed on ${plenvik_archive}: ${plenvik_objcopy_errors}")
        break()
      endif()
      execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different
                              ${plenvik_archive_copy}.new ${plenvik_archive_copy})
      file(REMOVE ${plenvik_archive_copy}.new)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${plenvik_archive})
      list(APPEND plenvik_matio_archives ${plenvik_archive_copy})
    endforeach()
  endif()
  if(NOT plenvik_static_why)
    # What the archives need of the system: zlib, and szip where HDF5 was
    # built with it (libsz of libaec), from their archives too where they
    # link (three libraries fewer to load), else shared.
    find_library(PLENVIK_ZLIB_ARCHIVE NAMES libz.a)
    find_library(PLENVIK_SZIP_ARCHIVE NAMES libsz.a)
    find_library(PLENVIK_AEC_ARCHIVE NAMES libaec.a)
    find_library(PLENVIK_SZIP_LIBRARY NAMES sz)
    set(plenvik_needs_static)
    if(PLENVIK_ZLIB_ARCHIVE AND PLENVIK_SZIP_ARCHIVE AND PLENVIK_AEC_ARCHIVE)
      set(plenvik_needs_static ${PLENVIK_ZLIB_ARCHIVE} ${PLENVIK_SZIP_ARCHIVE} ${PLENVIK_AEC_ARCHIVE})
    endif()
    set(plenvik_needs_shared z)
    if(PLENVIK_SZIP_LIBRARY)
      list(APPEND plenvik_needs_shared ${PLENVIK_SZIP_LIBRARY})
    endif()
    set(plenvik_probe_source ${PROJECT_SOURCE_DIR}/cmake/static-hdf5-probe)
    file(WRITE ${plenvik_archive_dir}/probe-streams.c
         "#include <stdio.h>\n"
         "__attribute__((visibility(\"hidden\"))) FILE* plenvik_archive_stdout;\n"
         "__attribute__((visibility(\"hidden\"))) FILE* plenvik_archive_stderr;\n")
    set(plenvik_probe_ok OFF)
    foreach(plenvik_kind IN ITEMS static shared)
      if(NOT plenvik_needs_${plenvik_kind})
        continue()
      endif()
      set(plenvik_probe_libraries ${plenvik_matio_archives} ${plenvik_needs_${plenvik_kind}} m
                                  ${CMAKE_DL_LIBS} -pthread)
      try_compile(plenvik_probe_${plenvik_kind}_linked ${plenvik_archive_dir}/probe-${plenvik_kind}
                  ${plenvik_probe_source} plenvik_static_hdf5_probe
                  CMAKE_FLAGS "-DPROBE_INCLUDE_DIRS=${PLENVIK_MATIO_INCLUDE_DIRS};${PLENVIK_HDF5_INCLUDE_DIRS}"
                              "-DPROBE_LIBRARIES=${plenvik_probe_libraries}"
                              "-DPROBE_STREAMS=${plenvik_archive_dir}/probe-streams.c"
                              "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
                  OUTPUT_VARIABLE plenvik_probe_output)
      file(WRITE ${plenvik_archive_dir}/probe-${plenvik_kind}.log "${plenvik_probe_output}")
      if(plenvik_probe_${plenvik_kind}_linked)
        set(plenvik_probe_ok ON)
        set(plenvik_needs_kind ${plenvik_kind})
        set(plenvik_matio_needs ${plenvik_needs_${plenvik_kind}} m ${CMAKE_DL_LIBS} Threads::Threads)
        break()
      endif()
    endforeach()
    if(NOT plenvik_probe_ok)
      set(plenvik_static_why "a module does not link them (see ${plenvik_archive_dir}/probe-shared.log)")
    endif()
  endif()
  if(NOT plenvik_static_why)
    add_library(plenvik_archive_streams STATIC ${PROJECT_SOURCE_DIR}/lib/sinks/archive_streams.cpp)
    set_target_properties(plenvik_archive_streams PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_library(plenvik_matio_archives INTERFACE)
    target_include_directories(plenvik_matio_archives INTERFACE
                               ${PLENVIK_MATIO_INCLUDE_DIRS} ${PLENVIK_HDF5_INCLUDE_DIRS})
    # The streams after the archives, which are what refer to them.
    target_link_libraries(plenvik_matio_archives INTERFACE ${plenvik_matio_archives}
                          plenvik_archive_streams ${plenvik_matio_needs})
    set(plenvik_matio_link plenvik_matio_archives)
    # For the test of what the module needs: zlib and szip from their
    # archives ("static") or shared.
    set(PLENVIK_STATIC_HDF5_NEEDS ${plenvik_needs_kind} CACHE INTERNAL "")
    message(STATUS "plenvik: matio and HDF5 linked into the MAT-file module from "
                   "${PLENVIK_MATIO_ARCHIVE} and ${PLENVIK_HDF5_ARCHIVE} "
                   "(zlib and szip: ${plenvik_needs_kind})")
  elseif(PLENVIK_STATIC_HDF5 STREQUAL "ON")
    message(FATAL_ERROR "PLENVIK_STATIC_HDF5=ON, but matio and HDF5 cannot be linked from "
                        "their archives: ${plenvik_static_why}")
  else()
    message(STATUS "plenvik: matio and HDF5 from their shared libraries: ${plenvik_static_why}")
  endif()
endif()
