/*
 * Converts a 2-D transform to saved JSON text and back. toText lays the transform out as 16
 * entries and joins them; fromText parses the text, checks its shape and folds the entries back,
 * so entriesOf and fromEntries must agree on the order.
 */
#include "controllers/document_view_matrix.h"

#include "folira/drawpath/number_text.h"
#include "toolkit/json/json.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string>

namespace DocumentViewMatrix {

// The translation m31, m32 lands at 12 and 13: a move by (5, 7) gives entries 12 = 5 and 13 = 7.
Entries entriesOf(const QTransform& m) {
  return {m.m11(), m.m12(), 0, m.m13(), m.m21(), m.m22(), 0, m.m23(), 0, 0, 1, 0, m.m31(), m.m32(), 0, m.m33()};
}

QTransform fromEntries(const Entries& e) { return QTransform(e[0], e[1], e[3], e[4], e[5], e[7], e[12], e[13], e[15]); }

QString toText(const QTransform& matrix) {
  QStringList numbers;
  for (const double entry : entriesOf(matrix)) numbers << numberText(entry);
  return QStringLiteral("[") + numbers.join(QLatin1Char(',')) + QStringLiteral("]");
}

std::optional<QTransform> fromText(const QString& text, const QString& filePathName) {
  if (text.isEmpty()) return std::nullopt;
  const std::string utf8 = text.toStdString();
  const auto parsed = tk::json::tryParse(utf8);
  // Checked left to right: size and elements are read only from an array, and get<double> below
  // then meets nothing but numbers.
  const bool wellFormed = parsed && parsed->is_array() && parsed->size() == entryCount &&
                          std::all_of(parsed->begin(), parsed->end(), [](const tk::Json& e) { return e.is_number(); });
  if (!wellFormed) {
    qWarning().noquote() << QStringLiteral("文档视图矩阵无法读取，使用默认视图：doc=%1 position=%2")
                                .arg(filePathName, text.left(80));
    return std::nullopt;
  }
  Entries entries{};
  for (int i = 0; i < entryCount; ++i) entries[std::size_t(i)] = (*parsed)[std::size_t(i)].get<double>();
  return fromEntries(entries);
}

}  // namespace DocumentViewMatrix
