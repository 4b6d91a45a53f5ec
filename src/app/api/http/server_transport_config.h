#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Where the server transport sends and how long it waits. Built from the
// build's settings, each of which the environment may override (tests point
// it at their loopback server and shorten the waits):
//   VORAZO_SERVER_BASE_URL, VORAZO_SERVER_CA_FILE (an extra trusted CA, PEM),
//   VORAZO_HTTP_CONNECT_TIMEOUT_MS, VORAZO_HTTP_SEND_TIMEOUT_MS,
//   VORAZO_HTTP_RECEIVE_TIMEOUT_MS.
struct ServerTransportConfig {
  QUrl baseUrl;
  QString extraCaFile;
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds sendTimeout{10000};
  std::chrono::milliseconds receiveTimeout{15000};

  static ServerTransportConfig fromEnvironment();
};
