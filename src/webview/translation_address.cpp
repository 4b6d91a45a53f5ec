/*
 * Chooses the address of the translation site, builds the page address for a text, and compares
 * the origins of two addresses. The environment variable wins when isAcceptable allows it;
 * otherwise the compiled-in default is used.
 */
#include "webview/translation_address.h"

#include <QHostAddress>
#include <QtGlobal>

#ifndef VORAZO_TRANSLATION_URL
// A build may define its own default, which must be a string literal for QStringLiteral.
#define VORAZO_TRANSLATION_URL "https://fanyi.baidu.com"
#endif

namespace translation_address {

namespace {

bool isLoopback(const QString& host) {
  // QHostAddress parses numeric addresses only and looks up no names, so localhost is compared by
  // name.
  if (host == QStringLiteral("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isAcceptable(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  return address.scheme() == QStringLiteral("https") ||
         (address.scheme() == QStringLiteral("http") && isLoopback(address.host()));
}

QUrl fromEnvironment() {
  const QUrl configured(qEnvironmentVariable("VORAZO_TRANSLATION_URL"));
  // An unset variable gives an address without a host, which fails the check and leads to the
  // default.
  return isAcceptable(configured) ? configured : QUrl(QStringLiteral(VORAZO_TRANSLATION_URL));
}

QUrl pageFor(const QUrl& address, const QString& text) {
  QUrl page = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  page.setPath(QStringLiteral("/m/trans"));
  // As encodeURIComponent: everything but letters, digits and - _ . ! ~ * ' ( )
  // is written as %XX; StrictMode keeps the query as it is given.
  page.setQuery(QStringLiteral("from=en&to=zh&query=") + QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")),
                QUrl::StrictMode);
  return page;
}

bool isSameOrigin(const QUrl& url, const QUrl& address) {
  // A missing port counts as the scheme's default, so an https address without a port matches the
  // same one with 443.
  return url.scheme() == address.scheme() && url.host().compare(address.host(), Qt::CaseInsensitive) == 0 &&
         url.port(url.scheme() == QStringLiteral("https") ? 443 : 80) ==
             address.port(address.scheme() == QStringLiteral("https") ? 443 : 80);
}

}  // namespace translation_address
