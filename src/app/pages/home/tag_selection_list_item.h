#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

#include "database/models/study_tag_definition.h"

class QLabel;
class QVariantAnimation;

// One row of the tag selection list. Swiping its front to the left uncovers
// "删除" behind it; a tap on the front selects or, while the row is open,
// closes it. Reordering is the list's work, through dragHandle().
class TagSelectionListItem : public QWidget {
 public:
  static constexpr int rowHeight = 54;
  static constexpr double deleteWidth = 88;

  TagSelectionListItem(StudyTagDefinition tag, bool selected, std::function<void()> onTap,
                       std::function<QCoro::Task<void>()> onDelete, QWidget* parent = nullptr);

  const StudyTagDefinition& tag() const { return _tag; }
  bool isSelected() const { return _selected; }
  QWidget* dragHandle() const { return _dragHandle; }
  // 0 closed, -deleteWidth open.
  double offset() const { return _offset; }

  // Where a swipe that ended here leaves the row: a known fling speed
  // decides, else how far it was pulled.
  static double settledOffset(double offset, std::optional<double> velocity);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _setOffset(double offset, bool animated);
  void _placeFront();
  std::optional<double> _releaseVelocity() const;

  StudyTagDefinition _tag;
  bool _selected;
  std::function<void()> _onTap;
  std::function<QCoro::Task<void>()> _onDelete;
  QWidget* _front;
  QWidget* _dragHandle;
  QVariantAnimation* _animation;
  double _offset = 0;
  double _shownOffset = 0;
  std::optional<QPointF> _pressAt;
  double _pressOffset = 0;
  bool _swiping = false;
  QPointF _lastMoveAt;
  double _lastVelocity = 0;
  QElapsedTimer _sinceLastMove;
};
