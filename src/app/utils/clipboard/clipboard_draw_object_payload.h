#pragma once

#include "database/models/text_or_picture_info.h"
#include "utils/clipboard/clipboard_payload.h"

#include <QByteArray>

#include <optional>

// One selected text box or picture.
class ClipboardDrawObjectPayload : public ClipboardPayload {
 public:
  ClipboardDrawObjectPayload(TextOrPictureInfo drawObject, std::optional<QByteArray> pictureBytes)
      : drawObject(std::move(drawObject)), pictureBytes(std::move(pictureBytes)) {}

  TextOrPictureInfo drawObject;
  // None for a text box, or a picture whose file was not found.
  std::optional<QByteArray> pictureBytes;
};
