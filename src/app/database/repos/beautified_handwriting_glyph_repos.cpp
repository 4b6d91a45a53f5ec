#include "database/repos/beautified_handwriting_glyph_repos.h"

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListByStudysetAsync(
    QString studySetId) {
  const auto rows =
      co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()}, {}, nullptr);
  co_return RecordRows::read<BeautifiedHandwritingGlyph>(table(), rows);
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingGlyphRepos::getListAsync(
    QString studySetId, QString filePathName) {
  const auto rows = co_await readRowsAsync(table(), QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
  co_return RecordRows::read<BeautifiedHandwritingGlyph>(table(), rows);
}
