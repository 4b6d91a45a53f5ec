#pragma once

#include "toolkit/system/lazy_library.h"

#include <qrencode.h>

// The functions of libqrencode the QR code view calls.
#define VORAZO_QRENCODE_FUNCTIONS(X) \
  X(QRcode_encodeString8bit)         \
  X(QRcode_free)

// libqrencode, opened when the first QR code is drawn instead of with the
// program.
struct QrencodeFunctions {
  VORAZO_QRENCODE_FUNCTIONS(VORAZO_LAZY_FUNCTION_MEMBER)
};

// Opens the library on the first call, from any thread; throws
// std::runtime_error when it or one of its functions is missing.
const QrencodeFunctions& libqrencode();
