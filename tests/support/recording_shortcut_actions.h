#pragma once

// Stands in for the workspace's shortcut actions: it notes each action it
// is asked to run, as "<action> <source>", and runs none.
#include "pages/study/shortcuts/shortcut_gesture_controller.h"

#include <QStringList>

namespace tk::test {

class RecordingShortcutActions : public ShortcutGestureController {
 public:
  RecordingShortcutActions() : ShortcutGestureController({}) {}
  void onInit() override {}
  void onClose() override {}
  QCoro::Task<> executeActionAsync(ShortcutGestureAction action, QString source) override {
    runs << shortcutGestureActionName(action) + " " + source;
    co_return;
  }
  QStringList runs;
};

}  // namespace tk::test
