/*
 * Owns raw buffers that stay at fixed addresses until the arena is destroyed.
 */
#include "folira/pdfium/pdf_native_arena.h"

#include <cstring>

std::span<unsigned char> PdfNativeArena::allocate(std::size_t size) {
  // Contents start uninitialised, so callers must fill them. Growth of the vector moves the owning
  // pointers, not the buffers, so earlier spans stay valid.
  _buffers.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
  return {_buffers.back().get(), size};
}

std::span<unsigned char> PdfNativeArena::copy(const QByteArray& bytes) {
  const std::span<unsigned char> buffer = allocate(std::size_t(bytes.size()));
  if (!buffer.empty()) std::memcpy(buffer.data(), bytes.constData(), buffer.size());
  return buffer;
}

const unsigned short* PdfNativeArena::utf16(const QString& text) {
  const std::size_t units = std::size_t(text.size());
  // "ab" takes (2 + 1) × 2 = 6 bytes.
  const std::span<unsigned char> buffer = allocate((units + 1) * sizeof(unsigned short));
  auto* result = reinterpret_cast<unsigned short*>(buffer.data());
  std::memcpy(result, text.utf16(), units * sizeof(unsigned short));
  result[units] = 0;
  return result;
}
