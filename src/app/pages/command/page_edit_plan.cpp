/*
 * Checks a page delete or insert and turns it into a new page order plus the numbers that
 * translate old 1-based positions. Both factories refuse a bad request before they construct
 * anything. mapPage then works from the stored numbers alone and never searches the order.
 */
#include "pages/command/page_edit_plan.h"

#include "base/state_error.h"

#include <QSet>

namespace {

void requirePosition(bool valid) {
  if (!valid) throw StateError(QStringLiteral("页面位置已失效"));
}

}  // namespace

PageEditPlan PageEditPlan::forDelete(const QStringList& pageOrder, qint64 pageNumber) {
  const qint64 count = pageOrder.size();
  requirePosition(pageNumber >= 1 && pageNumber <= count);
  // Position 1 of a single page passes the check above, so keeping the last page needs this check
  // of its own.
  if (count < 2) throw StateError(QStringLiteral("至少保留一页"));
  QStringList order = pageOrder;
  order.removeAt(pageNumber - 1);
  return PageEditPlan(std::move(order), count, pageNumber, 0);
}

PageEditPlan PageEditPlan::forInsert(const QStringList& pageOrder, qint64 pageNumber, const std::vector<ExPage>& pages,
                                     const QString& studySetId, const QString& filePathName) {
  const qint64 count = pageOrder.size();
  requirePosition(pageNumber >= 1 && pageNumber <= count + 1);
  QSet<QString> ids;
  for (const ExPage& page : pages) ids.insert(page.id);
  // The set drops repeated ids, so a smaller size than the list means a duplicate.
  if (ids.size() != static_cast<qsizetype>(pages.size())) throw StateError(QStringLiteral("插入页面身份重复"));
  QStringList order = pageOrder;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const ExPage& page = pages[k];
    const bool fits = page.pageNumber == pageNumber + static_cast<qint64>(k) && page.filePathName == filePathName &&
                      page.studySetId == studySetId && !pageOrder.contains(pageKeyOf(page));
    if (!fits) throw StateError(QStringLiteral("批量插入的页序或文档身份无效"));
    // List indexes are 0-based: two pages inserted at position 3 must be numbered 3 and 4, and
    // land at indexes 2 and 3.
    order.insert(pageNumber - 1 + static_cast<qsizetype>(k), pageKeyOf(page));
  }
  return PageEditPlan(std::move(order), count, pageNumber, static_cast<qint64>(pages.size()));
}

bool PageEditPlan::knowsPage(qint64 oldPageNumber) const { return oldPageNumber >= 1 && oldPageNumber <= _pageCount; }

std::optional<qint64> PageEditPlan::mapPage(qint64 oldPageNumber) const {
  if (oldPageNumber < _pageNumber) return oldPageNumber;
  if (isDelete()) {
    if (oldPageNumber == _pageNumber) return std::nullopt;
    return oldPageNumber - 1;
  }
  // With two pages inserted at 3, old page 2 stays 2 and old page 3 becomes 5.
  return oldPageNumber + _insertedCount;
}
