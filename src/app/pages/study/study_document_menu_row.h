#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QMimeData;
class QToolButton;

// One 40-pixel row of the document list: a name cut with an ellipsis,
// buttons at its end and, for a row that can be reordered, a drag handle
// in its last 32 pixels. A tap runs the row's action; a row with a drag
// payload can be dragged out of the list.
class StudyDocumentMenuRow : public QWidget {
 public:
  static constexpr int rowHeight = 40;
  static constexpr int handleWidth = 32;

  struct Reorder {
    std::function<void(QPoint globalPos)> start;
    std::function<void(QPoint globalPos)> move;
    std::function<void()> end;
  };

  StudyDocumentMenuRow(QWidget* parent, const QString& name, const QColor& textColor, const QColor& background,
                       const QColor& border);

  void addLeadingIcon(const QIcon& icon, int size);
  void addBadge(const QString& text, const QColor& textColor, const QColor& background);
  QToolButton* addButton(const QIcon& icon, const QString& objectName, const QString& tooltip,
                         std::function<void()> action);
  void setTapAction(std::function<void()> action) { _tap = std::move(action); }
  // Dragged, the row carries the payload and shows the text in blue, bold, 25 pixels.
  void setDragPayload(std::function<QMimeData*()> payload, const QString& dragText);
  void setReorderHandle(const QIcon& icon, Reorder reorder);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool _onHandle(QPoint pos) const;
  void _startDrag(QPoint grabbedAt);
  void _elideName();

  QHBoxLayout* _layout;
  QLabel* _name;
  QString _fullName;
  QColor _background;
  QColor _border;
  std::function<void()> _tap;
  std::function<QMimeData*()> _dragPayload;
  QString _dragText;
  std::optional<Reorder> _reorder;
  QLabel* _handle = nullptr;
  QPoint _pressPos;
  bool _pressed = false;
  bool _reordering = false;
};
