#include "pages/home/cloud_space/cloud_space_dialog_guard.h"

namespace {

bool held = false;

}  // namespace

bool CloudSpaceDialogGuard::begin() {
  if (held) return false;
  held = true;
  return true;
}

void CloudSpaceDialogGuard::end() { held = false; }

bool CloudSpaceDialogGuard::isHeld() { return held; }
