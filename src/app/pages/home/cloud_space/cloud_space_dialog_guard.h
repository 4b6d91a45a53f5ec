#pragma once

// At most one cloud space dialog is being prepared or shown: the flag is
// taken from the tap until the dialog has closed, so a second tap on either
// space's card does nothing meanwhile.
class CloudSpaceDialogGuard {
 public:
  // True when the caller may open its dialog; it then holds the flag until
  // end().
  static bool begin();
  static void end();
  static bool isHeld();
};
