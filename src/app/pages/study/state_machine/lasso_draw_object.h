#pragma once

#include "models/text_or_picture_ex.h"
#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"

#include <vector>

// Stored items themselves, as a lasso or a tap finds them and as the
// stores hide them while a selection shows copies of them.
struct LassoStoredItems {
  DrawPathList strokes;
  TextOrPictureExList objects;
  std::vector<Tape> tapes;
  std::vector<BeautifiedHandwritingGlyph> glyphs;

  bool isEmpty() const { return strokes.empty() && objects.empty() && tapes.empty() && glyphs.empty(); }
};

// What a lasso selection holds: copies of the selected stored items, never
// the stored objects themselves, so that moving them changes nothing that
// is stored until the selection is saved.
struct LassoDrawObject {
  TextOrPictureExList textOrPictures;
  DrawPathList drawPaths;
  std::vector<Tape> tapes;
  std::vector<BeautifiedHandwritingGlyph> glyphs;

  bool isEmpty() const { return textOrPictures.empty() && drawPaths.empty() && tapes.empty() && glyphs.empty(); }
  bool isNotEmpty() const { return !isEmpty(); }
  void clear();
  // Copies of every element, visibility flags kept.
  LassoDrawObject deepCopy() const;
  // The stored records of the selected objects.
  std::vector<TextOrPictureInfo> objectRecords() const;

  // A copy of a stored item, shown.
  static std::shared_ptr<TextOrPictureEx> copyOf(const TextOrPictureEx& stored);
  static std::shared_ptr<DrawPath> copyOf(const DrawPath& stored);
};
