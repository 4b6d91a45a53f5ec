#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The three date forms of HTTP headers, all in UTC: "Sun, 06 Nov 1994
// 08:49:37 GMT" (the preferred one), "Sunday, 06-Nov-94 08:49:37 GMT" and
// asctime's "Sun Nov  6 08:49:37 1994". Qt's RFC 2822 reader refuses the
// "GMT" zone name of the first, so they are read here.
std::optional<QDateTime> parseHttpDate(const QString& text);
