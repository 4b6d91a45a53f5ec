#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>

// Draws an image on a raster image painter pixel for pixel, its top-left
// pixel at a device pixel, with the painter's composition mode and opacity.
// Copying a page-sized image is bound by what one core moves through
// memory, so a large copy is cut into bands of rows that helper threads copy
// beside the calling thread, which takes bands too and never waits for a
// helper that has not started. Painters that clip, and small copies, draw
// the image as drawImage does. For painters that paintsScaledRasterImage().
void drawImageInBands(QPainter& canvas, QPoint deviceTopLeft, const QImage& image);
