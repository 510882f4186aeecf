# Fails when a folder of lib/ includes a header of a folder above it, so that
# every arrow between folders keeps pointing down. Run as
#   cmake -DSOURCE_DIR=<checkout> -P scripts/check-layers.cmake
#
# The floors, lowest first; folders on one floor know nothing of each other.
# A public header (include/plenvik/NAME.h) belongs to the folder that holds
# lib/*/NAME.cpp; one with no such source is a plain type and lies below all.
# Tests and the test helpers stand above everything they test.
set(floors
  "platform"
  "simd"
  "values"
  "scan"
  "definition"
  "sinks"
  "binary,delimited"
  "driver"
  "testing")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check-layers: give -DSOURCE_DIR=<checkout>")
endif()
set(lib "${SOURCE_DIR}/lib")

set(level 0)
foreach(floor IN LISTS floors)
  string(REPLACE "," ";" floor_folders "${floor}")
  foreach(folder IN LISTS floor_folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${lib}" "${lib}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${lib}/${folder}" AND NOT DEFINED level_of_${folder})
    list(APPEND faults "lib/${folder}/ has no floor: place it in scripts/check-layers.cmake")
  endif()
endforeach()

# The owner of each public header that has a source in lib/.
file(GLOB_RECURSE sources RELATIVE "${lib}" "${lib}/*.cpp")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME_WE)
  get_filename_component(folder "${source}" DIRECTORY)
  if(EXISTS "${SOURCE_DIR}/include/plenvik/${name}.h")
    set(owner_of_${name} "${folder}")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE "${lib}" "${lib}/*.cpp" "${lib}/*.h")
foreach(file IN LISTS files)
  if(file MATCHES "_test\\.cpp$")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(NOT DEFINED level_of_${folder})
    continue()
  endif()
  file(STRINGS "${lib}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    set(target "")
    if(header MATCHES "^plenvik/([^/]+)\\.h$")
      if(DEFINED owner_of_${CMAKE_MATCH_1})
        set(target "${owner_of_${CMAKE_MATCH_1}}")
      endif()
    elseif(header MATCHES "^([^/]+)/")
      set(target "${CMAKE_MATCH_1}")
    endif()
    if(target STREQUAL "" OR target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED level_of_${target})
      list(APPEND faults "lib/${file} includes ${header}, of no known folder")
    elseif(NOT level_of_${target} LESS level_of_${folder})
      list(APPEND faults
           "lib/${file} (${folder}/) includes ${header} (${target}/), which is not below it")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Arrows that point up between the library's folders:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "check-layers: ${count} files of lib/ include only from below")
