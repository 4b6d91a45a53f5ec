#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/repos/record_repos.h"

#include <vector>

// Beautified glyphs, one at a time, reported to the sync journal as
// "BeautifiedHandwritingGlyph".
class BeautifiedHandwritingGlyphRepos : public RecordRepos<BeautifiedHandwritingGlyph> {
 public:
  BeautifiedHandwritingGlyphRepos()
      : RecordRepos({.table = QStringLiteral("BeautifiedHandwritingGlyphs"),
                     .type = QStringLiteral("BeautifiedHandwritingGlyph"),
                     .insertFailed = QStringLiteral("添加字迹美化元素失败: "),
                     .updateFailed = QStringLiteral("更新字迹美化元素失败: "),
                     .deleteFailed = QStringLiteral("删除字迹美化元素失败: ")}) {}

  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> getListByStudysetAsync(QString studySetId);
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> getListAsync(QString studySetId, QString filePathName);
  // All rows or none inside the caller's transaction, reported once it
  // commits; an update of a glyph without a row fails the list.
  QCoro::Task<bool> insertListAsync(std::vector<BeautifiedHandwritingGlyph> glyphs, tk::SqlExecutor& txn);
  QCoro::Task<bool> updateListAsync(std::vector<BeautifiedHandwritingGlyph> glyphs, tk::SqlExecutor& txn);
};
