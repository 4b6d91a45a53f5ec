#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <limits>
#include <type_traits>
#include <vector>

namespace tk {

// Reads a codec message front to back. Every read checks the remaining
// length first and raises ChannelCodecError rather than read past the end.
class ReadBuffer {
 public:
  explicit ReadBuffer(QByteArrayView data) : _data(data) {}

  quint8 getUint8() { return quint8(take(1)[0]); }

  template <typename T>
    requires std::is_arithmetic_v<T>
  T getScalar() {
    return qFromLittleEndian<T>(take(sizeof(T)).data());
  }

  template <typename T>
    requires std::is_arithmetic_v<T>
  std::vector<T> getArray(qsizetype count) {
    require(count, sizeof(T));
    if (count == 0) return {};
    std::vector<T> values(count);
    qFromLittleEndian<T>(take(count * qsizetype(sizeof(T))).data(), count, values.data());
    return values;
  }

  QByteArrayView getBytes(qsizetype count) { return take(count); }

  void alignTo(qsizetype alignment);

  // Raises unless count items of itemSize bytes each are left; lets callers
  // refuse a claimed size before they allocate for it.
  void require(qsizetype count, qsizetype itemSize = 1) const;

  // Raises when bytes are left after what the message holds.
  void requireEnd() const;
  // Values may be far larger in memory than in the message: a one-byte
  // null becomes a whole value. Readers of untrusted bytes set how many
  // values they take; spending more raises.
  void limitValues(qsizetype limit) { _valuesLeft = limit; }
  void spendValues(qsizetype count);

  qsizetype position() const { return _position; }
  bool hasRemaining() const { return _position < _data.size(); }

 private:
  QByteArrayView take(qsizetype count);

  QByteArrayView _data;
  qsizetype _position = 0;
  qsizetype _valuesLeft = std::numeric_limits<qsizetype>::max();
};

}  // namespace tk
