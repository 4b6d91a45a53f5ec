#pragma once

#include "database/models/e_position_type.h"
#include "toolkit/json/json.h"

// The stored form of EPositionType, never its index: 2 for the canvas, 0 for
// a PDF page.
qint64 positionTypeToStorage(EPositionType type);
// The canvas for the integer 2 or a text that reads as 2; a PDF page for
// anything else (missing, null, 0, 1, 3, reals such as 2.0, other texts).
EPositionType parsePositionType(const tk::Json& value);
