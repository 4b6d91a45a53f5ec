/*
 * Maps a drag position to a zone, opens the dropped document accordingly and tints the zone
 * meanwhile. Left and right mean first and second half, so with stacked viewports they stand for
 * top and bottom.
 */
#include "pages/study/document_drop_zone.h"

#include "controllers/document_controller.h"

#include <QPainter>

namespace {

const QColor kTint = QColor::fromRgba(qRgba(0xF4, 0x43, 0x36, 40));

}  // namespace

DocumentDropZone documentDropZoneAt(QPointF position, QSizeF viewport, int viewportCount, bool stacked) {
  if (viewportCount >= 2) return DocumentDropZone::whole;
  // The exact middle belongs to the second half: at a width of 800, x = 400 gives right and 399
  // gives left.
  const bool secondHalf = stacked ? position.y() >= viewport.height() / 2 : position.x() >= viewport.width() / 2;
  return secondHalf ? DocumentDropZone::right : DocumentDropZone::left;
}

QCoro::Task<void> openDroppedDocumentAsync(std::shared_ptr<DocumentController> documents, StudyDocument dropped,
                                           int viewport, DocumentDropZone zone) {
  if (zone == DocumentDropZone::left) {
    // The shown document has to be read and moved before the dropped one takes its place. For
    // viewport 0 the shown one opens in 1, then the dropped one in 0.
    if (const auto shown = documents->activatedDocument()) {
      co_await documents->openDocumentAsync(*shown, false, viewport + 1);
    }
    co_await documents->openDocumentAsync(std::move(dropped), false, viewport);
  } else if (zone != DocumentDropZone::none) {
    co_await documents->openDocumentAsync(std::move(dropped), false,
                                          zone == DocumentDropZone::right ? viewport + 1 : viewport);
  }
}

DocumentDropZoneOverlay::DocumentDropZoneOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("document_drop_zone"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void DocumentDropZoneOverlay::show(DocumentDropZone zone, bool stacked) {
  _zone = zone;
  _stacked = stacked;
  // The zone none hides the overlay.
  setVisible(zone != DocumentDropZone::none);
  raise();
  update();
}

void DocumentDropZoneOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF whole(rect());
  const QRectF first = _stacked ? QRectF(0, 0, whole.width(), whole.height() / 2)
                                : QRectF(0, 0, whole.width() / 2, whole.height());
  // The second half is the first shifted by its own size; whole fills both.
  const QRectF second = _stacked ? first.translated(0, first.height()) : first.translated(first.width(), 0);
  if (_zone == DocumentDropZone::left || _zone == DocumentDropZone::whole) painter.fillRect(first, kTint);
  if (_zone == DocumentDropZone::right || _zone == DocumentDropZone::whole) painter.fillRect(second, kTint);
}
