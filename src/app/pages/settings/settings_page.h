#pragma once

#include "models/settings_panel.h"

#include <QWidget>

#include <memory>

class SettingsController;

// The settings screen: one panel at a time, chosen by the controller's
// panel and changed with a cross-fade. Below 760 pixels the panel fills the
// page; wider it stands in a centred box with corners and an outline.
class SettingsPage : public QWidget {
 public:
  static constexpr int compactWidth = 760;
  static constexpr int fadeMillis = 220;

  explicit SettingsPage(QWidget* parent = nullptr);

  QWidget* panelFrame() const { return _frame; }
  QWidget* content() const { return _content; }
  bool isCompact() const { return _compact; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showPanel(SettingsPanel panel, bool animated);
  QWidget* buildPanel(SettingsPanel panel);
  void placeFrame();

  std::shared_ptr<SettingsController> _controller;
  QWidget* _frame;
  QWidget* _content = nullptr;
  bool _compact = false;
  bool _narrow = false;
};
