#pragma once

#include <QString>

// The short notices that operations show over the current screen when they
// end. Code under the screens shows them through here; the widget that
// draws them installs itself as their presenter as the library loads.
// Without a presenter a notice is dropped.
class UserNotice {
 public:
  enum class Kind { success, warning, error };
  using Presenter = void (*)(Kind kind, const QString& text);

  static void success(const QString& text);
  static void warn(const QString& text);
  static void error(const QString& text);

  static void setPresenter(Presenter presenter);

 private:
  static void _present(Kind kind, const QString& text);
};
