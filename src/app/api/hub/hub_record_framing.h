#pragma once

#include <QString>
#include <QStringList>

// The hub's JSON protocol carries records that each end with the character
// 0x1E; one WebSocket message may hold several records, or part of one.
class HubRecordFraming {
 public:
  static constexpr QChar kSeparator{0x1E};

  static QString frame(const QString& record) { return record + kSeparator; }

  // Appends the received text and takes every record completed by it; an
  // unfinished tail waits for the next message.
  QStringList take(const QString& received);

 private:
  QString _buffer;
};
