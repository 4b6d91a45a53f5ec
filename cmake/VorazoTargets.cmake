# Shared settings of every target: warnings on, and the exact float results
# that stroke geometry relies on (no fused multiply-add contraction).
function(vorazo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter -ffp-contract=off)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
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
