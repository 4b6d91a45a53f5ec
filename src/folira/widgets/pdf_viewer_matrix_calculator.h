#pragma once

#include "folira/pdfium/pdf_dest.h"
#include "folira/widgets/pdf_page_anchor.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

class PageInfo;
class PdfPageLayout;
struct PdfViewerParams;

// The view matrices the viewer moves to, for one view size, layout,
// settings record and current matrix: placing a point, fitting a rectangle,
// placing an area by an anchor, resolving a PDF destination, making a
// rectangle visible, and bringing a matrix into the safe range.
class PdfViewerMatrixCalculator {
 public:
  PdfViewerMatrixCalculator(QSizeF viewSize, const PdfPageLayout* layout, const PdfViewerParams& params,
                            const QTransform& current, double minScale);

  // The point shown at the centre of a view of that size.
  static QTransform calcMatrixFor(QPointF position, QSizeF viewSize, double zoom);

  // Needs a layout. A matrix whose zoom or position is not a finite number
  // takes the current one's, so that no NaN or infinity is ever shown.
  QTransform normalizeMatrix(const QTransform& matrix) const;
  QTransform calcMatrixForRect(const QRectF& rect, double margin = 0) const;
  // No anchor takes the settings' page anchor.
  QTransform calcMatrixForArea(const QRectF& area, std::optional<PdfPageAnchor> anchor) const;
  // page is the destination's page in view order, when there is one.
  std::optional<QTransform> calcMatrixForDest(const PdfDest& dest, const PageInfo* page) const;
  QTransform calcMatrixToEnsureRectVisible(const QRectF& rect) const;

 private:
  QRectF visibleRect(double margin = 0) const;

  QSizeF _viewSize;
  const PdfPageLayout* _layout;
  const PdfViewerParams& _params;
  QTransform _current;
  double _minScale;
};
