/*
 * Builds the banner as a single rich-text label. The error's description and the stack trace are
 * escaped before they join the markup, and the error's type decides whether the password note is
 * added.
 */
#include "folira/widgets/pdf_error_widget.h"

#include "folira/pdfium/pdf_exception.h"
#include "toolkit/async/error_router.h"

#include <QLabel>
#include <QPalette>

#ifndef VORAZO_PDF_VIEWER_DOCS_URL
// A build may define its own address; it has to be a string literal, since QStringLiteral takes
// nothing else.
#define VORAZO_PDF_VIEWER_DOCS_URL "https://vorazo.app/docs/pdf-viewer#errorBannerBuilder"
#endif

namespace {

// An exception_ptr shows its type only by being thrown again. The null test comes first because
// rethrowing a null pointer is undefined; subclasses of the password exception match as well.
bool isPasswordError(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const PdfPasswordException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Escaping has to come before the line breaks are put in, or their own angle brackets would be
// escaped and shown as text.
QString escaped(const QString& text) { return text.toHtmlEscaped().replace('\n', "<br>"); }

QString bannerHtml(std::exception_ptr error, const std::optional<QString>& stackTrace) {
  QString html = QStringLiteral(
      "<div style='color:white; font-size:20px;'>"
      "<span style='color:#FFEB3B; font-size:50px;'>&#x26A0;</span>");
  html += escaped(" " + tk::ErrorRouter::describe(error) + "\n\n");
  if (stackTrace) html += "<span style='font-size:14px;'>" + escaped(*stackTrace) + "</span>";
  if (isPasswordError(error))
    html += "<span style='color:#FFEB3B; font-style:italic; font-size:14px;'>" +
            escaped(QStringLiteral("\n***On Windows, PDFium could not report errors correctly and every error is "
                                   "recognized as password error.")) +
            "</span>";
  html += escaped(QStringLiteral("\n\n")) + "<a style='color:white;' href='" + pdfErrorBannerDocsUrl().toHtmlEscaped() +
          "'>To replace the error banner, set PdfViewerParams.errorBannerBuilder.</a></div>";
  return html;
}

}  // namespace

QString pdfErrorBannerDocsUrl() { return QStringLiteral(VORAZO_PDF_VIEWER_DOCS_URL); }

QWidget* pdfErrorWidget(QWidget* parent, std::exception_ptr error, std::optional<QString> stackTrace) {
  auto* banner = new QLabel(parent);
  banner->setObjectName(QStringLiteral("pdfErrorBanner"));
  // Without this a child label would show its parent's background instead of the Window colour set
  // below.
  banner->setAutoFillBackground(true);
  QPalette palette = banner->palette();
  palette.setColor(QPalette::Window, QColor(0x21, 0x96, 0xF3));
  banner->setPalette(palette);
  banner->setAlignment(Qt::AlignCenter);
  banner->setWordWrap(true);
  // Set explicitly, as the label's default format guesses from the text whether it is rich.
  banner->setTextFormat(Qt::RichText);
  banner->setTextInteractionFlags(Qt::TextBrowserInteraction);
  banner->setOpenExternalLinks(true);
  banner->setText(bannerHtml(error, stackTrace));
  return banner;
}
