#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// A row of the about card: the label at the left and the value, when there
// is one, right-aligned in the rest of the row. A row with a tap action is
// one tap target ending in its icon (a chevron unless another is given);
// one without reacts to nothing and shows no icon.
class AboutInfoRow : public QWidget {
 public:
  struct Value {
    QString text;
    bool accent = false;
    bool multiLine = false;
  };

  AboutInfoRow(const QString& label, std::optional<Value> value, bool narrow, std::function<void()> onTap = {},
               std::optional<char32_t> trailingIcon = std::nullopt, QWidget* parent = nullptr);

  bool isTappable() const { return bool(_onTap); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _onTap;
};
