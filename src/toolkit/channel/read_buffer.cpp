/*
 * Holds the checks behind reading a message: bounds, alignment, leftover bytes and a budget of
 * values. Reads pass through take(), which advances the position only after require() accepts the
 * size.
 */
#include "toolkit/channel/read_buffer.h"

#include "toolkit/channel/channel_codec_error.h"

#include <string>

namespace tk {

// Padding counts from the start of the message, not from a memory address: at position 5 with
// alignment 8, 3 bytes are skipped.
void ReadBuffer::alignTo(qsizetype alignment) {
  const qsizetype misalignment = _position % alignment;
  if (misalignment != 0) take(alignment - misalignment);
}

void ReadBuffer::require(qsizetype count, qsizetype itemSize) const {
  // With 20 bytes left and 8-byte items, 20 / 8 gives 2, so a count of 3 raises.
  const qsizetype remaining = _data.size() - _position;
  // Divide rather than multiply: a claimed count must not overflow the check.
  if (count < 0 || (count > 0 && itemSize > 0 && count > remaining / itemSize)) {
    throw ChannelCodecError("message truncated: " + std::to_string(count) + " item(s) of " +
                            std::to_string(itemSize) + " byte(s) needed at offset " + std::to_string(_position) +
                            ", " + std::to_string(remaining) + " left");
  }
}

void ReadBuffer::requireEnd() const {
  if (hasRemaining()) {
    throw ChannelCodecError(std::to_string(_data.size() - _position) + " stray byte(s) after the message at offset " +
                            std::to_string(_position));
  }
}

void ReadBuffer::spendValues(qsizetype count) {
  // Checked before subtracting, so a refused count leaves the budget unchanged.
  if (count > _valuesLeft) throw ChannelCodecError("message holds more values than its reader takes");
  _valuesLeft -= count;
}

// Returns a view into the message without copying, valid only as long as the underlying bytes.
QByteArrayView ReadBuffer::take(qsizetype count) {
  require(count);
  const QByteArrayView bytes = _data.sliced(_position, count);
  _position += count;
  return bytes;
}

}  // namespace tk
