#include "folira/widgets/pdf_viewer_page_layer.h"

#include "folira/widgets/pdf_viewer_guard.h"

#include <QLoggingCategory>
#include <QPainter>


namespace {

Q_LOGGING_CATEGORY(pageLayerLog, "folira.viewer.pages")

}  // namespace

PdfViewerPageLayer::PdfViewerPageLayer(Paint paint, QWidget* parent) : QWidget(parent), _paint(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PdfViewerPageLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  runGuardedInViewer(pageLayerLog, "page paint", [&] { _paint(painter); });
}
