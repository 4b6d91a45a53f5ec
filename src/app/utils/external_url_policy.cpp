/*
 * Allows an address by its scheme and host: https with any host, http only with a host on the
 * fixed loopback list.
 */
#include "utils/external_url_policy.h"

namespace external_url_policy {

bool isLoopbackHost(const QString& host) {
  const QString normalized = host.trimmed().toLower();
  return normalized == QLatin1String("localhost") || normalized == QLatin1String("127.0.0.1") ||
         normalized == QLatin1String("0.0.0.0") || normalized == QLatin1String("::1");
}

bool isAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

}  // namespace external_url_policy
