#pragma once

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class CanvasDrawObjectInfo;
class QPainter;

// Draws a page's draw objects over an image of a region of the page
// (region in page default coordinates, shown at `scale` pixels per point).
// Strokes lie above every other object, whatever the list order; the other
// objects are drawn by paintOthers, when given, in list order.
using DrawObjectPainter =
    std::function<void(QPainter& canvas, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects)>;
QImage composeDrawObjects(const QImage& image, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects,
                          const QRectF& region, double scale, bool darkMode, const DrawObjectPainter& paintOthers = {});
