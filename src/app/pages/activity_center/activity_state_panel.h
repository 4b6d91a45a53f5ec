#pragma once

#include <QFrame>

#include <functional>
#include <optional>

// One state of the activity centre: a centred card at most 420 logical
// pixels wide with a large icon, a title, the description and, when a label
// and an action are given, a filled button.
class ActivityStatePanel : public QFrame {
 public:
  ActivityStatePanel(char32_t icon, const QString& title, const QString& description, const QString& buttonLabel = {},
                     std::function<void()> action = {}, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Follows the theme of where it is shown.
  void restyle();

  char32_t _icon;
  std::optional<bool> _styledDark;
  class QLabel* _badge;
  class QLabel* _title;
  class QLabel* _description;
};
