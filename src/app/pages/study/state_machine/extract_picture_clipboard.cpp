/*
 * Writes the JPEG to the system clipboard first, and only when that has finished sets the app's
 * own picture payload, with the same bytes.
 */
#include "pages/study/state_machine/extract_picture_clipboard.h"

#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_image_payload.h"

namespace extract_picture_clipboard {

QCoro::Task<void> copyAsync(QByteArray jpeg) {
  co_await Clipboard::writeSystemImageAsync(jpeg);
  co_await Clipboard::setObjectPayloadAsync(
      std::make_shared<ClipboardImagePayload>(jpeg, QStringLiteral(".jpg"), false), jpeg);
}

}  // namespace extract_picture_clipboard
