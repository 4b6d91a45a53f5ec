/*
 * Hands a see-through widget's paint to a callback and tracks what was asked for but not yet
 * painted: requests add to the region, a paint subtracts what it covered.
 */
#include "pages/study/pdf_tool_viewport_overlay.h"

#include <QDebug>
#include <QPaintEvent>
#include <QPainter>

PdfToolViewportOverlay::PdfToolViewportOverlay(Painter painter, QWidget* parent)
    : QWidget(parent), _painter(std::move(painter)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
}

void PdfToolViewportOverlay::requestRepaint(const QRegion& region) {
  _pending += region;
  update(region);
}

void PdfToolViewportOverlay::paintEvent(QPaintEvent* event) {
  _pending -= event->region();
  QPainter canvas(this);
  // Qt does not support exceptions leaving an event handler, so they end here.
  try {
    _painter(canvas, size());
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("[PdfView] tool overlay paint failed: ") + QString::fromUtf8(error.what());
  }
}
