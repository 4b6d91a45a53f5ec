#pragma once

// Opens a PDF in a PdfViewer on screen, moves to a page at a zoom, waits
// until the visible page images (and their sharper partial images) are in
// and grabs the viewer. Used by the pdfviewer_demo tool and by tests.
#include "idle_wait.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace pdf_viewer_shot {

struct Options {
  QString path;
  int page = 1;
  double zoom = 1;
  QSize viewSize{800, 1000};
  PdfViewerParams params{};
  int timeoutMs = 20000;
  // Image bytes unchanged this long count as done.
  int quietMs = 700;
  // Runs once the page images are in, before the grab; it may add widgets
  // over the viewer.
  std::function<void(PdfViewer&, PdfViewerController&)> beforeShot{};
};

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) { return idle_wait::until(done, timeoutMs); }

// The top of the page at the top of the view, horizontally centred on it.
inline QTransform pageTopMatrix(PdfViewerController& controller, int page, double zoom) {
  const QRectF rect = controller.layout().pageRects.at(static_cast<std::size_t>(page - 1));
  const QSizeF view = controller.viewSize();
  return controller.calcMatrixFor(QPointF(rect.center().x(), rect.top() + view.height() / 2 / zoom), zoom);
}

inline std::optional<QImage> shoot(Options options) {
  const auto controller = std::make_shared<PdfViewerController>();
  bool ready = false;
  options.params.viewerReadyCallback = [&ready](const auto&, auto&) { ready = true; };
  PdfViewer viewer(std::make_shared<PdfDocumentRefFile>(options.path), controller, options.params);
  viewer.resize(options.viewSize);
  viewer.show();
  if (!waitUntil([&ready] { return ready; }, options.timeoutMs)) return std::nullopt;
  controller->setValue(pageTopMatrix(*controller, std::clamp(options.page, 1, controller->pageCount()), options.zoom));
  qint64 bytes = -1;
  QElapsedTimer quiet;
  quiet.start();
  const bool settled = waitUntil(
      [&] {
        const qint64 now = controller->debugImageCacheBytes();
        if (now != bytes) {
          bytes = now;
          quiet.restart();
        }
        return bytes > 0 && quiet.elapsed() >= options.quietMs;
      },
      options.timeoutMs);
  if (!settled) return std::nullopt;
  if (options.beforeShot) {
    options.beforeShot(viewer, *controller);
    QElapsedTimer pause;
    pause.start();
    waitUntil([&pause] { return pause.elapsed() > 100; }, 1000);
  }
  return viewer.grab().toImage();
}

}  // namespace pdf_viewer_shot
