#pragma once

#include "toolkit/system/lazy_library.h"

#include <zinnia.h>

// The functions of libzinnia the recogniser calls.
#define VORAZO_ZINNIA_FUNCTIONS(X) \
  X(zinnia_recognizer_new)         \
  X(zinnia_recognizer_open)        \
  X(zinnia_recognizer_strerror)    \
  X(zinnia_recognizer_classify)    \
  X(zinnia_recognizer_destroy)     \
  X(zinnia_character_new)          \
  X(zinnia_character_set_width)    \
  X(zinnia_character_set_height)   \
  X(zinnia_character_add)          \
  X(zinnia_character_destroy)      \
  X(zinnia_result_size)            \
  X(zinnia_result_value)           \
  X(zinnia_result_score)           \
  X(zinnia_result_destroy)

// libzinnia, opened at the first recognition instead of with the program.
struct ZinniaFunctions {
  VORAZO_ZINNIA_FUNCTIONS(VORAZO_LAZY_FUNCTION_MEMBER)
};

// Opens the library on the first call, from any thread; throws
// std::runtime_error when it or one of its functions is missing.
const ZinniaFunctions& libzinnia();
