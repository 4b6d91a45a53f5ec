#pragma once

#include "controllers/mind_map_controller.h"

#include <QString>

enum class CardNodeRepaint { lines, linesAndNodes };

// Measures every node that shows the card again from the card, lays out its
// tree and raises the repaint counters once per node.
void remeasureCardNodes(MindMapController& controller, const QString& cardId, CardNodeRepaint repaint);
// The same on the mind-map controller registered now, if any.
void remeasureRegisteredCardNodes(const QString& cardId);
void raiseByOne(tk::Rx<qint64>& revision);
