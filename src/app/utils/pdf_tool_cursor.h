#pragma once

#include "models/draw_tool_type.h"
#include "models/pen_cursor_style.h"

#include <QCursor>
#include <QPixmap>

#include <optional>

// The mouse cursor of the page tools: none defers to what lies below (the
// viewer's own cursors). Only the writing pens get the chosen pen cursor;
// every other tool shows the arrow and the extraction tool defers.
std::optional<QCursor> resolvePdfToolCursor(std::optional<DrawToolType> penType, bool isExtractionTool,
                                            PenCursorStyle style);
// The pencil drawn size pixels square, its tip in the bottom-left corner.
QPixmap pencilPixmap(int size);
// The pencil cursor, drawn once.
const QCursor& pencilCursor();
