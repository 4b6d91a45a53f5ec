#pragma once

#include "toolkit/channel/channel_value.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tk {

// A failure that the serving side of a method channel reports: it travels as
// an error envelope and is raised again on the calling side.
class PlatformException : public std::runtime_error {
 public:
  explicit PlatformException(QString code, std::optional<QString> message = std::nullopt, ChannelValue details = {});

  const QString& code() const { return _code; }
  const std::optional<QString>& message() const { return _message; }
  const ChannelValue& details() const { return _details; }

 private:
  QString _code;
  std::optional<QString> _message;
  ChannelValue _details;
};

}  // namespace tk
