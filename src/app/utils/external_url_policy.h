#pragma once

#include <QUrl>

// Which server-given addresses the system may open or fetch. Handlers of
// other schemes (file:, smb:, custom ones) can start programs, so only
// https is taken; plain http only on a loopback host, which no real
// server uses and the loopback test server does.
namespace external_url_policy {

bool isLoopbackHost(const QString& host);
bool isAllowed(const QUrl& url);

}  // namespace external_url_policy
