#pragma once

#include "folira/widgets/pdf_viewer_controller.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// A draggable thumb over one edge of a viewer: it shows where the visible
// part lies in the document and scrolls the view when dragged. Its parent
// must cover the same area as the viewer; it shows nothing while the
// controller is not ready or there is nothing to scroll.
class PdfViewerScrollThumb : public QWidget {
  Q_OBJECT

 public:
  enum class Orientation { left, right, top, bottom };
  // Builds the thumb's face for the current page; none keeps the default
  // face (a white rounded box with the page number).
  using ThumbBuilder = std::function<QWidget*(QWidget* parent, QSizeF thumbSize, std::optional<int> pageNumber,
                                              PdfViewerController& controller)>;

  PdfViewerScrollThumb(std::shared_ptr<PdfViewerController> controller, Orientation orientation, QSizeF thumbSize,
                       double margin, QWidget* parent, ThumbBuilder thumbBuilder = {});
  ~PdfViewerScrollThumb() override;

  // What the thumb's place depends on.
  struct View {
    QRectF visible;
    QSizeF documentSize;
    double zoom = 1;
    QMarginsF boundaryMargin;
  };
  // The thumb's offset along its track (from the top for a vertical thumb,
  // from the left for a horizontal one); none when it is not shown.
  static std::optional<double> thumbPosition(Orientation orientation, const View& view, QSizeF thumbSize);
  // The matrix that puts the thumb at `trackPoint` along its track.
  static QTransform matrixForThumbAt(Orientation orientation, const View& view, QSizeF thumbSize,
                                     const QTransform& matrix, double trackPoint);

  // Repositions the thumb for the controller's current view.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isVertical() const;
  std::optional<View> currentView() const;
  double alongTrack(QPointF parentPoint) const;
  void buildFace();

  std::shared_ptr<PdfViewerController> _controller;
  Orientation _orientation;
  QSizeF _thumbSize;
  double _margin;
  ThumbBuilder _thumbBuilder;
  QPointer<QWidget> _face;
  std::optional<int> _facePage;
  // The viewer settles its current page after the view has moved.
  QTimer _pageCheck;
  double _panStartOffset = 0;
  PdfViewerControllerListener _listener;
};
