#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The view matrix maps document points to viewer pixels: a uniform zoom and a
// translation, never a rotation. QTransform keeps it in doubles; its
// translate() and scale() act in document units, as the gestures expect.
namespace PdfMatrix4Ext {

double zoom(const QTransform& matrix);
// Translation in view pixels.
QPointF zoomedTranslation(const QTransform& matrix);
// Uniform zoom and translation in view pixels.
QTransform fromZoomAndTranslation(double zoom, QPointF translation);

// The document point at the centre of a view of that size.
QPointF calcPosition(const QTransform& matrix, QSizeF viewSize);
// The document rectangle centred on calcPosition, shrunk by margin view
// pixels on every side.
QRectF calcVisibleRect(const QTransform& matrix, QSizeF viewSize, double margin = 0);
// A point through the matrix as a projective 2-D point.
QPointF transformOffset(const QTransform& matrix, QPointF point);
// After a view resize: the centre stays at the centre and the view shows the
// same document width; unusable sizes or zooms give the matrix back.
QTransform calcWidthPreservingResize(const QTransform& matrix, QSizeF oldSize, QSizeF newSize);

// Translation and zoom of both ends, each interpolated linearly.
QTransform interpolate(const QTransform& from, const QTransform& to, double progress);

bool isUsableSize(QSizeF size);

}  // namespace PdfMatrix4Ext
