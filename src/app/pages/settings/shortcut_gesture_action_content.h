#pragma once

#include <QWidget>

#include <memory>

class SettingsController;

// The actions a finger tap can run, the bound one checked; a row binds its
// action to the gesture shown (the two-finger tap when none is selected).
class ShortcutGestureActionContent : public QWidget {
 public:
  ShortcutGestureActionContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller,
                               QWidget* parent = nullptr);
};
