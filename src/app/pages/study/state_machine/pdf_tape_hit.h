#pragma once

#include "database/models/tape.h"

#include <QPointF>
#include <QString>

#include <optional>

class DocumentLayerController;
class TapeController;

namespace pdf_tape_hit {

// The newest tape at a point of a page (page coordinates) among those
// shown: on that page, not hidden by a tool, on a visible layer. A tape on
// a locked layer answers none, with the layer's hint when it is the current
// layer. layers may be null: one visible, unlocked layer.
std::optional<Tape> tapeAt(const TapeController& tapes, DocumentLayerController* layers, const QString& filePathName,
                           qint64 pageNumber, QPointF pagePoint);

}  // namespace pdf_tape_hit
