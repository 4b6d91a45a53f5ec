/*
 * Runs the stored paint function on every paint event and logs whatever it throws, so that no
 * exception passes into Qt's event dispatch.
 */
#include "folira/widgets/pdf_viewer_page_layer.h"

#include <QLoggingCategory>
#include <QPainter>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(pageLayerLog, "folira.viewer.pages")

}  // namespace

PdfViewerPageLayer::PdfViewerPageLayer(Paint paint, QWidget* parent) : QWidget(parent), _paint(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Qt does not clear the widget first, so the paint function has to fill the whole surface.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PdfViewerPageLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  try {
    _paint(painter);
  } catch (const std::exception& error) {
    qCWarning(pageLayerLog) << "page paint failed:" << error.what();
  } catch (...) {
    qCWarning(pageLayerLog) << "page paint failed";
  }
}
