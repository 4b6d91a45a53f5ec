#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A URL stored in a PDF file comes from outside: only web and mail links
// are handed to the system, and logs name no more than scheme and host,
// since queries may carry tokens.
class PdfExternalLink {
 public:
  // The strictly parsed http, https or mailto URL; none for anything else.
  static std::optional<QUrl> launchableUrl(const QString& text);
  // "https://example.com", or "mailto" alone; "invalid" when it does not parse.
  static QString describeForLog(const QString& text);
  // The URL as the confirmation shows it: the host in its ASCII form, so
  // that look-alike letters do not hide where it leads.
  static QString displayText(const QUrl& url);
};
