/*
 * Reads and deletes extension pages by study set or document. Both reads pass through readAsync(),
 * where a row that cannot be decoded is logged and left out instead of failing the list.
 */
#include "database/repos/ex_page_repos.h"

#include <algorithm>

namespace {
const QString kExPageTable = QStringLiteral("ExPages");
}

QCoro::Task<std::vector<ExPage>> ExPageRepos::readAsync(QString where, tk::SqlArgs args) {
  const auto rows = co_await readRowsAsync(kExPageTable, where, std::move(args), {}, nullptr);
  co_return RecordRows::read<ExPage>(kExPageTable, rows);
}

QCoro::Task<std::vector<ExPage>> ExPageRepos::getSortListAsync(QString studySetId, QString filePathName) {
  auto pages = co_await readAsync(QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                  {studySetId.toStdString(), filePathName.toStdString()});
  // Pages with the same pageNumber keep the order in which the query returned them.
  std::stable_sort(pages.begin(), pages.end(), [](const ExPage& a, const ExPage& b) { return a.pageNumber < b.pageNumber; });
  co_return pages;
}

QCoro::Task<std::vector<ExPage>> ExPageRepos::getListByStudysetAsync(QString studySetId) {
  co_return co_await readAsync(QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()});
}

QCoro::Task<void> ExPageRepos::deleteByStudySetAsync(QString studySetId) {
  // Nothing goes to the journal from here; a failure is logged by the base and not passed on to
  // the caller.
  co_await deleteByStudySetRowsAsync(kExPageTable, studySetId, QStringLiteral("删除失败: "), nullptr);
}
