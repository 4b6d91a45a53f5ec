#pragma once

#include "database/models/study_document.h"

#include <QTimer>
#include <QWidget>

#include <functional>

// One open document in the workspace's tab strip. A tap shows it, its close
// icon closes it, and holding it for half a second picks it up: the drag
// carries the document to the viewports of the document pane.
class DocumentTab : public QWidget {
 public:
  static constexpr int holdMillis = 500;

  struct Actions {
    std::function<void()> activate;
    std::function<void()> close;
  };

  DocumentTab(StudyDocument document, bool active, Actions actions, QWidget* parent = nullptr);

  const StudyDocument& document() const { return _document; }
  QRectF closeIconRect() const;
  // The picture that follows the pointer while the tab is dragged.
  QPixmap dragImage() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _startDrag();
  QFont _nameFont() const;

  StudyDocument _document;
  bool _active;
  Actions _actions;
  QTimer _hold;
  QPoint _pressAt;
  bool _dragging = false;
};
