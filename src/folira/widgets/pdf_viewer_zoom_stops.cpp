/*
 * Builds the table of zoom stops and looks up the neighbour of a given zoom in it. The lookup
 * relies on ascending order and on at least one stop.
 */
#include "folira/widgets/pdf_viewer_zoom_stops.h"

#include <algorithm>
#include <cmath>

namespace PdfViewerZoomStops {

namespace {

constexpr double stepFactor = 1.2;
constexpr double smallestStartZoom = 1.0 / 128;

}  // namespace

bool areZoomsAlmostIdentical(double a, double b) { return std::abs(a - b) < 0.01; }

std::vector<double> calcZoomStopTable(std::optional<double> coverScale,
                                      std::optional<double> alternativeFitScale, double maxScale,
                                      double fallbackZoom) {
  std::vector<double> stops;
  double zoom = coverScale.value_or(fallbackZoom);
  // With cover 0.5, alternative 0.7 and maximum 1.1 the stops are 0.5, 0.6, 0.7, 0.84, 1.008 and
  // 1.1: 0.72 would pass 0.7, so the steps restart from there.
  if (coverScale && alternativeFitScale && !areZoomsAlmostIdentical(*alternativeFitScale, *coverScale)) {
    const double low = std::min(*coverScale, *alternativeFitScale);
    const double high = std::max(*coverScale, *alternativeFitScale);
    stops.push_back(low);
    for (double step = low * stepFactor; step < high && !areZoomsAlmostIdentical(step, high);
         step *= stepFactor)
      stops.push_back(step);
    stops.push_back(high);
    zoom = high * stepFactor;
  }
  // The negated test also catches NaN. Zero or a negative start would never reach maxScale by
  // multiplication.
  if (!(zoom >= smallestStartZoom) || !std::isfinite(zoom)) {
    stops.push_back(1.0);
    return stops;
  }
  for (; zoom < maxScale; zoom *= stepFactor) stops.push_back(zoom);
  if (!areZoomsAlmostIdentical(zoom, maxScale)) stops.push_back(maxScale);
  return stops;
}

double findNextZoomStop(const std::vector<double>& stops, bool up, double zoom) {
  if (up) {
    // For stops 1.0, 1.2 and 1.44, zooming up from 1.195 skips 1.2 as too close and gives 1.44.
    const auto next = std::find_if(stops.begin(), stops.end(), [zoom](double stop) { return stop - zoom >= 0.01; });
    return next != stops.end() ? *next : stops.back();
  }
  const auto previous =
      std::find_if(stops.rbegin(), stops.rend(), [zoom](double stop) { return zoom - stop >= 0.01; });
  return previous != stops.rend() ? *previous : stops.front();
}

}  // namespace PdfViewerZoomStops
