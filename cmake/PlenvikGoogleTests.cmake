# plenvik_add_gtests(TARGET [SHARDS N])
#
# Registers the GoogleTest program TARGET with CTest.
#
# A native build lists the program's tests and registers each one, so that
# CTest shows and times every case by its name.
#
# A cross build runs its programs through an emulator (Wine for Windows),
# where starting a process costs seconds and listing the tests means running
# every program at build time. There the program is registered whole, split
# into SHARDS parts (GoogleTest's own sharding) that CTest can run side by
# side; each part still prints every case's name and result.
#
# PLENVIK_TESTS_PER_CASE=OFF registers a native build's programs whole in the
# same way: a sanitized build spends most of its test time starting and
# ending a thousand instrumented processes, one per case.
include(GoogleTest)
option(PLENVIK_TESTS_PER_CASE "Register every GoogleTest case with CTest on its own (native builds)" ON)

function(plenvik_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS" "")
  if(NOT arg_SHARDS)
    set(arg_SHARDS 1)
  endif()
  if(NOT CMAKE_CROSSCOMPILING AND PLENVIK_TESTS_PER_CASE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  math(EXPR last_shard "${arg_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    set(name ${target})
    if(arg_SHARDS GREATER 1)
      set(name ${target}_part${shard})
    endif()
    # A test name given with a target's name runs through the emulator.
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
