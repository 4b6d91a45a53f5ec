#pragma once

#include "database/models/tape.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"

#include <QPointer>

#include <map>
#include <optional>
#include <set>

class DrawController;
class FloatingToolBar;
class TapeController;

// The tape page tool: a drag on a page lays a memory tape (a strip of the
// set width, snapped level within 5 degrees, or the rectangle spanned by
// the drag), a tap on a tape covers or reveals it, and a long press offers
// to delete it. Adding and deleting go through the command manager; cover
// and reveal are not undoable. Two fingers pan the page instead. Selected
// text boxes and pictures move and resize as in the base tool.
class ToolAddTage : public ToolSingleDrawObjectTransform {
 public:
  static constexpr double tapSlop = 10;
  static constexpr qint64 tapMs = 300;
  static constexpr qint64 longPressMs = 450;
  static constexpr double snapDegrees = 5;
  static constexpr double minimumLineLength = 10;
  static inline const QString deleteLabel = QStringLiteral("删除胶带");

  // The controllers come from the container.
  ToolAddTage();

  PageToolKind kind() const override { return PageToolKind::tape; }
  void entry() override;
  void leave() override;
  void pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                   const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerMove(const DrawingPointerEvent& event, const QString& filePathName, PdfViewerController& controller,
                   int viewportIndex) override;
  void pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                 const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerCancel(const DrawingPointerEvent& event) override;
  void draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
            PdfViewerController& controller, int viewportIndex, bool invertCanvasColors = false,
            bool darkMode = false) const override;

  // A level end when the strip runs within 5 degrees of horizontal.
  static QPointF calculateAdjustEnd(QPointF start, QPointF end);
  // The newest tape under the point on a visible layer, or none; a tape on
  // a locked layer is not hit (and the locked current layer is told).
  std::optional<Tape> tapeAt(QPointF globalPoint, const QString& filePathName, PdfViewerController& controller);
  FloatingToolBar* tapeToolbarForTest() const;

 private:
  enum class GestureState { none, addingTapping };
  struct ViewportData {
    // Compared only: the viewer may be gone.
    const PdfViewerController* viewer = nullptr;
    std::weak_ptr<PdfViewerController> shared;
    // Document coordinates; the page is its 1-based place in the layout (0:
    // none).
    QPointF startPoint;
    int startPage = 0;
    QPointF currentPoint;
    int currentPage = 0;
    QPointF downPosition;
    // Milliseconds of the pointer clock.
    qint64 downTime = 0;
    std::set<int> pointers;
    GestureState state = GestureState::none;
  };

  bool _isDrawingPointer(PointerKind kind) const;
  bool _isTapPointer(PointerKind kind) const;
  bool _isTransforming() const { return transformState != SingleObjectTransformState::none; }
  static int _pageAt(const PdfViewerController& controller, QPointF document);
  // The strip being drawn, in document coordinates; none when empty.
  std::optional<QPainterPath> _previewPath(const ViewportData& data) const;
  std::optional<Tape> _buildTape(const ViewportData& data, PdfViewerController& controller, const StudySet& studySet,
                                 const QString& filePathName);
  QCoro::Task<void> _storeAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer);
  QCoro::Task<void> _toggleAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer);
  void _showTapeToolbar(QWidget* context, const Tape& tape, QPointF globalPoint, PdfViewerController& controller);
  void _hideTapeToolbar();
  void _resetToolStates();

  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<TapeController> _tapes;
  std::map<int, ViewportData> _data;
  QPointer<FloatingToolBar> _toolbar;
};
