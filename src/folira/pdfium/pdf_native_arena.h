#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <span>
#include <vector>

// Native buffers handed to PDFium during one save (font bytes, text,
// pixels); all of them are released together when the save ends, whether
// it succeeded or failed.
class PdfNativeArena {
 public:
  std::span<unsigned char> copy(const QByteArray& bytes);
  // The text's UTF-16 code units followed by a 0 unit.
  const unsigned short* utf16(const QString& text);

 private:
  std::span<unsigned char> allocate(std::size_t size);

  std::vector<std::unique_ptr<unsigned char[]>> _buffers;
};
