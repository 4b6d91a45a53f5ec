#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CommandManager;
class PdfCardController;
class QGridLayout;
class QVBoxLayout;
class ToolAutoExtractToolbar;

// The colour and display style of the selected card extract: the sixteen
// palette colours and the three styles, over a faint veil of the window. It
// stays open after each choice and rebuilds from the card store; a tap
// beside it closes it.
class ExtractStylePanel : public QWidget {
 public:
  static constexpr int wideWidth = 328;
  static constexpr int narrowScreen = 360;
  static constexpr int veilAlpha = 15;

  ExtractStylePanel(QWidget& window, ToolAutoExtractToolbar& toolbar);

  // Does nothing without a selected card and content; ends when closed.
  static QCoro::Task<void> showAsync(QWidget& context, ToolAutoExtractToolbar& toolbar);
  static int panelWidthFor(int screenWidth);

  QWidget& panel() const { return *_panel; }
  void rebuild();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> _pickColorAsync(QRgb color);
  QCoro::Task<void> _pickStyleAsync(int style);
  void _place();

  std::weak_ptr<ToolAutoExtractToolbar> _toolbar;
  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<CommandManager> _commands;
  QWidget* _panel;
  QVBoxLayout* _content;
};
