/*
 * Parses link text strictly and decides by its scheme and host what may be opened, logged or
 * displayed.
 */
#include "pages/study/pdf_external_link.h"

std::optional<QUrl> PdfExternalLink::launchableUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  // A mail link has no host, so its path, the recipient, must be present instead; a bare "mailto:"
  // is turned down.
  if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? std::nullopt : std::optional(url);
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
  return std::nullopt;
}

QString PdfExternalLink::describeForLog(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return QStringLiteral("invalid");
  if (url.host().isEmpty()) return url.scheme().toLower();
  // Port, user name, path and query are left out, and EncodeUnicode writes an international host
  // in its ASCII form.
  return url.scheme().toLower() + QStringLiteral("://") + url.host(QUrl::EncodeUnicode);
}

QString PdfExternalLink::displayText(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded);
}
