#pragma once

#include <QString>
#include <optional>
#include <string>

namespace tk::fsrs {

// ISO 8601 times of card states, as milliseconds since the epoch (UTC).
class UtcTimeText {
 public:
  // "2025-05-03T01:41:00.000Z": always milliseconds, always "Z".
  static QString format(qint64 millisSinceEpoch);
  static std::string formatAscii(qint64 millisSinceEpoch);
  // Accepts a fraction of any length (digits beyond milliseconds are
  // dropped) and "Z", an offset "+hh:mm" or none (read as UTC); nothing for
  // any other text.
  static std::optional<qint64> parse(const QString& text);
};

}  // namespace tk::fsrs
