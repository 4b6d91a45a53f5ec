#pragma once

#include "toolkit/system/lazy_library.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

// The functions of libcrypto the program calls.
#define VORAZO_OPEN_SSL_FUNCTIONS(X) \
  X(EVP_CIPHER_CTX_new)              \
  X(EVP_CIPHER_CTX_free)             \
  X(EVP_CIPHER_CTX_ctrl)             \
  X(EVP_CipherInit_ex)               \
  X(EVP_CipherUpdate)                \
  X(EVP_CipherFinal_ex)              \
  X(EVP_EncryptInit_ex)              \
  X(EVP_EncryptUpdate)               \
  X(EVP_EncryptFinal_ex)             \
  X(EVP_DecryptInit_ex)              \
  X(EVP_DecryptUpdate)               \
  X(EVP_DecryptFinal_ex)             \
  X(EVP_MD_CTX_new)                  \
  X(EVP_MD_CTX_free)                 \
  X(EVP_DigestInit_ex)               \
  X(EVP_DigestUpdate)                \
  X(EVP_DigestFinal_ex)              \
  X(EVP_aes_256_cbc)                 \
  X(EVP_aes_256_gcm)                 \
  X(EVP_sha256)                      \
  X(OPENSSL_cleanse)

namespace tk {

// libcrypto, opened at its first use: ciphers and digests serve packages,
// sync and the account's secret, none of which the first frame needs.
struct OpenSslFunctions {
  VORAZO_OPEN_SSL_FUNCTIONS(VORAZO_LAZY_FUNCTION_MEMBER)
};

// Opens the library on the first call, from any thread; throws
// std::runtime_error when it or one of its functions is missing.
const OpenSslFunctions& openSsl();

}  // namespace tk
