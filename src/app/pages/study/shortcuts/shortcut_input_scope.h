#pragma once

#include "models/shortcut_binding.h"
#include "services/shortcuts/shortcut_press_recognizer.h"
#include "services/shortcuts/stylus_button_tracker.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/ui/pointer_event_data.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// Makes the user's shortcuts work on the study workspace page: it reads the
// keys that reach the page, the stylus barrel buttons over its canvases and
// the pen-key and pencil channels, finds the binding of each trigger (or the
// built-in Ctrl+Z undo and Ctrl+Y redo), tells single from double presses,
// waits while a pointer is down on a canvas, and runs the action through
// the workspace's ShortcutGestureController, one at a time. Shortcuts do
// nothing while a text field or a canvas text editor has focus, while the
// page is not the current route or the application is not focused, and
// while neither the document view nor the mind-map view is shown.
class ShortcutInputScope : public QObject {
 public:
  // The page owns the scope; it is the current scope until another starts
  // or it ends.
  explicit ShortcutInputScope(QWidget* page);
  ~ShortcutInputScope() override;

  // Open canvas text editors; shortcuts rest while any is open. Raising it
  // resets the current scope.
  static int textEditorCount();
  static void setTextEditorCount(int count);
  // A canvas's pointer event, for the current scope; nothing without one.
  static void handleCanvasPointer(const tk::PointerEventData& event);
  static ShortcutInputScope* current();

  bool isAvailable() const { return _available(); }
  const QList<ShortcutBinding>& bindings() const { return _bindings; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _available() const;
  bool _isPageCurrentRoute() const;
  void _checkAvailability();
  // Tells whether the key event is consumed.
  bool _handleKey(const QKeyEvent& event);
  void _handleTrigger(const ShortcutTrigger& trigger);
  void _handlePointer(const tk::PointerEventData& event);
  std::optional<ShortcutBinding> _findBinding(const ShortcutTrigger& trigger, ShortcutTapCount tapCount) const;
  static std::optional<ShortcutBinding> _defaultBinding(const ShortcutTrigger& trigger);
  void _due(const ShortcutBinding& binding);
  void _schedule(const ShortcutBinding& binding);
  QCoro::Task<> _execute(ShortcutBinding binding);
  void _flush();
  QCoro::Task<> _reload();
  void _reset();
  void _dropPending();
  bool _isKeyForPage(QObject* watched) const;

  QPointer<QWidget> _page;
  StylusButtonTracker _stylusTracker;
  QSet<int> _canvasPointers;
  QList<ShortcutBinding> _bindings;
  std::optional<ShortcutBinding> _pendingBinding;
  bool _focused = true;
  bool _shown = false;
  bool _executing = false;
  int _loadGeneration = 0;
  ShortcutPressRecognizer _pressRecognizer;
  std::function<void()> _removePencilListener;
  std::function<void()> _removePenKeyListener;
  tk::Subscription _revision;
};
