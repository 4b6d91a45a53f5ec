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
# changes when a target doubles in size. A batch is a file of the build that
# includes its sources by paths relative to itself, the same in every clone.
# It is written once the folder's CMakeLists has run, when every source and
# its properties are known; a source with flags of its own compiles alone.
function(vorazo_unity_groups target)
  if(VORAZO_UNITY_BUILD)
    # A deferred call reads its arguments when it runs: the name goes in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vorazo_write_unity_batches [[${target}]])")
  endif()
endfunction()

function(vorazo_write_unity_batches target)
  vorazo_batchable_sources(batchable ${target})
  list(LENGTH batchable count)
  vorazo_unity_group_count(groups ${count})
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}")
  foreach(source IN LISTS batchable)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(MD5 digest "${relative}")
    string(SUBSTRING "${digest}" 0 6 head)
    math(EXPR group "0x${head} % ${groups}")
    file(RELATIVE_PATH from_batch "${batch_dir}" "${source}")
    list(APPEND members_${group} "${source}")
    string(APPEND includes_${group} "#include \"${from_batch}\"\n")
  endforeach()
  math(EXPR last "${groups} - 1")
  foreach(group RANGE ${last})
    list(LENGTH members_${group} size)
    if(size GREATER 1)
      set(batch "${batch_dir}/${group}.cpp")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${includes_${group}}")
      set_source_files_properties(${members_${group}} PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE "${batch}")
    endif()
  endforeach()
endfunction()

# The target's own .cpp files that have no flags, include folders or
# precompiled-header choice of their own.
function(vorazo_batchable_sources out target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(batchable "")
  foreach(source IN LISTS sources)
    get_filename_component(source "${source}" ABSOLUTE)
    set(alone FALSE)
    foreach(property GENERATED SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(value "${source}" ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND batchable "${source}")
    endif()
  endforeach()
  set(${out} ${batchable} PARENT_SCOPE)
endfunction()

# About eight sources a batch, in a power of two of batches.
function(vorazo_unity_group_count out count)
  math(EXPR wanted "${count} / 8")
  set(groups 1)
  while(groups LESS_EQUAL wanted)
    math(EXPR groups "${groups} * 2")
  endwhile()
  if(groups GREATER 1)
    math(EXPR groups "${groups} / 2")
  endif()
  set(${out} ${groups} PARENT_SCOPE)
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
  vorazo_path_from_program(test_source_dir ${name} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VORAZO_TEST_SOURCE_DIR="${test_source_dir}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Qt6::Test)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest>)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# A path as the program of a target finds it from its own folder
# (tests/support/program_folder.h): no folder of the clone is compiled in,
# so a second clone's build takes the first one's compiled objects.
function(vorazo_path_from_program out program path)
  set(${out} "$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${program}>>" PARENT_SCOPE)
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
