#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class ToolbarTapBarrier;

// The six beautify fonts, each named in its own typeface; the current one
// in the accent colour with a check mark. A choice or a tap outside closes
// it.
class RealtimeBeautifyFontMenu : public QWidget {
 public:
  static constexpr int rowHeight = 36;

  RealtimeBeautifyFontMenu(QWidget& overlay, const QString& currentFamily, std::function<void(QString)> choose,
                           std::function<void()> close);
  ~RealtimeBeautifyFontMenu() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<ToolbarTapBarrier> _outsideTap;
};
