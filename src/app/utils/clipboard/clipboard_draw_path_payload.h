/*
 * Carries copied strokes and, in a second list, their offsets matched by index; both lists are
 * moved in on construction.
 */
#pragma once

#include "database/models/draw_path.h"
#include "utils/clipboard/clipboard_payload.h"

#include <vector>

// A canvas selection of strokes only.
class ClipboardDrawPathPayload : public ClipboardPayload {
 public:
  ClipboardDrawPathPayload(std::vector<DrawPath> drawPaths, ClipboardOffsets offsets)
      : drawPaths(std::move(drawPaths)), offsets(std::move(offsets)) {}

  std::vector<DrawPath> drawPaths;
  ClipboardOffsets offsets;
};
