#pragma once

#include <QString>
#include <QTransform>

#include <optional>

// The saved view of a document: the 16 entries of its 4×4 view matrix in
// column-major order, as a JSON array of shortest round-trip numbers.
namespace DocumentViewMatrix {

QString toText(const QTransform& matrix);
// Nothing for empty text. Any JSON number is accepted; text that is not an
// array of 16 numbers is logged and read as no saved view.
std::optional<QTransform> fromText(const QString& text, const QString& filePathName);

}  // namespace DocumentViewMatrix
