#pragma once

#include <QCoroTask>

// Switches off the native stylus inputs of canvas text editors when an
// editor closes. Calls that overlap share one deactivation; with no editor
// input bound (this platform) each completes at once.
class NativeStylusTextInputProxy {
 public:
  static QCoro::Task<> deactivateAllNativeInputsAsync();
};
