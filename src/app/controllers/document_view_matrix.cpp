#include "controllers/document_view_matrix.h"

#include "folira/drawpath/number_text.h"
#include "toolkit/json/json.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr int kEntryCount = 16;

// A 2-D affine transform as a column-major 4×4 matrix: the z row and column
// are those of the identity.
std::array<double, kEntryCount> entriesOf(const QTransform& m) {
  return {m.m11(), m.m12(), 0, m.m13(), m.m21(), m.m22(), 0, m.m23(), 0, 0, 1, 0, m.m31(), m.m32(), 0, m.m33()};
}

}  // namespace

namespace DocumentViewMatrix {

QString toText(const QTransform& matrix) {
  QStringList numbers;
  for (const double entry : entriesOf(matrix)) numbers << numberText(entry);
  return QStringLiteral("[") + numbers.join(QLatin1Char(',')) + QStringLiteral("]");
}

std::optional<QTransform> fromText(const QString& text, const QString& filePathName) {
  if (text.isEmpty()) return std::nullopt;
  const std::string utf8 = text.toStdString();
  const auto parsed = tk::json::tryParse(utf8);
  const bool wellFormed = parsed && parsed->is_array() && parsed->size() == kEntryCount &&
                          std::all_of(parsed->begin(), parsed->end(), [](const tk::Json& e) { return e.is_number(); });
  if (!wellFormed) {
    qWarning().noquote() << QStringLiteral("文档视图矩阵无法读取，使用默认视图：doc=%1 position=%2")
                                .arg(filePathName, text.left(80));
    return std::nullopt;
  }
  const auto at = [&](int index) { return (*parsed)[index].get<double>(); };
  return QTransform(at(0), at(1), at(3), at(4), at(5), at(7), at(12), at(13), at(15));
}

}  // namespace DocumentViewMatrix
