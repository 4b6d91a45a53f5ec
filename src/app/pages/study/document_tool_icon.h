#pragma once

#include "pages/study/document_tool.h"

#include <QColor>
#include <QIcon>

#include <optional>

// The toolbar's own icons beside the tool pictograms.
enum class DocumentToolbarIcon { undo, redo, previousPage, nextPage, grid };

// The pictogram of a tool in the foreground colour; the pens and the laser
// pointer show the tool's colour in their tip.
QIcon documentToolIcon(DocumentTool tool, const QColor& foreground, std::optional<QColor> toolColor, int size = 24);
QIcon documentToolbarIcon(DocumentToolbarIcon icon, const QColor& foreground, int size = 24);
