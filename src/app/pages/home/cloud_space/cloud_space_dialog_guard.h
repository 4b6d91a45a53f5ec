#pragma once

#include "toolkit/rx/rx.h"

// At most one cloud space dialog is being prepared or shown: the flag is
// taken from the tap until the dialog has closed, so a second tap on either
// space's card does nothing meanwhile.
class CloudSpaceDialogGuard {
 public:
  // Ends the hold however the opening ends.
  struct Release {
    ~Release() { end(); }
  };

  // True when the caller may open its dialog; it then holds the flag until
  // end().
  static bool begin();
  static void end();
  static bool isHeld();
  // The flag, for the cards that turn disabled while it is held.
  static tk::Rx<bool>& held();
};
