/*
 * Feeds arrivals from two shared loaders into one callback and drops their arguments; each lambda
 * holds its own copy, so the caller's function object may go away.
 */
#include "pages/review/review_stroke_geometry_arrivals.h"

#include "folira/drawpath/segment_geometry_loader.h"

ReviewStrokeGeometryArrivals::ReviewStrokeGeometryArrivals(std::function<void()> onArrived)
    : _fountain(FountainGeometryLoader::instance().listen(
          [onArrived](const std::vector<DrawPathInfo>&, const std::vector<FinishedFountainGeometry>&) { onArrived(); })),
      _segment(SegmentGeometryLoader::instance().geometryArrived.connect(
          [onArrived](const std::vector<DrawPathInfo>&) { onArrived(); })) {}
