/*
 * Gives an insert position its display label and turns it into the page number the first new page
 * takes.
 */
#include "pages/study/add_page_request.h"

QString addPagePositionLabel(AddPagePosition position) {
  switch (position) {
    case AddPagePosition::before:
      return QStringLiteral("当前页前");
    case AddPagePosition::after:
      return QStringLiteral("当前页后");
    case AddPagePosition::end:
      return QStringLiteral("文档末端");
  }
  return {};
}

// On page 3 of 10, before gives 3, after gives 4 and end gives 11.
int insertPageNumber(AddPagePosition position, int currentPage, int pageCount) {
  switch (position) {
    case AddPagePosition::before:
      return currentPage;
    case AddPagePosition::after:
      return currentPage + 1;
    case AddPagePosition::end:
      return pageCount + 1;
  }
  // A value outside the enumerators is treated like end.
  return pageCount + 1;
}
