#pragma once

#include "utils/clipboard/clipboard_payload.h"

#include <QCoroTask>

#include <memory>

// A copy of a payload whose strokes carry the text of their points. A paste
// that keeps the points (the same space, or a page to a page) clones those
// strokes with their text and writes it as it is, instead of encoding the
// same points again for every paste. The same copy otherwise.
namespace clipboard_encoded_strokes {

// None when the payload holds no strokes or their points could not be
// encoded.
QCoro::Task<std::shared_ptr<const ClipboardPayload>> encodedAsync(std::shared_ptr<const ClipboardPayload> payload);

}  // namespace clipboard_encoded_strokes
