#pragma once

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CommandManager;
class PdfCardController;
struct DocCardContentEx;
struct DocCardWithDetail;
class QGridLayout;
class QVBoxLayout;
class ToolAutoExtractToolbar;

// The colour of a card and the display style of one of its extracts: the
// sixteen palette colours and the three styles, over a faint veil of the
// window. It stays open after each choice and rebuilds from what its source
// reads; a tap beside it closes it.
class ExtractStylePanel : public QWidget {
 public:
  static constexpr int wideWidth = 328;
  static constexpr int narrowScreen = 360;
  static constexpr int veilAlpha = 15;

  // Read at every rebuild. Without a card the panel shows nothing; without
  // a content only the colours, marked by the card's colour.
  struct Source {
    std::function<std::shared_ptr<DocCardWithDetail>()> card;
    std::function<std::shared_ptr<DocCardContentEx>()> content;
    // Told of a colour before it is stored.
    std::function<void(QRgb colour)> onColorChosen;
  };

  // The selected card extract of the tool bar's card store.
  ExtractStylePanel(QWidget& window, ToolAutoExtractToolbar& toolbar);
  ExtractStylePanel(QWidget& window, Source source);

  // Does nothing without a selected card and content; ends when closed.
  static QCoro::Task<void> showAsync(QWidget& context, ToolAutoExtractToolbar& toolbar);
  // Does nothing without a card; ends when closed.
  static QCoro::Task<void> showAsync(QWidget& context, Source source);
  static int panelWidthFor(int screenWidth);

  QWidget& panel() const { return *_panel; }
  void rebuild();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _addStyleRow(const DocCardContentEx& content, QRgb current);
  QCoro::Task<void> _pickColorAsync(QRgb color);
  QCoro::Task<void> _pickStyleAsync(int style);
  void _place();

  static Source _selectedCardSource(ToolAutoExtractToolbar& toolbar);

  Source _source;
  std::shared_ptr<CommandManager> _commands;
  QWidget* _panel;
  QVBoxLayout* _content;
};
