/*
 * Fills the transport settings from environment variables, falling back to the build's base
 * address and the struct's default waits.
 */
#include "api/http/server_transport_config.h"

#include <QtGlobal>

#ifndef VORAZO_SERVER_BASE_URL
// Used when the build defines no base address; the environment variable of the same name still
// comes first at run time.
#define VORAZO_SERVER_BASE_URL "https://server.vorazo.invalid"
#endif

namespace {

// Milliseconds from the variable, or the fallback when it is unset, not a whole number, zero or
// negative: "2500" gives 2500 ms, while "2s" and "0" keep the fallback.
std::chrono::milliseconds durationFromEnvironment(const char* name, std::chrono::milliseconds fallback) {
  bool ok = false;
  const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
  return ok && value > 0 ? std::chrono::milliseconds(value) : fallback;
}

}  // namespace

ServerTransportConfig ServerTransportConfig::fromEnvironment() {
  ServerTransportConfig config;
  config.baseUrl = QUrl(qEnvironmentVariable("VORAZO_SERVER_BASE_URL", QStringLiteral(VORAZO_SERVER_BASE_URL)));
  config.extraCaFile = qEnvironmentVariable("VORAZO_SERVER_CA_FILE");
  config.connectTimeout = durationFromEnvironment("VORAZO_HTTP_CONNECT_TIMEOUT_MS", config.connectTimeout);
  config.sendTimeout = durationFromEnvironment("VORAZO_HTTP_SEND_TIMEOUT_MS", config.sendTimeout);
  config.receiveTimeout = durationFromEnvironment("VORAZO_HTTP_RECEIVE_TIMEOUT_MS", config.receiveTimeout);
  return config;
}
