/*
 * Finds the tape under a point by filtering the document's tapes, ordering them from newest to
 * oldest and testing each in turn.
 */
#include "pages/study/state_machine/pdf_tape_hit.h"

#include "controllers/document_layer_controller.h"
#include "controllers/tape_controller.h"

#include <algorithm>
#include <vector>

namespace pdf_tape_hit {

std::optional<Tape> tapeAt(const TapeController& tapes, DocumentLayerController* layers, const QString& filePathName,
                           qint64 pageNumber, QPointF pagePoint) {
  std::vector<Tape> candidates;
  for (const Tape& tape : tapes.getDocumentTapes(filePathName)) {
    const bool visible = !layers || layers->isLayerVisible(tape.layerId);
    if (tape.pageNumber == pageNumber && visible && !tapes.isUnVisible(tape.id)) candidates.push_back(tape);
  }
  // Newest first, so the first hit is the answer; tapes of equal creation time keep the order in
  // which they were listed.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Tape& a, const Tape& b) { return a.creationTime > b.creationTime; });
  for (const Tape& tape : candidates) {
    if (!tape.isPerpendicularAndWithinDistance(pagePoint)) continue;
    // A locked tape ends the search: an older, unlocked tape beneath it is not returned.
    if (layers && layers->isLayerLocked(tape.layerId)) {
      layers->notifyIfLockedCurrentLayer(filePathName, tape.layerId);
      return std::nullopt;
    }
    return tape;
  }
  return std::nullopt;
}

}  // namespace pdf_tape_hit
