/*
 * Maps position types to the stored numbers and back, falling back to a PDF page.
 */
#include "database/models/position_type_storage.h"

#include <QString>

namespace {
constexpr qint64 kCanvas = 2;
}

qint64 positionTypeToStorage(EPositionType type) { return type == EPositionType::canvas ? kCanvas : 0; }

EPositionType parsePositionType(const tk::Json& value) {
  bool isCanvas = false;
  if (value.is_number_integer()) {
    isCanvas = value.get<qint64>() == kCanvas;
  } else if (value.is_string()) {
    bool ok = false;
    // The conversion runs before ok is read; " 2 " trims to 2 and counts as the canvas.
    isCanvas = tk::json::toText(value).trimmed().toLongLong(&ok) == kCanvas && ok;
  }
  return isCanvas ? EPositionType::canvas : EPositionType::pdfPage;
}
