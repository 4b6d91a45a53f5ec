/*
 * Gives a study set a cover made from a PDF's first page. The set is checked, the page is rendered
 * to PNG bytes, the set is checked again, and only then is the cover stored. Opening the file,
 * rendering and scaling are separate steps, and the document is closed before the image is
 * encoded.
 */
#include "services/import/pdf_first_page_cover.h"

#include "controllers/study_controller.h"
#include "folira/pdfium/pdf_document.h"
#include "toolkit/async/error_router.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLongestSidePixels = 1024;
constexpr double kMaxScale = 0.5;

bool isUsableSide(double side) { return std::isfinite(side) && side > 0; }

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QCoro::Task<QImage> renderFirstPageAsync(const PdfDocument& document) {
  if (document.pages().empty()) co_return QImage();
  const std::shared_ptr<PdfPage> page = document.pages().front();
  const QSizeF size = page->size();
  const double scale = PdfFirstPageCover::renderScale(size.width(), size.height());
  // Rounding down keeps the longer side within 1024 pixels. A page of 595 by 842 points is
  // rendered at 297 by 421.
  const auto image = co_await page->render(
      {.fullHeight = std::floor(size.height() * scale), .fullWidth = std::floor(size.width() * scale)});
  if (!image) co_return QImage();
  const QImage rendered = co_await image->createImage(false);
  // The QImage has to be created before the rendered page is released.
  image->dispose();
  co_return rendered;
}

}  // namespace

// The cap decides for ordinary pages: 1024 / 842 is above 0.5, so 0.5 applies. A page of 4096 by
// 2048 points gets 0.25, which makes 1024 by 512 pixels. The check on the sides also prevents a
// division by zero.
double PdfFirstPageCover::renderScale(double width, double height) {
  if (!isUsableSide(width) || !isUsableSide(height)) return kMaxScale;
  return std::min(kMaxScale, kLongestSidePixels / std::max(width, height));
}

QCoro::Task<std::optional<QByteArray>> PdfFirstPageCover::renderAsync(QString pdfFile) {
  std::shared_ptr<PdfDocument> document;
  try {
    document = co_await PdfDocument::openFile(pdfFile);
  } catch (...) {
    qDebug().noquote() << QStringLiteral("封面未生成: ") + tk::ErrorRouter::describe(std::current_exception());
    co_return std::nullopt;
  }
  const QImage image = co_await renderFirstPageAsync(*document);
  co_await document->dispose();
  // Covers both a document without pages and a page that gave no rendering.
  if (image.isNull()) co_return std::nullopt;
  co_return pngOf(image);
}

QCoro::Task<bool> PdfFirstPageCover::applyIfDefaultAsync(std::shared_ptr<StudyController> studies,
                                                        QString studySetId, QString pdfFile) {
  // Checked before rendering too, so that a set with its own cover costs no PDF work. The shared
  // pointer keeps the controller alive across the waits, which the helper's plain reference relies
  // on.
  if (!co_await _usesDefaultCoverAsync(*studies, studySetId)) co_return false;
  const std::optional<QByteArray> bytes = co_await renderAsync(pdfFile);
  // The user may have chosen a cover while the page was rendered.
  if (!bytes || !co_await _usesDefaultCoverAsync(*studies, studySetId)) co_return false;
  co_return co_await studies->updateStudySetCoverFromBytesAsync(studySetId, *bytes);
}

QCoro::Task<bool> PdfFirstPageCover::_usesDefaultCoverAsync(StudyController& studies, const QString& studySetId) {
  // The set is looked up afresh on each call, so the second check sees changes made meanwhile. A
  // set no longer found counts as not having the default cover.
  const std::optional<StudySet> studySet = co_await studies.findStudySetByIdAsync(studySetId);
  co_return studySet && StudyController::usesDefaultCover(*studySet);
}
