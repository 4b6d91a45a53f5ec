#pragma once

#include <QColor>
#include <QFrame>

#include <functional>

class QPushButton;

// One door of the sync and backup tab: the space's icon on its tint, title,
// description and a button; without an action the button is disabled. Its
// text is scaled by textScale.
class SyncBackupActionCard : public QFrame {
 public:
  SyncBackupActionCard(char32_t icon, QColor accent, const QString& title, const QString& description,
                       const QString& buttonLabel, std::function<void()> action, double textScale = 1.0,
                       QWidget* parent = nullptr);

  QPushButton* button() const { return _button; }

 protected:
  // Painted rather than styled, so that its texts follow the theme.
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _accent;
  QPushButton* _button;
};
