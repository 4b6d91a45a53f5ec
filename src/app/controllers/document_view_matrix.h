#pragma once

#include <QString>
#include <QTransform>

#include <array>
#include <optional>

// The saved view of a document: the 16 entries of its 4×4 view matrix in
// column-major order, as a JSON array of shortest round-trip numbers.
namespace DocumentViewMatrix {

inline constexpr int entryCount = 16;
using Entries = std::array<double, entryCount>;

// A 2-D affine transform as a column-major 4×4 matrix: the z row and column
// are those of the identity.
Entries entriesOf(const QTransform& matrix);
QTransform fromEntries(const Entries& entries);

QString toText(const QTransform& matrix);
// Nothing for empty text. Any JSON number is accepted; text that is not an
// array of 16 numbers is logged and read as no saved view.
std::optional<QTransform> fromText(const QString& text, const QString& filePathName);

}  // namespace DocumentViewMatrix
