#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class EasedValue;

// One entry of a home menu: an optional icon box, the label on one line cut
// with an ellipsis, and, when selected, a check mark; the selected entry
// takes the accent and its background. Clicking calls onClick. The hover
// highlight eases in and out.
class HomePopoverRow : public QWidget {
 public:
  struct Look {
    std::optional<char32_t> glyph;
    bool selected = false;
    bool showCheck = false;
    QColor accent;
    QColor selectedBackground;
    int height = 40;
    // Drawn small at the glyph's lower right; 0 for none.
    char32_t arrow = 0;
  };

  static constexpr int lookMillis = 140;

  HomePopoverRow(QString label, Look look, std::function<void()> onClick, QWidget* parent = nullptr);

  const QString& label() const { return _label; }
  bool isSelected() const { return _look.selected; }
  void click() { _onClick(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString _label;
  Look _look;
  std::function<void()> _onClick;
  EasedValue* _hover;
};
