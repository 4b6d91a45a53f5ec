#pragma once

#include <optional>
#include <vector>

// The ascending zoom stops that zooming in and out by steps walks.
namespace PdfViewerZoomStops {

// Zooms closer than 0.01 count as one stop.
bool areZoomsAlmostIdentical(double a, double b);

// Stops from the smaller of the cover and alternative fit zooms, via the
// larger one, in steps of 1.2 up to maxScale. fallbackZoom starts the steps
// when there is no cover zoom.
std::vector<double> calcZoomStopTable(std::optional<double> coverScale,
                                      std::optional<double> alternativeFitScale, double maxScale,
                                      double fallbackZoom);

// The next stop at least 0.01 away from zoom in that direction, else the
// last (up) or first (down) stop.
double findNextZoomStop(const std::vector<double>& stops, bool up, double zoom);

}  // namespace PdfViewerZoomStops
