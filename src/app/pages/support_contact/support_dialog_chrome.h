#pragma once

class HomeDialog;
class QPushButton;

// What the support contact dialog and its QR dialog share: the round close
// button at the end of the header, which closes only its own dialog, and
// the panel's look.
namespace support_dialog_chrome {

QPushButton* addCloseButton(HomeDialog& dialog);

}  // namespace support_dialog_chrome
