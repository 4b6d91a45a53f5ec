/*
 * Holds copied tapes and their offsets, both moved in at construction, so that paste can tell a
 * selection of tapes alone by its type.
 */
#pragma once

#include "database/models/tape.h"
#include "utils/clipboard/clipboard_payload.h"

#include <vector>

// A canvas selection of tapes only.
class ClipboardTapePayload : public ClipboardPayload {
 public:
  ClipboardTapePayload(std::vector<Tape> tapes, ClipboardOffsets offsets)
      : tapes(std::move(tapes)), offsets(std::move(offsets)) {}

  std::vector<Tape> tapes;
  ClipboardOffsets offsets;
};
