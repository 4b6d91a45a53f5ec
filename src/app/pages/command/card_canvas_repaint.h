#pragma once

#include <QString>

#include <vector>

// Mind-map nodes draw their cards' canvases in miniature: a change of a
// card canvas repaints them, once per distinct card canvas.
void refreshMindMapCardCanvasIfNeeded(const QString& filePathName);
void refreshMindMapCardCanvasesIfNeeded(const std::vector<QString>& filePathNames);
