#pragma once

#include "pages/draw_demo/drawing_page_state.h"

#include <QWidget>

class QToolButton;

namespace draw_demo {

class DrawingCanvas;
class DrawingToolBar;

// The drawing board: an app bar with undo, redo, delete selection and a menu
// that clears the canvas; the canvas; the tool bar. Every change of its state
// ends in a rebuild of what shows it.
class DrawingPage : public QWidget {
 public:
  explicit DrawingPage(QWidget* parent = nullptr);

  const DrawingPageState& state() const { return _state; }

  void _onPointerDown(QPointF position, double pressure);
  void _onPointerMove(QPointF position, double pressure);
  void _onPointerUp();
  void _undo();
  void _redo();
  void _deleteSelected();
  void _clearCanvas();

 private:
  QWidget* _buildAppBar();
  DrawingToolBar* _buildToolBar();
  // Runs the change, then shows its outcome.
  template <typename Change>
  void _update(Change change);
  void _rebuild();

  DrawingPageState _state;
  QToolButton* _undoButton = nullptr;
  QToolButton* _redoButton = nullptr;
  QToolButton* _deleteButton = nullptr;
  DrawingCanvas* _canvas = nullptr;
  DrawingToolBar* _toolBar = nullptr;
};

}  // namespace draw_demo
