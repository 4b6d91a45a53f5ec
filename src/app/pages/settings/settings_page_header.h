#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// The bar at the top of every settings panel: a back button at the left,
// the title centred, and a divider line under it.
class SettingsPageHeader : public QWidget {
 public:
  SettingsPageHeader(const QString& title, bool narrow, std::function<void()> onBack, QWidget* parent = nullptr);

  QAbstractButton* backButton() const { return _back; }
  // A button at the right end, in place of the space that balances the
  // back button.
  void setTrailing(QAbstractButton* button);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _back;
};

// A round outlined button with an icon and a tooltip.
class SettingsRoundButton : public QAbstractButton {
 public:
  SettingsRoundButton(char32_t glyph, const QString& tooltip, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _glyph;
};

// The round button with a left chevron.
class SettingsBackButton : public SettingsRoundButton {
 public:
  explicit SettingsBackButton(QWidget* parent = nullptr);
};
