#pragma once

#include <QWidget>

#include <functional>

// One state of the activity centre: a centred card at most 420 logical
// pixels wide with a large icon, a title, the description and, when a label
// and an action are given, a filled button.
class ActivityStatePanel : public QWidget {
 public:
  ActivityStatePanel(char32_t icon, const QString& title, const QString& description, const QString& buttonLabel = {},
                     std::function<void()> action = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
