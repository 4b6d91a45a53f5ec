# Shared settings of every target: warnings on, and the exact float results
# that stroke geometry relies on (no fused multiply-add contraction).
function(vorazo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter -ffp-contract=off)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  vorazo_unity_groups(${target})
endfunction()

# A unity batch is chosen by a hash of the file's path rather than by its
# place in the sorted list, so a new file never moves the others into new
# batches (where their file-local names could clash). The batch count only
# changes when a target doubles in size.
function(vorazo_unity_groups target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  math(EXPR wanted "${count} / 8")
  if(wanted LESS 2)
    return()
  endif()
  set(groups 1)
  while(groups LESS_EQUAL wanted)
    math(EXPR groups "${groups} * 2")
  endwhile()
  math(EXPR groups "${groups} / 2")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(MD5 digest "${relative}")
    string(SUBSTRING "${digest}" 0 6 head)
    math(EXPR group "0x${head} % ${groups}")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${target}_${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# A library whose sources are every .cpp under its folder; new files need no
# CMake edit, so parallel work on separate folders does not collide here.
function(vorazo_glob_sources out dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# One test executable per library area: every .cpp under the folder.
function(vorazo_test_executable name dir)
  vorazo_glob_sources(sources ${dir})
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  vorazo_target_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VORAZO_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Qt6::Test)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest>)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# The name a shared library is opened by at run time: its SONAME where the
# file has one (libcrypto.so.3 for the libcrypto.so the build found), else
# its file name.
function(vorazo_runtime_file_name out library)
  file(REAL_PATH "${library}" resolved)
  get_filename_component(name "${resolved}" NAME)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(READ_ELF "${resolved}" SONAME soname)
    if(soname)
      set(name "${soname}")
    endif()
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()
