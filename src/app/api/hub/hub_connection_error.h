#pragma once

#include <QString>

#include <stdexcept>

// A hub connection that could not be opened or was refused: the negotiation
// answer, the WebSocket upgrade or the handshake failed.
class HubConnectionError : public std::runtime_error {
 public:
  explicit HubConnectionError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
