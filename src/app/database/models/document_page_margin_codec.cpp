/*
 * Packs the margins of a document's pages into one JSON text and unpacks them again. Decoding is
 * lenient at each level, so a damaged value costs a margin and not the document.
 */
#include "database/models/document_page_margin_codec.h"

#include "database/models/row_values.h"

#include <algorithm>
#include <cmath>

namespace {
// Bounds real numbers before they are cast, since casting a double outside the range of qint64 is
// undefined.
constexpr double kLargestMargin = 1073741824.0;
}

qint64 DocumentPageMarginCodec::_readNonNegativeInt(const tk::Json& value) {
  if (value.is_number_integer()) return std::max<qint64>(value.get<qint64>(), 0);
  if (value.is_number_float()) {
    // The fraction is cut off, so 12.9 reads as 12, and a negative number is raised to 0. NaN must
    // leave before the clamp, which would let it through to the cast.
    const double cut = std::trunc(value.get<double>());
    if (std::isnan(cut)) return 0;
    return static_cast<qint64>(std::clamp(cut, 0.0, kLargestMargin));
  }
  return 0;
}

DocumentPageMargins DocumentPageMarginCodec::decode(const tk::Json& raw) {
  DocumentPageMargins margins;
  if (!raw.is_string()) return margins;
  const QString text = tk::json::toText(raw).trimmed();
  if (text.isEmpty()) return margins;
  const auto object = tk::json::tryParse(text.toStdString());
  if (!object || !object->is_object()) return margins;
  for (const auto& [key, value] : object->items()) {
    if (!value.is_object()) continue;
    margins.emplace_back(QString::fromStdString(key),
                         DocumentPageMargin{_readNonNegativeInt(RowValues::memberOrNull(value, "top")),
                                            _readNonNegativeInt(RowValues::memberOrNull(value, "bottom"))});
  }
  return margins;
}

QString DocumentPageMarginCodec::encode(const DocumentPageMargins& margins) {
  tk::Json object = tk::Json::object();
  // Should a page key occur twice in the list, its last margin is the one stored.
  for (const auto& [key, margin] : margins) object[key.toStdString()] = margin.toJson();
  return tk::json::dump(object);
}
