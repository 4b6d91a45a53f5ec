#pragma once

#include <QSizeF>

// An imported page at the current page's width t, keeping its aspect
// ratio: (t, h·t/w). Raises std::invalid_argument "PDF 页面尺寸必须大于零"
// when a size is zero or less.
QSizeF resolvePdfImportPageSize(QSizeF pageSize, double targetWidth);

// The render scale of a PDF cover: half the page's size in points, never
// more than 1024 pixels on its longest side; 0.5 for a degenerate size.
double resolvePdfCoverRenderScale(double width, double height);
