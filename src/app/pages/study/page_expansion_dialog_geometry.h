#pragma once

#include <QSizeF>

// The numbers of the page expansion and vertical margin previews. Values
// are whole points; a preview scale s is logical pixels per point.
namespace page_expansion_geometry {

// An expansion never grows past the largest page side a PDF can describe,
// however far a line is dragged.
inline constexpr int maxExpansion = 14400;
// Space the left and right lines keep on either side of a landscape page.
inline constexpr double sideRoom = 72;
inline constexpr double valueBarHeight = 48;
inline constexpr double handleWidth = 100;
inline constexpr double handleBandHeight = 84;

// A stored value clamped into [0, maxExpansion].
int clampedExpansion(qint64 stored);
// The value a drag gives: away from the page grows it.
int draggedExpansion(int startValue, double deltaPixels, double scale, bool growsWithDelta);
// The page's render scale for a preview: 900 pixels wide, within [1, 3].
double previewRenderScale(double pageWidth);

// How wide the page may be drawn in an available width: half of it on an
// upright phone; a landscape page leaves room for the lines to move into.
double maxPreviewPdfWidth(double available, double pageHeight, double pageWidth, bool uprightPhone);
// The page expansion preview's scale in the space below the top bar.
double expansionPreviewScale(QSizeF available, QSizeF page, bool uprightPhone);
// The left edge of a line's hit area, centred on it and kept in the box.
double calculateDragHandleHitLeft(double previewWidth, double lineX);

// The vertical margin preview's scale: the page with both margins fills at
// most 60 % of the canvas height.
double verticalPreviewScale(QSizeF canvas, QSizeF page, int top, int bottom);
// The top of a margin handle's band, centred on the edge at y and kept on
// the canvas.
double handleBandTop(double canvasHeight, double y);

}  // namespace page_expansion_geometry
