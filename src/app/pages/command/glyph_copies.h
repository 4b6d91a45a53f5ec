#pragma once

#include "database/models/beautified_handwriting_glyph.h"

#include <QString>
#include <QStringList>

#include <vector>

// Glyphs handed to the glyph store are copies, so that its records are
// never a command's objects.
inline std::vector<BeautifiedHandwritingGlyph> glyphCopiesOf(const std::vector<BeautifiedHandwritingGlyph>& glyphs) {
  std::vector<BeautifiedHandwritingGlyph> copies;
  copies.reserve(glyphs.size());
  for (const auto& glyph : glyphs) copies.push_back(glyph.copyWith());
  return copies;
}

inline QStringList glyphIdsOf(const std::vector<BeautifiedHandwritingGlyph>& glyphs) {
  QStringList ids;
  for (const auto& glyph : glyphs) ids << glyph.id;
  return ids;
}
