#include "database/repos/beautified_handwriting_glyph_repos.h"

namespace {
const QString kTable = QStringLiteral("BeautifiedHandwritingGlyphs");
const QString kObjectType = QStringLiteral("BeautifiedHandwritingGlyph");
}  // namespace

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListByStudysetAsync(
    QString studySetId) {
  const auto rows =
      co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, {}, nullptr);
  co_return recordsFrom<BeautifiedHandwritingGlyph>(rows);
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListAsync(
    QString studySetId, QString filePathName) {
  const auto rows = co_await readRowsAsync(kTable, QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
  co_return recordsFrom<BeautifiedHandwritingGlyph>(rows);
}

QCoro::Task<std::optional<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getAsync(QString glyphId) {
  co_return co_await readRecordByIdAsync<BeautifiedHandwritingGlyph>(kTable, glyphId, nullptr);
}

QCoro::Task<bool> BeautifiedHandwritingGlyphRepos::insertAsync(BeautifiedHandwritingGlyph glyph) {
  co_return co_await insertRowAsync(kTable, kObjectType, glyph.toMap(), glyph.id, glyph.studySetId,
                                    QStringLiteral("添加字迹美化元素失败: "), nullptr);
}

QCoro::Task<bool> BeautifiedHandwritingGlyphRepos::updateAsync(BeautifiedHandwritingGlyph glyph) {
  co_return co_await updateRowAsync(kTable, kObjectType, glyph.toMap(), glyph.id, glyph.studySetId,
                                    QStringLiteral("更新字迹美化元素失败: "), nullptr);
}

QCoro::Task<bool> BeautifiedHandwritingGlyphRepos::deleteAsync(QString glyphId) {
  co_return co_await deleteRowAsync(kTable, kObjectType, glyphId, QStringLiteral("删除字迹美化元素失败: "), nullptr);
}
