/*
 * Converts a quarter-turn number to the rotation enum, and the enum to a printable name.
 */
#include "folira/pdfium/pdf_page_rotation.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {
// Must follow the enum's order: toString() indexes it by value, and its size bounds the accepted
// index.
constexpr std::array<const char*, 4> kNames = {"none", "clockwise90", "clockwise180", "clockwise270"};
}

PdfPageRotation pdfPageRotationFromIndex(int index) {
  if (index < 0 || index >= int(kNames.size()))
    throw std::out_of_range("page rotation " + std::to_string(index) + " is not in 0..3");
  return PdfPageRotation(index);
}

QString toString(PdfPageRotation rotation) {
  return QStringLiteral("PdfPageRotation.") + QLatin1String(kNames[size_t(rotation)]);
}
