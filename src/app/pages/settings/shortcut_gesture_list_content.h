#pragma once

#include <QWidget>

#include <memory>

class SettingsController;

// The panel "快捷手势": the two- and three-finger taps with the labels of
// their actions; a row opens its gesture's action list.
class ShortcutGestureListContent : public QWidget {
 public:
  ShortcutGestureListContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller,
                             QWidget* parent = nullptr);
};
