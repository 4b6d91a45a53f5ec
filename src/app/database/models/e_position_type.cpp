/*
 * Converts a position type to its stored number and back, reading anything it does not recognise
 * as a PDF page.
 */
#include "database/models/e_position_type.h"

namespace {
// Not the enum's index, which is 1 for canvas: existing rows hold 2.
constexpr int kCanvasStorage = 2;
constexpr int kPdfPageStorage = 0;
}  // namespace

int positionTypeToStorage(EPositionType type) {
  return type == EPositionType::canvas ? kCanvasStorage : kPdfPageStorage;
}

EPositionType parsePositionType(const tk::Json& value) {
  if (value.is_number_integer()) {
    return value.get<qint64>() == kCanvasStorage ? EPositionType::canvas : EPositionType::pdfPage;
  }
  if (value.is_string()) {
    bool isInteger = false;
    const qint64 number = QString::fromStdString(value.get<std::string>()).toLongLong(&isInteger);
    if (isInteger && number == kCanvasStorage) return EPositionType::canvas;
  }
  return EPositionType::pdfPage;
}
