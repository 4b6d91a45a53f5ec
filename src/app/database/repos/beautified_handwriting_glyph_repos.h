#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Beautified glyphs, one at a time, reported to the sync journal as
// "BeautifiedHandwritingGlyph".
class BeautifiedHandwritingGlyphRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> getListByStudysetAsync(QString studySetId);
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> getListAsync(QString studySetId, QString filePathName);
  QCoro::Task<std::optional<BeautifiedHandwritingGlyph>> getAsync(QString glyphId);
  QCoro::Task<bool> insertAsync(BeautifiedHandwritingGlyph glyph);
  QCoro::Task<bool> updateAsync(BeautifiedHandwritingGlyph glyph);
  QCoro::Task<bool> deleteAsync(QString glyphId);
};
