/*
 * Spells a page type as its qualified name; the final return serves pdf and values outside the
 * enum.
 */
#include "database/models/ex_page_type.h"

QString toString(ExPageType type) {
  switch (type) {
    case ExPageType::picture:
      return QStringLiteral("ExPageType.picture");
    case ExPageType::empty:
      return QStringLiteral("ExPageType.empty");
    case ExPageType::pdf:
      break;
  }
  return QStringLiteral("ExPageType.pdf");
}
