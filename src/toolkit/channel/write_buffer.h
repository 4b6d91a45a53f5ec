#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <type_traits>
#include <vector>

namespace tk {

// Bytes of a codec message as they are written: little-endian numbers and
// zero padding up to an alignment counted from the start of the message.
class WriteBuffer {
 public:
  void putUint8(quint8 byte) { _bytes.append(char(byte)); }

  template <typename T>
    requires std::is_arithmetic_v<T>
  void putScalar(T value) {
    putElements(&value, 1);
  }

  template <typename T>
    requires std::is_arithmetic_v<T>
  void putArray(const std::vector<T>& values) {
    putElements(values.data(), qsizetype(values.size()));
  }

  void putBytes(QByteArrayView bytes) { _bytes.append(bytes); }

  void alignTo(qsizetype alignment) {
    const qsizetype misalignment = _bytes.size() % alignment;
    if (misalignment != 0) _bytes.append(alignment - misalignment, '\0');
  }

  QByteArray take() { return std::move(_bytes); }

 private:
  template <typename T>
  void putElements(const T* values, qsizetype count) {
    if (count == 0) return;
    const qsizetype start = _bytes.size();
    _bytes.resize(start + count * qsizetype(sizeof(T)));
    qToLittleEndian<T>(values, count, _bytes.data() + start);
  }

  QByteArray _bytes;
};

}  // namespace tk
