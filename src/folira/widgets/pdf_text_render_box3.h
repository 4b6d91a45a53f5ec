#pragma once

#include "folira/pdfium/pdf_line_joiner.h"
#include "folira/pdfium/pdf_rect.h"
#include "folira/pdfium/pdf_text_ranges.h"
#include "folira/widgets/pdf_text_selection_geometry.h"
#include "folira/widgets/selection_info.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QPainter;
class PdfPageTextFragment;
class PdfPageTextOverlay3;

// The selection of one page's text, driven by text tools with global points
// and painted by the viewer. Points are in box coordinates: logical pixels
// from the page rectangle's top-left corner, y down.
class PdfTextRenderBox3 {
 public:
  // The box reads its page, text and placement from the overlay; once the
  // overlay is gone it answers as a box without text.
  PdfTextRenderBox3(std::weak_ptr<const PdfPageTextOverlay3> overlay, QColor selectionColor);

  int pageNumber() const;
  QRectF pageLayout() const;
  QRectF _pageRect() const;
  QRectF box() const;
  QPointF toLocal(QPointF global) const;
  bool isOnRect(QPointF global) const;
  bool isOnText(QPointF global) const;

  void handleTextSelectStartAndEnd(QPointF globalStart, QPointF globalEnd);
  // The selection the two points would give; the box keeps its own.
  std::optional<SelectionInfo> getFixSelection(QPointF globalStart, QPointF globalEnd) const;
  SelectionInfo selectionInfo() const;
  void _updateGeometry();

  std::optional<QPointF> start;
  std::optional<QPointF> end;

  const PdfTextSelectionGeometry& geometry() const { return _geometry; }
  // Called whenever the geometry changes.
  std::function<void()> onGeometryChanged;
  const std::optional<PdfTextRanges>& ranges() const { return _ranges; }
  void setSelectionColor(QColor color);
  QColor selectionColor() const { return _selectionColor; }

  // Fills the selection, scaled to the box's present size, at `offset`.
  void paint(QPainter& painter, QPointF offset) const;

  // The (fragment position, character position) under a box point.
  struct CharPosition {
    int fragment;
    int character;
  };
  std::optional<CharPosition> getChartPosition(QPointF point) const;
  QPointF clampIntoBox(QPointF point) const;
  // A page rectangle in box coordinates, lying on the text as drawn.
  QRectF toBoxRect(const PdfRect& rect) const;

 private:
  struct Part {
    int fragment;
    int first;
    int last;
  };
  struct Collected {
    // Lines are copied as lines.
    PdfLineJoiner text{u'\n', false};
    std::vector<QRectF> rects;
    std::vector<PdfRect> bounds;
    std::vector<PdfRect> charBounds;
    std::optional<PdfRect> firstCharRect;
    std::optional<PdfRect> lastCharRect;
    std::vector<std::vector<PdfTextRange>> partRanges;
  };
  // Box rectangles of a fragment and of its characters at one box size.
  struct FragmentRects {
    QRectF bounds;
    std::vector<QRectF> chars;
  };

  std::optional<std::vector<Part>> _chooseParts(QPointF s, QPointF e) const;
  Collected _collect(const std::vector<Part>& parts) const;
  static void _addFragmentChars(const Part& part, const PdfPageTextFragment& fragment,
                                const std::vector<QRectF>& boxRects, const QString& fullText, Collected& collected);
  void _handleResult(const Collected& collected);
  void _setGeometry(PdfTextSelectionGeometry geometry);
  const std::vector<FragmentRects>& _fragmentRects() const;
  int _fragmentCount() const;
  std::vector<Part> _fullFragments(int from, int to) const;
  Part _fullFragment(int fragment) const;
  void _clearSelection();

  const PdfPageTextOverlay3* overlay() const;

  std::weak_ptr<const PdfPageTextOverlay3> _overlay;
  int _pageNumber = 0;
  PdfTextSelectionGeometry _geometry;
  QColor _selectionColor;
  std::optional<QString> _selectedText;
  std::vector<PdfRect> _selectedBounds;
  std::vector<PdfRect> _selectedCharBounds;
  QSizeF _geometrySize;
  std::optional<PdfTextRanges> _ranges;
  std::optional<PdfRect> _firstCharRect;
  std::optional<PdfRect> _lastCharRect;

  mutable std::vector<FragmentRects> _rectCache;
  mutable QSizeF _rectCacheSize;
  mutable const void* _rectCacheFragments = nullptr;
  mutable std::tuple<int, int, int> _rectCacheExpansions;
};

// Adds a character range to a list, extending the last range when the new
// one starts within it.
void appendRange(std::vector<PdfTextRange>& ranges, const PdfTextRange& range);
