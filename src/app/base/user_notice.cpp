/*
 * Hands each notice to a single presenter function shared by the process; setting a new one
 * replaces the old, and null turns notices off.
 */
#include "base/user_notice.h"

namespace {

// A function-local static is ready at its first use, so a presenter can be installed from another
// file's static initialiser.
UserNotice::Presenter& presenterSlot() {
  static UserNotice::Presenter presenter = nullptr;
  return presenter;
}

}  // namespace

void UserNotice::success(const QString& text) { _present(Kind::success, text); }
void UserNotice::warn(const QString& text) { _present(Kind::warning, text); }
void UserNotice::error(const QString& text) { _present(Kind::error, text); }

void UserNotice::setPresenter(Presenter presenter) { presenterSlot() = presenter; }

void UserNotice::_present(Kind kind, const QString& text) {
  if (const Presenter presenter = presenterSlot()) presenter(kind, text);
}
