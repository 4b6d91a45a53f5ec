#pragma once

#include "database/models/tape.h"
#include "services/review_resolved_content.h"

#include <QHash>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

// Tapes by filePathName, each group oldest change first.
using ReviewTapeGroups = QHash<QString, std::vector<Tape>>;

// Turns a study card into the blocks its face shows, working out which
// characters of a text extract and which part of a cut picture each tape of
// the card's document covers. Geometry is done in the document's own
// coordinates. Stateless.
class ReviewTapeResolver {
 public:
  static ReviewTapeGroups groupTapes(const std::vector<Tape>& tapes);

  ReviewResolvedCardPreview resolveCardPreview(std::shared_ptr<const DocCardWithDetail> card,
                                               const std::vector<Tape>& tapes) const;
  ReviewResolvedCardPreview resolveCardPreview(std::shared_ptr<const DocCardWithDetail> card,
                                               const ReviewTapeGroups& tapes) const;

  static const ReviewTapeResolver& instance();

  // Sorted, duplicates merged, consecutive indices joined.
  static std::vector<ReviewCharacterRange> _compressCoveredIndices(std::vector<int> indices);
  // The area of the polygon inside the rectangle.
  static double _intersectPolygonWithRectArea(const std::vector<QPointF>& polygon, const QRectF& rect);
};
