/*
 * Turns two global points into a selection of one page's text and paints it. The points are moved
 * into box coordinates and clamped, _chooseParts maps them to runs of characters, and _collect
 * gathers text, rectangles and index ranges from those runs in order. _updateGeometry stores the
 * outcome for selectionInfo() and paint() and reports it through onGeometryChanged and the
 * overlay, while getFixSelection only returns it. Both paths share a cache of character rectangles
 * that _fragmentRects refills when the box size, the text or the expansions change.
 */
#include "folira/widgets/pdf_text_render_box3.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/widgets/pdf_page_text_overlay3.h"

#include <QLineF>
#include <QPainter>

namespace {

// Within this many logical pixels of the box's bottom-right corner a point
// counts as that corner.
constexpr double kCornerTolerance = 5;

// The right and bottom edges are excluded, so a point on the border between two characters belongs
// to one of them alone; QRectF::contains would accept it in both.
bool holds(const QRectF& rect, QPointF point) {
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() &&
         point.y() < rect.bottom();
}

// In page coordinates y grows upwards, so the union takes the larger top and the smaller bottom.
// An absent sum is not treated as a zero rectangle, which would pull the origin into the result.
PdfRect unite(const std::optional<PdfRect>& sum, const PdfRect& rect) {
  if (!sum) return rect;
  return {std::min(sum->left, rect.left), std::max(sum->top, rect.top), std::max(sum->right, rect.right),
          std::min(sum->bottom, rect.bottom)};
}

}  // namespace

// A range's end is exclusive, so a start equal to the last end still joins: {3,4} then {4,5} gives
// {3,5}, while {7,8} after that opens a new entry. Only the last entry is examined.
void appendRange(std::vector<PdfTextRange>& ranges, const PdfTextRange& range) {
  if (!ranges.empty() && range.start >= ranges.back().start && range.start <= ranges.back().end) {
    ranges.back() = ranges.back().copyWith(range.end);
    return;
  }
  ranges.push_back(range);
}

PdfTextRenderBox3::PdfTextRenderBox3(std::weak_ptr<const PdfPageTextOverlay3> overlay, QColor selectionColor)
    : _overlay(std::move(overlay)), _selectionColor(selectionColor) {}

// Overlays live on the UI thread and go only between events, so a pointer
// taken at the start of a call stays valid through it.
const PdfPageTextOverlay3* PdfTextRenderBox3::overlay() const { return _overlay.lock().get(); }

int PdfTextRenderBox3::pageNumber() const { return overlay() ? overlay()->config().page->pageNumber() : 0; }
QRectF PdfTextRenderBox3::pageLayout() const { return overlay() ? overlay()->config().pageLayout : QRectF(); }
QRectF PdfTextRenderBox3::_pageRect() const { return overlay() ? overlay()->config().pageRect : QRectF(); }
QRectF PdfTextRenderBox3::box() const { return QRectF(QPointF(), _pageRect().size()); }

// Without globalToViewer the global point is taken as a viewer point. Without an overlay it comes
// back unchanged, and isOnRect still answers false because box() is then empty.
QPointF PdfTextRenderBox3::toLocal(QPointF global) const {
  if (!overlay()) return global;
  const auto& toViewer = overlay()->config().globalToViewer;
  return (toViewer ? toViewer(global) : global) - _pageRect().topLeft();
}

bool PdfTextRenderBox3::isOnRect(QPointF global) const { return holds(box(), toLocal(global)); }

bool PdfTextRenderBox3::isOnText(QPointF global) const {
  if (!overlay()) return false;
  return overlay()->isPointOnText(overlay()->toPdfPoint(toLocal(global), _pageRect()));
}

// A point outside snaps to a corner, not to the nearest edge, so a drag that leaves the page runs
// to its beginning or its end. In a 100 by 200 box, (-5, 50) and (150, -1) become (0, 0), while
// (150, 50) and (-5, 201) become (100, 200).
QPointF PdfTextRenderBox3::clampIntoBox(QPointF point) const {
  const QRectF bounds = box();
  if (holds(bounds, point)) return point;
  const bool aboveOrLeft = point.y() <= bounds.top() || (point.y() <= bounds.bottom() && point.x() <= bounds.left());
  return aboveOrLeft ? bounds.topLeft() : bounds.bottomRight();
}

void PdfTextRenderBox3::handleTextSelectStartAndEnd(QPointF globalStart, QPointF globalEnd) {
  start = clampIntoBox(toLocal(globalStart));
  end = clampIntoBox(toLocal(globalEnd));
  _updateGeometry();
}

// Follows the same steps as _updateGeometry but leaves start, end and the stored selection alone;
// at most the rectangle cache is refilled. The text is checked first because _chooseParts and
// _collect use the overlay without checking it.
std::optional<SelectionInfo> PdfTextRenderBox3::getFixSelection(QPointF globalStart, QPointF globalEnd) const {
  if (!overlay() || !overlay()->pageText()) return std::nullopt;
  const auto parts = _chooseParts(clampIntoBox(toLocal(globalStart)), clampIntoBox(toLocal(globalEnd)));
  if (!parts) return std::nullopt;
  const Collected collected = _collect(*parts);
  if (collected.rects.empty()) return std::nullopt;
  return SelectionInfo{collected.text.written().text, collected.bounds,       collected.charBounds,
                       collected.firstCharRect,       collected.lastCharRect, pageNumber()};
}

SelectionInfo PdfTextRenderBox3::selectionInfo() const {
  return {_selectedText, _selectedBounds, _selectedCharBounds, _firstCharRect, _lastCharRect, pageNumber()};
}

void PdfTextRenderBox3::_clearSelection() {
  _selectedText.reset();
  _firstCharRect.reset();
  _lastCharRect.reset();
  _selectedBounds.clear();
  _selectedCharBounds.clear();
}

// The stored selection is wiped first so that no old text or bounds outlive a run that selects
// nothing. The old geometry stays until _setGeometry compares it with the new one. Without page
// text, _ranges is absent and the overlay is not notified; with text but no selection, _ranges is
// present and empty and the overlay is notified.
void PdfTextRenderBox3::_updateGeometry() {
  _clearSelection();
  const std::shared_ptr<PdfPageText> pageText = overlay() ? overlay()->pageText() : nullptr;
  if (!pageText) {
    _ranges.reset();
    _setGeometry({});
    return;
  }
  _ranges = PdfTextRanges::createEmpty(pageText);
  const auto parts = start && end ? _chooseParts(*start, *end) : std::nullopt;
  if (!parts) {
    _setGeometry({});
  } else {
    const Collected collected = _collect(*parts);
    // Parts that follow each other in the text merge here: one ending at index 120 and one
    // starting at 120 become a single range. The bounds stay one per part.
    for (const auto& partRanges : collected.partRanges)
      for (const PdfTextRange& range : partRanges) appendRange(_ranges->ranges, range);
    _ranges->bounds = collected.bounds;
    // This may call onGeometryChanged, so _ranges is filled beforehand and a listener reads ranges
    // that match the new geometry.
    _handleResult(collected);
  }
  overlay()->_notifySelectionChange(*_ranges);
}

int PdfTextRenderBox3::_fragmentCount() const { return static_cast<int>(overlay()->fragments().size()); }

// Reads the rectangle cache, which the caller has brought up to date.
PdfTextRenderBox3::Part PdfTextRenderBox3::_fullFragment(int fragment) const {
  // The last index is inclusive. A fragment without characters gets -1, and the loop in
  // _addFragmentChars then adds nothing for it.
  return {fragment, 0, static_cast<int>(_rectCache[fragment].chars.size()) - 1};
}

std::vector<PdfTextRenderBox3::Part> PdfTextRenderBox3::_fullFragments(int from, int to) const {
  std::vector<Part> parts;
  for (int fragment = from; fragment < to; ++fragment) parts.push_back(_fullFragment(fragment));
  return parts;
}

// Maps two box points to inclusive character runs in fragment order, whichever way the drag went.
// The overlay must exist. The corners stand for the start and end of the page; any other s must
// lie on a character, while e may also lie between lines and is then judged by its height.
std::optional<std::vector<PdfTextRenderBox3::Part>> PdfTextRenderBox3::_chooseParts(QPointF s, QPointF e) const {
  // Both points of a drag that misses this page clamp to the same corner, span no area and select
  // nothing. The same holds for points that share an x or a y.
  if (QRectF(s, e).normalized().intersected(box()).isEmpty()) return std::nullopt;
  const QPointF corner = box().bottomRight();
  const auto atTopLeft = [](QPointF p) { return p == QPointF(); };
  const auto atBottomRight = [&](QPointF p) { return QLineF(p, corner).length() < kCornerTolerance; };
  // This also brings the cache up to date for _fullFragment, so it has to come before the first
  // use of the helpers below.
  const auto& rects = _fragmentRects();
  const int count = _fragmentCount();
  // Returns the first fragment from `from` on whose bottom lies below y, or count if there is
  // none. With bottoms at 20, 40 and 60 and y = 50 it returns 2, so a caller taking it as an
  // exclusive end selects fragments 0 and 1.
  const auto firstBelow = [&](int from, double y) {
    int fragment = from;
    while (fragment < count && !(rects[fragment].bounds.bottom() > y)) ++fragment;
    return fragment;
  };
  // Tests each fragment before `to` by its own top, so the result may have gaps where fragments
  // are not ordered by height.
  const auto topsAtOrBelow = [&](int to, double y) {
    std::vector<Part> parts;
    for (int fragment = 0; fragment < to; ++fragment)
      if (rects[fragment].bounds.top() >= y) parts.push_back(_fullFragment(fragment));
    return parts;
  };
  const auto tail = [&](int fragment, int from) {
    std::vector<Part> parts{{fragment, from, _fullFragment(fragment).last}};
    return parts;
  };
  const auto append = [](std::vector<Part> parts, const std::vector<Part>& more) {
    parts.insert(parts.end(), more.begin(), more.end());
    return parts;
  };

  if ((atTopLeft(s) && atBottomRight(e)) || (atTopLeft(e) && atBottomRight(s))) return _fullFragments(0, count);
  const auto onE = getChartPosition(e);
  if (atTopLeft(s)) {
    if (onE) return append(_fullFragments(0, onE->fragment), {{onE->fragment, 0, onE->character}});
    return _fullFragments(0, firstBelow(0, e.y()));
  }
  if (atBottomRight(s)) {
    if (onE) return append(tail(onE->fragment, onE->character), _fullFragments(onE->fragment + 1, count));
    return topsAtOrBelow(count, e.y());
  }
  const auto onS = getChartPosition(s);
  if (!onS) return std::nullopt;
  const int l = onS->fragment;
  if (onE) {
    const int r = onE->fragment;
    if (l == r) {
      const auto [low, high] = std::minmax(onS->character, onE->character);
      return std::vector<Part>{{l, low, high}};
    }
    // The fragment order decides which point comes first. With s on fragment 4, character 7 and e
    // on fragment 2, character 3, the parts are fragment 2 from 3 on, all of fragment 3, and
    // fragment 4 from 0 to 7.
    const CharPosition& first = l < r ? *onS : *onE;
    const CharPosition& last = l < r ? *onE : *onS;
    return append(append(tail(first.fragment, first.character), _fullFragments(first.fragment + 1, last.fragment)),
                  {{last.fragment, 0, last.character}});
  }
  if (e.y() > s.y()) return append(tail(l, onS->character), _fullFragments(l + 1, firstBelow(l + 1, e.y())));
  return append(topsAtOrBelow(l, e.y()), {{l, 0, onS->character}});
}

// The first fragment whose bounds hold the point decides: if the point falls in a gap between its
// characters, later fragments are not tried.
std::optional<PdfTextRenderBox3::CharPosition> PdfTextRenderBox3::getChartPosition(QPointF point) const {
  if (!overlay()) return std::nullopt;
  const auto& rects = _fragmentRects();
  for (int fragment = 0; fragment < static_cast<int>(rects.size()); ++fragment) {
    if (!holds(rects[fragment].bounds, point)) continue;
    const auto& chars = rects[fragment].chars;
    for (int character = 0; character < static_cast<int>(chars.size()); ++character)
      if (holds(chars[character], point)) return CharPosition{fragment, character};
    return std::nullopt;
  }
  return std::nullopt;
}

// toRect receives the left and right expansions but not the top one, which is added here in box
// pixels. For a page 600 wide with 50 on each side in a box 350 wide, the scale is 0.5, so a
// kuotuTop of 40 moves the rectangle down by 20.
QRectF PdfTextRenderBox3::toBoxRect(const PdfRect& rect) const {
  if (!overlay()) return {};
  const auto& config = overlay()->config();
  const QSizeF size = _pageRect().size();
  const double scale = size.width() / (config.page->width() + config.kuotuLeft + config.kuotuRight);
  return rect.toRect(*config.page, size, config.kuotuLeft, config.kuotuRight).translated(0, config.kuotuTop * scale);
}

// The text pointer is only compared, never followed. Anything else that toBoxRect comes to depend
// on must join this key, or hits and highlights would use outdated places.
const std::vector<PdfTextRenderBox3::FragmentRects>& PdfTextRenderBox3::_fragmentRects() const {
  const QSizeF size = _pageRect().size();
  const void* text = overlay()->pageText().get();
  const auto& config = overlay()->config();
  const std::tuple expansions(config.kuotuLeft, config.kuotuRight, config.kuotuTop);
  if (size == _rectCacheSize && text == _rectCacheFragments && expansions == _rectCacheExpansions &&
      _rectCache.size() == overlay()->fragments().size())
    return _rectCache;
  _rectCache.clear();
  for (const auto& fragment : overlay()->fragments()) {
    FragmentRects rects{toBoxRect(fragment->bounds()), {}};
    rects.chars.reserve(fragment->charRects().size());
    for (const PdfRect& charRect : fragment->charRects()) rects.chars.push_back(toBoxRect(charRect));
    _rectCache.push_back(std::move(rects));
  }
  _rectCacheSize = size;
  _rectCacheFragments = text;
  _rectCacheExpansions = expansions;
  return _rectCache;
}

PdfTextRenderBox3::Collected PdfTextRenderBox3::_collect(const std::vector<Part>& parts) const {
  Collected collected;
  const auto& rects = _fragmentRects();
  const auto& fragments = overlay()->fragments();
  const QString fullText = overlay()->pageText()->fullText();
  for (const Part& part : parts)
    _addFragmentChars(part, *fragments[part.fragment], rects[part.fragment].chars, fullText, collected);
  return collected;
}

// Appends one part to the result, so parts must arrive in text order for the text and the first
// and last character to be right. Characters whose index lies beyond the full text still give
// rectangles and ranges, but no text.
void PdfTextRenderBox3::_addFragmentChars(const Part& part, const PdfPageTextFragment& fragment,
                                          const std::vector<QRectF>& boxRects, const QString& fullText,
                                          Collected& collected) {
  const auto& charRects = fragment.charRects();
  const int first = fragment.index();
  std::vector<PdfTextRange> ranges;
  QRectF partRect;
  std::optional<PdfRect> partPdfRect;
  for (int character = part.first; character <= part.last; ++character) {
    const int index = first + character;
    if (index < fullText.size()) {
      // Only a fragment's first character can start a line here, so a part that begins in
      // mid-fragment adds no break.
      if (character == 0 && PdfLineJoiner::startsLine(fullText, index)) collected.text.endLine();
      collected.text.add(fullText.at(index), index);
    }
    const PdfRect& pdfRect = charRects[character];
    if (!collected.firstCharRect) collected.firstCharRect = pdfRect;
    collected.lastCharRect = pdfRect;
    collected.charBounds.push_back(pdfRect);
    appendRange(ranges, {index, index + 1});
    // partPdfRect also tells whether partRect has begun, so it is updated after it.
    partRect = partPdfRect ? partRect.united(boxRects[character]) : boxRects[character];
    partPdfRect = unite(partPdfRect, pdfRect);
  }
  // An empty part adds no entry, which keeps rects, bounds and partRanges in step and lets empty
  // rects mean that nothing was selected.
  if (!partPdfRect) return;
  collected.rects.push_back(partRect);
  collected.bounds.push_back(*partPdfRect);
  collected.partRanges.push_back(std::move(ranges));
}

// Reads start and end unchecked: _updateGeometry calls it only when both are set.
void PdfTextRenderBox3::_handleResult(const Collected& collected) {
  if (collected.rects.empty()) {
    _setGeometry({});
    return;
  }
  const QString& text = collected.text.written().text;
  _selectedText = text;
  _firstCharRect = collected.firstCharRect;
  _lastCharRect = collected.lastCharRect;
  _selectedBounds = collected.bounds;
  _selectedCharBounds = collected.charBounds;
  using Geometry = PdfTextSelectionGeometry;
  const QRectF& firstRect = collected.rects.front();
  const QRectF& lastRect = collected.rects.back();
  const Geometry::Point first{firstRect.bottomLeft(), firstRect.height(), Geometry::HandleSide::left};
  const Geometry::Point last{lastRect.bottomRight(), lastRect.height(), Geometry::HandleSide::right};
  // The parts are in text order, so a drag from (80, 120) to (20, 60) swaps the two ends:
  // startPoint becomes the bottom right of the last rectangle, near where the drag began, and
  // keeps its right-hand side.
  const bool backwards = start->y() > end->y() || (start->y() == end->y() && start->x() > end->x());
  // Set before the geometry, since the callback may lead to a paint that scales by this size.
  _geometrySize = _pageRect().size();
  _setGeometry({text.isEmpty() ? Geometry::Status::collapsed : Geometry::Status::uncollapsed,
                backwards ? last : first, backwards ? first : last, collected.rects, true});
}

void PdfTextRenderBox3::_setGeometry(PdfTextSelectionGeometry geometry) {
  if (geometry == _geometry) return;
  _geometry = std::move(geometry);
  if (onGeometryChanged) onGeometryChanged();
}

// The colour is not part of the geometry, so the comparison in _setGeometry would miss the change;
// the callback is called directly.
void PdfTextRenderBox3::setSelectionColor(QColor color) {
  if (color == _selectionColor) return;
  _selectionColor = color;
  if (onGeometryChanged) onGeometryChanged();
}

void PdfTextRenderBox3::paint(QPainter& painter, QPointF offset) const {
  if (_geometry.status == PdfTextSelectionGeometry::Status::none) return;
  // The rectangles belong to the box size at selection time. If that was 400 wide and the box is
  // now 600, the factor is 1.5 and (40, 10) is painted at (60, 15). The width sets the factor for
  // both axes, which relies on an unchanged aspect ratio.
  const double factor = _geometrySize.width() > 0 ? _pageRect().width() / _geometrySize.width() : 1.0;
  for (const QRectF& rect : _geometry.selectionRects)
    painter.fillRect(QRectF(rect.topLeft() * factor, rect.size() * factor).translated(offset), _selectionColor);
}
