# Compiles through ccache, whose cache is the user's (~/.cache/ccache unless
# CCACHE_DIR or ccache's own configuration says otherwise), so that a second
# clone of the same commit on the same machine, CI's among them, reuses
# what the first compiled.
find_program(CCACHE_PROGRAM ccache)
if(NOT CCACHE_PROGRAM)
  return()
endif()

# Paths under the folder that holds both the sources and the build reach the
# cache relative to the compiler's working folder, so they are the same in
# every clone; the working folder itself is left out of the key for the same
# reason (the line tables then name the folder of the clone that compiled).
function(vorazo_common_folder out first second)
  set(folder "${first}")
  string(FIND "${second}/" "${folder}/" at)
  while(NOT folder STREQUAL "/" AND NOT at EQUAL 0)
    get_filename_component(folder "${folder}" DIRECTORY)
    string(FIND "${second}/" "${folder}/" at)
  endwhile()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
vorazo_common_folder(ccache_base_dir "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")

# A precompiled header holds the defines and the time it was made; the cache
# compares the header's contents instead, and a checkout's fresh file times
# do not keep it from taking a result.
set(launcher ${CMAKE_COMMAND} -E env
  CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  CCACHE_BASEDIR=${ccache_base_dir} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # CMake passes the precompiled header to Clang behind -Xclang, where ccache
  # (4.7) does not make its path relative; the driver's own -include and
  # -include-pch it does. The file gets an extension the driver does not look
  # for beside an -include, or it would read the stale header while making
  # the new one. The header made carries no time stamp and embeds the files
  # it was made of: a clone that takes it from the cache then compiles with
  # it even after the clone that made it is gone.
  set(CMAKE_PCH_EXTENSION .pchx)
  set(pch_language_C c-header)
  set(pch_language_CXX c++-header)
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE> -include <PCH_HEADER>)
    set(CMAKE_${lang}_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -Xclang -fno-pch-timestamp
        -Xclang -fmodules-embed-all-files -include <PCH_HEADER> -x ${pch_language_${lang}})
  endforeach()
endif()
