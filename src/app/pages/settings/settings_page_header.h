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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _back;
};

// A round outlined button with a left chevron.
class SettingsBackButton : public QAbstractButton {
 public:
  explicit SettingsBackButton(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
