/*
 * Reads beautified glyphs by study set or by file, and writes lists of them inside the caller's
 * transaction. A read fetches raw rows and then turns them into models; the two writes share one
 * routine and differ in mode and failure text.
 */
#include "database/repos/beautified_handwriting_glyph_repos.h"

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListByStudysetAsync(
    QString studySetId) {
  const auto rows =
      co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, {}, nullptr);
  co_return RecordRows::read<BeautifiedHandwritingGlyph>(table(), rows);
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListAsync(
    QString studySetId, QString filePathName) {
  // The arguments fill the placeholders by position, so the study set comes before the file.
  const auto rows = co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
  co_return RecordRows::read<BeautifiedHandwritingGlyph>(table(), rows);
}

// The list is taken by value and lives as long as the coroutine; txn is a reference and must
// outlive the task.
QCoro::Task<bool> BeautifiedHandwritingGlyphRepos::insertListAsync(std::vector<BeautifiedHandwritingGlyph> glyphs,
                                                                   tk::SqlExecutor& txn) {
  co_return co_await writeListAsync(table(), type(), ListWrite::insert, listItemsOf(glyphs),
                                    QStringLiteral("添加字迹美化元素失败: "), &txn);
}

QCoro::Task<bool> BeautifiedHandwritingGlyphRepos::updateListAsync(std::vector<BeautifiedHandwritingGlyph> glyphs,
                                                                   tk::SqlExecutor& txn) {
  co_return co_await writeListAsync(table(), type(), ListWrite::update, listItemsOf(glyphs),
                                    QStringLiteral("更新字迹美化元素失败: "), &txn);
}
