#pragma once

#include "pages/study/realtime_beautify_font_menu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class RealtimeBeautifyController;
class ToolbarTapBarrier;
class QLabel;

// The settings of realtime beautification, 300 pixels wide under its
// tool-bar control: the font, the unify switch and the size and spacing
// sliders, which move the controller's values live and store them when
// the drag ends. A tap outside closes it.
class RealtimeBeautifyPanel : public QWidget {
 public:
  static constexpr int panelWidth = 300;

  RealtimeBeautifyPanel(QWidget& overlay, std::shared_ptr<RealtimeBeautifyController> controller,
                        std::function<void()> close);
  ~RealtimeBeautifyPanel() override;

  // The panel's top left in window coordinates, its right edge under the
  // control's and at least 12 pixels inside the window.
  static QPoint placement(int windowWidth, QRect controlInWindow);

  void showUnder(const QWidget& control);
  void showFontMenu();
  void hideFontMenu();
  RealtimeBeautifyFontMenu* fontMenu() const { return _fontMenu; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* _buildFontField();
  void _refreshFontField();
  void _applyColors();

  QWidget& _overlay;
  std::shared_ptr<RealtimeBeautifyController> _controller;
  QWidget* _fontField = nullptr;
  QLabel* _fontName = nullptr;
  QLabel* _fontArrow = nullptr;
  QLabel* _heading = nullptr;
  QLabel* _fontLabel = nullptr;
  QPointer<RealtimeBeautifyFontMenu> _fontMenu;
  std::unique_ptr<ToolbarTapBarrier> _outsideTap;
};
