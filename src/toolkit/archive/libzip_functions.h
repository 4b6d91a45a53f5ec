#pragma once

#include "toolkit/system/lazy_library.h"

#include <zip.h>

// The functions of libzip the program calls.
#define VORAZO_LIBZIP_FUNCTIONS(X)    \
  X(zip_open)                         \
  X(zip_open_from_source)             \
  X(zip_close)                        \
  X(zip_discard)                      \
  X(zip_strerror)                     \
  X(zip_error_init)                   \
  X(zip_error_init_with_code)         \
  X(zip_error_strerror)               \
  X(zip_error_fini)                   \
  X(zip_get_num_entries)              \
  X(zip_name_locate)                  \
  X(zip_stat_init)                    \
  X(zip_stat_index)                   \
  X(zip_file_get_external_attributes) \
  X(zip_fopen_index)                  \
  X(zip_fread)                        \
  X(zip_fclose)                       \
  X(zip_source_buffer_create)         \
  X(zip_source_file)                  \
  X(zip_source_free)                  \
  X(zip_file_add)                     \
  X(zip_dir_add)

namespace tk {

// libzip (and the libcrypto it needs), opened at its first use: packages
// are read and written long after the first frame.
struct LibzipFunctions {
  VORAZO_LIBZIP_FUNCTIONS(VORAZO_LAZY_FUNCTION_MEMBER)
};

// Opens the library on the first call, from any thread; throws
// std::runtime_error when it or one of its functions is missing.
const LibzipFunctions& libzip();

}  // namespace tk
