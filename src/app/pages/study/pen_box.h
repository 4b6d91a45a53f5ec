#pragma once

#include "controllers/pen_box_pen.h"
#include "pages/study/pen_box_travel.h"

#include <QCoroTask>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class DocumentController;
class DrawController;
class PageToolFactory;
class PdfToolController;
class PenBoxPenRow;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ToolPanelHost;

// The floating column of saved pens at the left edge of the document pane.
// A tap on a pen makes it the drawing pen; a tap on the pen in use opens
// its setting panel. The header collapses the box and drags it up and
// down; on release it snaps back to the left edge and its position, a
// fraction of its vertical travel, is stored across runs. A long press on
// a pen lifts it for reordering. Hidden while there is no pen, no
// activated document, or its position has not been read yet.
class PenBox : public QWidget {
 public:
  struct Services {
    std::shared_ptr<DrawController> draw;
    std::shared_ptr<PdfToolController> tools;
    std::shared_ptr<PageToolFactory> factory;
    std::shared_ptr<DocumentController> documents;
    ToolPanelHost* panels = nullptr;
  };
  static constexpr int snapMilliseconds = 280;

  // host: the stack over the viewports, within whose height the box travels.
  PenBox(QWidget& host, Services services);

  double verticalFactor() const { return _penBoxVerticalFactor; }
  bool isExpanded() const { return _isPenBoxExpanded; }
  bool isSnapping() const { return _penBoxSnapAnimation.state() == QAbstractAnimation::Running; }
  std::vector<PenBoxPenRow*> rows() const;
  QWidget& header() const { return *_header; }

  void toggleExpanded();
  QCoro::Task<> handlePenBoxPenTapAsync(PenBoxPen pen, QPoint globalAnchor);
  void startPenBoxDrag();
  void updatePenBoxDrag(QPointF delta);
  void finishPenBoxDrag();
  // to counts positions before the pen is taken out.
  void reorder(int from, int to);
  // Places the box from its state and the current sizes.
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> _loadPenBoxPositionAsync();
  void _rebuildRows();
  void _refreshSelection();
  void _refreshVisibility();
  void _scheduleLayoutMetrics();
  void _updatePenBoxLayoutMetrics();
  void _storeFactor(double factor);
  void _showDragging(bool dragging);
  void _paintDivider();
  double _penBoxBaseTop() const;
  double _penBoxVerticalRange() const;
  PenBoxTravel _travel() const;
  int _dropIndex(double y) const;

  QWidget& _host;
  Services _services;
  double _scale;
  QWidget* _header;
  QLabel* _title;
  QWidget* _divider;
  QScrollArea* _list;
  QWidget* _rowsArea;
  std::vector<PenBoxPenRow*> _rows;

  double _penBoxVerticalFactor = 0;
  QPointF _penBoxDragOffset;
  QVariantAnimation _penBoxSnapAnimation;
  double _penBoxHeight = 0;
  double _penBoxHostHeight = 0;
  bool _penBoxPositionLoaded = false;
  bool _isPenBoxDragging = false;
  bool _isPenBoxExpanded = true;
  bool _metricsScheduled = false;
};
