#pragma once

#include "folira/widgets/pdf_viewer_params.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class InteractiveViewer;
class PdfDocumentRef;
class PdfViewerController;
class PdfViewerPageLayer;
class PdfViewerState;

// Shows the pages of one PDF document (with the blank and picture pages its
// owner places among them) in one scrolling and zooming view. The owner
// talks to it through its controller. It always starts at page 1; keys
// reach it once the owner has focused it.
//
// Children, bottom to top: the viewport with the page layer, then the
// owner's overlays; the loading or error banner instead while there is no
// document. Page text overlays and the link layer come above the viewport.
class PdfViewer : public QWidget {
  Q_OBJECT

 public:
  PdfViewer(std::shared_ptr<const PdfDocumentRef> documentRef, std::shared_ptr<PdfViewerController> controller,
            PdfViewerParams params, QWidget* parent = nullptr);
  static PdfViewer* file(const QString& path, std::shared_ptr<PdfViewerController> controller,
                         PdfViewerParams params, QWidget* parent = nullptr);
  ~PdfViewer() override;

  // A new configuration: another file loads it; the state keeps the
  // controller it attached first.
  void reconfigure(std::shared_ptr<const PdfDocumentRef> documentRef, std::shared_ptr<PdfViewerController> controller,
                   PdfViewerParams params);

  const std::shared_ptr<const PdfDocumentRef>& documentRef() const { return _documentRef; }
  const std::shared_ptr<PdfViewerController>& controller() const { return _controller; }
  const PdfViewerParams& params() const { return _params; }
  PdfViewerState& state() { return *_state; }
  InteractiveViewer& viewport() { return *_viewport; }
  PdfViewerPageLayer& pageLayer() { return *_pageLayer; }

  // Set by the state: a banner instead of the pages (none shows only the
  // background), or the pages.
  void showBanner(QWidget* banner);
  void showPages();
  // The owner's overlays over the pages; the old ones are deleted.
  void setOverlays(std::vector<QWidget*> overlays);
  QWidget* banner() const { return _banner; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleKey(QKeyEvent* event);
  void trackOverlayPointer(QEvent* event);

  std::shared_ptr<const PdfDocumentRef> _documentRef;
  std::shared_ptr<PdfViewerController> _controller;
  PdfViewerParams _params;
  std::unique_ptr<PdfViewerState> _state;
  InteractiveViewer* _viewport = nullptr;
  PdfViewerPageLayer* _pageLayer = nullptr;
  QPointer<QWidget> _banner;
  std::vector<QPointer<QWidget>> _overlays;
};
