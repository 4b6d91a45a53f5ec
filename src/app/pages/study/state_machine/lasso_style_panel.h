#pragma once

#include "controllers/tool_palette.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LassoStyleColorSlot;
class QLabel;
class QPushButton;
class QSlider;

// The floating panel "样式工具" that restyles the handwriting of a lasso
// selection: a width slider, colour slots, cancel and confirm. It covers
// its context's window: a press outside the panel never reaches the page
// and is handed on. It holds no edit state: its owner rebuilds it from
// the edit after every change. Positions are window coordinates.
class LassoStylePanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 320;
  static constexpr int defaultHeight = 360;

  struct View {
    double strokeWidth = 0;
    // False when the selection has no stroke to widen.
    bool widthEditable = true;
    PaletteColors slots;
    std::optional<int> chosen;
    std::optional<QPointF> position;
    // The panel takes no input.
    bool busy = false;
  };
  struct Actions {
    std::function<void(double)> strokeWidthChanged;
    std::function<void(int)> slotTapped;
    std::function<void()> cancel;
    std::function<void()> confirm;
    std::function<void()> pressedOutside;
    // The header was dragged to put the panel here.
    std::function<void(QPointF)> moved;
  };

  LassoStylePanel(QWidget& context, Actions actions);

  void rebuild(const View& view);
  // Where a panel rests until it is dragged: near the bottom right.
  static QPointF defaultPosition(QSize window);
  // A drag of the header by delta from position, kept inside the window.
  static QPointF draggedPosition(QPointF position, QPointF delta, QSize window);

  QWidget* surface() const { return _surface; }
  QWidget* header() const { return _header; }
  QLabel* widthLabel() const { return _widthLabel; }
  QSlider* widthSlider() const { return _slider; }
  std::vector<LassoStyleColorSlot*> colorSlots() const { return _slots; }
  QPushButton* cancelButton() const { return _cancel; }
  QPushButton* confirmButton() const { return _confirm; }
  // The panel's place now, for dialogs opened beside it.
  QPointF position() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void _buildSurface();
  void _rebuildSlots(const View& view);

  Actions _actions;
  QWidget* _surface = nullptr;
  QWidget* _header = nullptr;
  QLabel* _widthLabel = nullptr;
  QSlider* _slider = nullptr;
  QWidget* _slotArea = nullptr;
  std::vector<LassoStyleColorSlot*> _slots;
  QPushButton* _cancel = nullptr;
  QPushButton* _confirm = nullptr;
  std::optional<QPointF> _dragFrom;
};
