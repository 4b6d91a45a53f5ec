#pragma once

#include <QRectF>

class PageInfo;
class PdfViewerController;
struct PdfViewerParams;

// Pixels per PDF point of a PDF page's image: the application's answer, or
// else the base render scale.
double pdfPageRenderScale(const PageInfo& page, const PdfViewerParams& params, PdfViewerController& controller);

// The scale of a blank or picture page's image: the power of two that covers
// the pixel ratio (within 1/8 and 16), at most the PDF page scale and at
// most 2450 pixels on the longer side of its layout rectangle.
double exPageRenderScale(const PageInfo& page, const QRectF& layoutRect, double pixelRatio,
                         const PdfViewerParams& params, PdfViewerController& controller);
