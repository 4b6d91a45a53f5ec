#pragma once

#include "toolkit/json/json.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <optional>

class PageInfo;

// A rectangle in PDF page space: points, y growing upward, so a proper
// rectangle has top >= bottom.
struct PdfRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  // False exactly when left >= right or top <= bottom; NaN never passes.
  bool isNotEmpty() const;
  tk::Json toJson() const;
  QString toString() const;
  size_t hashCode() const;
  bool operator==(const PdfRect& other) const = default;

  // Turns the rectangle into the page's displayed orientation; only the two
  // low bits of `rotation` count. Raises std::logic_error for extension pages.
  PdfRect rotate(int rotation, const PageInfo& page) const;
  // The rectangle in the layout space of the page (top-left origin, y down),
  // scaled so that the page plus its expansions spans `scaledPageSize`.
  QRectF toRect(const PageInfo& page, std::optional<QSizeF> scaledPageSize = std::nullopt,
                int leftExpand = 0, int rightExpand = 0) const;
  QRectF toRectInPageRect(const PageInfo& page, const QRectF& pageRect, int leftExpand = 0,
                          int rightExpand = 0) const;
};

template <>
struct std::hash<PdfRect> {
  size_t operator()(const PdfRect& rect) const { return rect.hashCode(); }
};
