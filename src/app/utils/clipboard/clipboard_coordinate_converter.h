#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/e_position_type.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "utils/clipboard/clipboard_payload.h"

#include <memory>

// Copies of clipboard payloads with their geometry in another space: PDF
// points on pages, millimetres on canvases. Only places and sizes change;
// stroke and tape widths are millimetres in both spaces.
class ClipboardCoordinateConverter {
 public:
  static constexpr double millimetresPerPoint = 25.4 / 72;
  static constexpr double pointsPerMillimetre = 72 / 25.4;

  // Image and text payloads, and other kinds, come back as they are.
  static std::shared_ptr<const ClipboardPayload> convert(std::shared_ptr<const ClipboardPayload> payload,
                                                         EPositionType target);

  static DrawPath _path(const DrawPath& stroke, EPositionType target);
  static TextOrPictureInfo _object(const TextOrPictureInfo& object, EPositionType target);
  static Tape _tape(const Tape& tape, EPositionType target);
  static BeautifiedHandwritingGlyph _glyph(const BeautifiedHandwritingGlyph& glyph, EPositionType target);
  // From the item's own space to the target.
  static double _factor(EPositionType from, EPositionType target);
};
