#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "utils/clipboard/clipboard_payload.h"

#include <QByteArray>

#include <optional>
#include <vector>

// A lasso selection on PDF pages, or a mixed selection on a canvas: copies
// of its strokes, objects, tapes and glyphs with their offsets.
class ClipboardSelectionPayload : public ClipboardPayload {
 public:
  std::vector<DrawPath> drawPaths;
  ClipboardOffsets drawPathOffsets;
  std::vector<TextOrPictureInfo> drawObjects;
  // One entry per object: its picture file's bytes, or none for a text
  // object or a picture whose file was not found.
  std::vector<std::optional<QByteArray>> drawObjectPictureBytes;
  ClipboardOffsets drawObjectOffsets;
  std::vector<Tape> tapes;
  ClipboardOffsets tapeOffsets;
  std::vector<BeautifiedHandwritingGlyph> glyphs;
  ClipboardOffsets glyphOffsets;
};
