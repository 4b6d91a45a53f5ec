#pragma once

#include <QImage>
#include <QPainter>
#include <QTransform>

// How a draw that does not lie on whole device pixels resamples the image:
// smoothly, or from the nearest pixel, which costs a fraction of that and
// is what a frame of a view in motion draws.
enum class ImageResampling { smooth, nearest };

// Whether a transform from image pixels to device pixels only moves them
// by whole pixels, so that drawing through it copies them.
bool liesOnWholeDevicePixels(const QTransform& imageToDevice);

// Draws an image on a raster image painter through a transform from image
// pixels to device pixels (a translation by whole pixels copies it pixel for
// pixel; a scale resamples it as asked), with the painter's composition mode
// and opacity. Drawing a page-sized image is bound by what one core moves
// through memory, so a large one is cut into bands of device rows that
// helper threads draw beside the calling thread, which takes bands too and
// never waits for a helper that has not started. Painters that clip, and
// small images, draw it as drawImage does. For painters that
// paintsScaledRasterImage().
void drawImageInBands(QPainter& canvas, const QTransform& imageToDevice, const QImage& image,
                      ImageResampling resampling = ImageResampling::smooth);
