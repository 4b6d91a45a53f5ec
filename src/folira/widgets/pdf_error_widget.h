#pragma once

#include <QString>

#include <exception>
#include <optional>

class QWidget;

// Where the error banner's link leads: the page that tells how to give the
// viewer a banner of one's own.
QString pdfErrorBannerDocsUrl();

// The viewer's default error banner: the error's text in white on blue,
// the stack trace when there is one, a note when the error is a password
// error, and a link to the documentation of the banner setting. The text
// can be selected; the link opens in the system browser.
QWidget* pdfErrorWidget(QWidget* parent, std::exception_ptr error, std::optional<QString> stackTrace = std::nullopt);
