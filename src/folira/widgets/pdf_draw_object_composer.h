#pragma once

#include <QImage>
#include <QRectF>

#include <memory>
#include <vector>

class CanvasDrawObjectInfo;

// Draws a page's draw objects over an image of a region of the page
// (region in page default coordinates, shown at `scale` pixels per point).
// Strokes lie above every other object, whatever the list order.
QImage composeDrawObjects(const QImage& image, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects,
                          const QRectF& region, double scale, bool darkMode);
