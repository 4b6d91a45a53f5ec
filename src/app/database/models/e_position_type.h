#pragma once

#include "toolkit/json/json.h"

// The coordinate space of a positioned record: a PDF page in points, or the
// free canvas named by the record's scope in millimetres. Stored as 0 or 2,
// never by index.
enum class EPositionType { pdfPage, canvas };

int positionTypeToStorage(EPositionType type);
// Only the integer 2, or a text that reads as the integer 2, is the canvas;
// every other value (null, 0, 1, 3, the real 2.0, any other text) is a page.
EPositionType parsePositionType(const tk::Json& value);
