#pragma once

#include "pages/home/home_dialog.h"

// A home dialog in the settings panels' look: the panel colour with an
// outline, and labels that keep their own sizes and colours.
class SettingsDialog : public HomeDialog {
 public:
  explicit SettingsDialog(const QString& title, int maxWidth, QWidget* parent = nullptr);

 protected:
  void restyle() override;
  // Rules of a dialog's own parts, in the current theme.
  virtual QString extraStyleSheet() const { return QString(); }
};
