#pragma once

#include "database/models/ex_page.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// Where the pages of a document go when one page is deleted or pages are
// inserted: the checked request, the new page order and, for every old
// 1-based position, the new one (none for the deleted page).
class PageEditPlan {
 public:
  // Raises StateError: "页面位置已失效", "至少保留一页", "插入页面身份重复",
  // "批量插入的页序或文档身份无效".
  static PageEditPlan forDelete(const QStringList& pageOrder, qint64 pageNumber);
  static PageEditPlan forInsert(const QStringList& pageOrder, qint64 pageNumber, const std::vector<ExPage>& pages,
                                const QString& studySetId, const QString& filePathName);

  static QString pageKeyOf(const ExPage& page) { return QStringLiteral("ex:") + page.id; }

  bool isDelete() const { return _insertedCount == 0; }
  qint64 pageNumber() const { return _pageNumber; }
  const QStringList& newPageOrder() const { return _newPageOrder; }
  bool knowsPage(qint64 oldPageNumber) const;
  // The page's new number; none for the deleted page. Only for known pages.
  std::optional<qint64> mapPage(qint64 oldPageNumber) const;

 private:
  PageEditPlan(QStringList newPageOrder, qint64 pageCount, qint64 pageNumber, qint64 insertedCount)
      : _newPageOrder(std::move(newPageOrder)),
        _pageCount(pageCount),
        _pageNumber(pageNumber),
        _insertedCount(insertedCount) {}

  QStringList _newPageOrder;
  qint64 _pageCount;
  qint64 _pageNumber;
  qint64 _insertedCount;
};
