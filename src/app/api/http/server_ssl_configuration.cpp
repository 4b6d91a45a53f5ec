/*
 * Starts from Qt's default TLS settings and, when a CA file is configured, appends its PEM
 * certificates to the authorities.
 */
#include "api/http/server_ssl_configuration.h"

#include <QSslCertificate>

QSslConfiguration serverSslConfiguration(const QString& extraCaFile) {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  if (extraCaFile.isEmpty()) return ssl;
  auto authorities = ssl.caCertificates();
  authorities += QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
  ssl.setCaCertificates(authorities);
  return ssl;
}
