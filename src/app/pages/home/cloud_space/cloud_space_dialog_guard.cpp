/*
 * One static flag, created on first use, backs the whole class; begin passes on what set returns.
 */
#include "pages/home/cloud_space/cloud_space_dialog_guard.h"

bool CloudSpaceDialogGuard::begin() { return held().set(true); }

void CloudSpaceDialogGuard::end() { held().set(false); }

bool CloudSpaceDialogGuard::isHeld() { return held().value(); }

tk::Rx<bool>& CloudSpaceDialogGuard::held() {
  static tk::Rx<bool> flag{false};
  return flag;
}
