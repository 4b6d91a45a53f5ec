/*
 * Converts rectangles from PDF page space to layout space and gives them JSON, text and hash
 * forms. toRectInPageRect builds on toRect, which first moves the rectangle to the visible area's
 * origin, then turns it with rotate, and last scales it and flips y. A page that is not a PdfPage
 * counts as having its visible origin at 0, 0.
 */
#include "folira/pdfium/pdf_rect.h"

#include "folira/pdfium/pdf_number_text.h"
#include "folira/pdfium/pdf_page.h"

#include <functional>

namespace {

// The page whose geometry a rectangle refers to: a PDF page for itself, a
// logical page for the PDF page it places; extension pages have none.
const PdfPage* pdfPageOf(const PageInfo& page) { return dynamic_cast<const PdfPage*>(&page); }

double visibleLeftOf(const PageInfo& page) {
  const PdfPage* pdfPage = pdfPageOf(page);
  return pdfPage ? pdfPage->visibleLeft() : 0.0;
}

double visibleBottomOf(const PageInfo& page) {
  const PdfPage* pdfPage = pdfPageOf(page);
  return pdfPage ? pdfPage->visibleBottom() : 0.0;
}

}  // namespace

bool PdfRect::isNotEmpty() const { return left < right && top > bottom; }

tk::Json PdfRect::toJson() const {
  tk::Json map;
  map["left"] = left;
  map["top"] = top;
  map["right"] = right;
  map["bottom"] = bottom;
  return map;
}

QString PdfRect::toString() const {
  return QStringLiteral("PdfRect(left: %1, top: %2, right: %3, bottom: %4)")
      .arg(pdfNumberText(left), pdfNumberText(top), pdfNumberText(right), pdfNumberText(bottom));
}

size_t PdfRect::hashCode() const {
  const std::hash<double> hash;
  return hash(left) ^ hash(top) ^ hash(right) ^ hash(bottom);
}

PdfRect PdfRect::rotate(int rotation, const PageInfo& page) const {
  const int pageRotation = int(page.rotation());
  const bool turned = pageRotation % 2 == 1;
  // The page's width and height are taken as displayed, so an odd rotation swaps them to get the
  // size before turning. With w0 = 600, one quarter turn takes left 10, top 50, right 30, bottom
  // 20 to left 20, top 590, right 50, bottom 570.
  const double w0 = turned ? page.height() : page.width();
  const double h0 = turned ? page.width() : page.height();
  switch (rotation & 3) {
    case 1:
      return {bottom, w0 - left, top, w0 - right};
    case 2:
      return {w0 - right, h0 - bottom, w0 - left, h0 - top};
    case 3:
      return {h0 - top, right, h0 - bottom, left};
    default:
      return *this;
  }
}

QRectF PdfRect::toRect(const PageInfo& page, std::optional<QSizeF> scaledPageSize, int leftExpand,
                       int rightExpand) const {
  const double shiftX = visibleLeftOf(page);
  const double shiftY = visibleBottomOf(page);
  const PdfRect shifted{left - shiftX, top - shiftY, right - shiftX, bottom - shiftY};
  const PdfRect turned = shifted.rotate(int(page.rotation()), page);
  // Only the width sets the scale: a 550 wide page expanded by 20 and 30 and shown 1200 wide gives
  // 2.
  const double scale =
      scaledPageSize ? scaledPageSize->width() / (page.width() + leftExpand + rightExpand) : 1.0;
  const double height = page.height();
  return QRectF(QPointF((turned.left + leftExpand) * scale, (height - turned.top) * scale),
                QPointF((turned.right + leftExpand) * scale, (height - turned.bottom) * scale));
}

QRectF PdfRect::toRectInPageRect(const PageInfo& page, const QRectF& pageRect, int leftExpand,
                                 int rightExpand) const {
  return toRect(page, pageRect.size(), leftExpand, rightExpand).translated(pageRect.topLeft());
}
