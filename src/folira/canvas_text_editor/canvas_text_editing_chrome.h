#pragma once

#include "toolkit/rx/subscription.h"
#include "toolkit/ui/frame_scheduler.h"

#include <QObject>

class QWidget;
class TextEditorController;

// Keeps the chrome around an editing view in step with its controller: the
// controller's chrome flags, whether the clipboard holds text to paste while
// the menu is asked for, and whether the app is in front. It draws nothing
// of its own; each change of its state asks the view to repaint, at most
// once a frame however many notices arrive.
class CanvasTextEditingChrome : public QObject {
 public:
  CanvasTextEditingChrome(TextEditorController& controller, QWidget& child);
  ~CanvasTextEditingChrome() override;

  bool clipboardHasText() const { return _clipboardHasText; }
  bool isAppResumed() const { return _isAppResumed; }
  bool isRefreshScheduled() const { return _refreshScheduled; }
  // Active is resumed, hidden and suspended are paused; an inactive app
  // (another window in front) keeps its chrome.
  void handleApplicationState(Qt::ApplicationState state);

 private:
  void _refresh();
  void _rebuild();
  void _checkClipboard();

  TextEditorController& _controller;
  QWidget& _child;
  tk::FrameScheduler _frames;
  tk::Subscription _chromeSubscription;
  bool _clipboardHasText = false;
  bool _isAppResumed = true;
  bool _refreshScheduled = false;
};
