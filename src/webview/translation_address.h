#pragma once

#include <QString>
#include <QUrl>

// Where the translation page is served: the build's address, or the one
// VORAZO_TRANSLATION_URL names. Only https, or http to this machine's
// loopback address (a test server), is taken; any other address falls
// back to the build's.
namespace translation_address {

QUrl fromEnvironment();
// The address when it may serve the page; none otherwise.
bool isAcceptable(const QUrl& address);
// The page for the text: the address, "/m/trans?from=en&to=zh&query=" and
// the text encoded as a URI component.
QUrl pageFor(const QUrl& address, const QString& text);
// Whether a navigation may happen inside the view: only to the address's
// own scheme, host and port.
bool isSameOrigin(const QUrl& url, const QUrl& address);

}  // namespace translation_address
