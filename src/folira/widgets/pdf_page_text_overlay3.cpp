/*
 * Loads a page's text in a coroutine and publishes it, sorted, together with its fragments; hover
 * tests then run against those fragments. A generation counter ties each load to the configuration
 * it began with, so a result that arrives after a reload or a release is dropped. The rebuild
 * callback tells the viewer when the text or the hover state has changed.
 */
#include "folira/widgets/pdf_page_text_overlay3.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_coordinates.h"

#include "toolkit/async/detach.h"

#include <algorithm>

namespace {

// Fragments whose tops lie within this many points share a line.
constexpr double kSameLineTolerance = 5;

}  // namespace

// The box and the loading need an overlay already held by a shared_ptr (weak_from_this is empty
// before that), so this work can't move into the constructor.
std::shared_ptr<PdfPageTextOverlay3> PdfPageTextOverlay3::create(Config config) {
  std::shared_ptr<PdfPageTextOverlay3> overlay(new PdfPageTextOverlay3(std::move(config)));
  overlay->_box = std::make_shared<PdfTextRenderBox3>(overlay, overlay->_config.selectionColor);
  overlay->_enterBox();
  tk::detach(overlay->_initText(), QStringLiteral("页面文字加载"));
  return overlay;
}

PdfPageTextOverlay3::PdfPageTextOverlay3(Config config) : _config(std::move(config)) {}

PdfPageTextOverlay3::~PdfPageTextOverlay3() = default;

// Entries are keyed by page number, and update() enters the box again because the new
// configuration may bring another map or page.
void PdfPageTextOverlay3::_enterBox() {
  if (_config.selectables) (*_config.selectables)[_config.page->pageNumber()] = _box;
}

void PdfPageTextOverlay3::update(Config config) {
  const bool reload = config.page != _config.page || config.pageLayout != _config.pageLayout;
  _config = std::move(config);
  _box->setSelectionColor(_config.selectionColor);
  _enterBox();
  if (reload) tk::detach(_initText(), QStringLiteral("页面文字加载"));
}

// Raising the generation makes a load under way discard its result. The empty selection is
// reported only if text was loaded before; during update() it goes to the new configuration's
// callback.
void PdfPageTextOverlay3::release() {
  ++_loadGeneration;
  if (_pageText) _notifySelectionChange(PdfTextRanges::createEmpty(_pageText));
}

QCoro::Task<> PdfPageTextOverlay3::_initText() {
  release();
  // Read after release() has raised it, so this load counts as the current one.
  const int generation = _loadGeneration;
  std::weak_ptr<PdfPageTextOverlay3> weak = weak_from_this();
  // The local pointer keeps the page alive during the wait even if the overlay goes away or
  // changes its page.
  std::shared_ptr<PdfPage> page = _config.page;
  std::shared_ptr<PdfPageText> text = co_await page->loadText();
  const auto self = weak.lock();
  // The overlay may be gone by now, so the lock is tested before any member is read. A failed
  // load, with no text, leaves the former text and fragments in place.
  if (!self || generation != _loadGeneration || !text) co_return;
  Fragments fragments = text->fragments();
  sortFragmentsTopToBottomLeftToRight(fragments);
  _pageText = std::move(text);
  _fragments = std::move(fragments);
  if (onRebuild) onRebuild();
}

// PDF y grows upwards, so bottom is the smaller value; points on the border count as inside.
bool PdfPageTextOverlay3::pdfRectContains(const PdfRect& rect, QPointF point) {
  return rect.left <= point.x() && point.x() <= rect.right && rect.bottom <= point.y() && point.y() <= rect.top;
}

bool PdfPageTextOverlay3::isPointOnText(QPointF pdfPoint) const {
  return std::any_of(_fragments.begin(), _fragments.end(),
                     [&](const auto& fragment) { return pdfRectContains(fragment->bounds(), pdfPoint); });
}

void PdfPageTextOverlay3::sortFragmentsTopToBottomLeftToRight(Fragments& fragments) {
  // The order is not transitive across chains of nearly equal tops; a merge
  // sort stays within the list whatever the comparison answers.
  std::stable_sort(fragments.begin(), fragments.end(), [](const auto& a, const auto& b) {
    const PdfRect first = a->bounds();
    const PdfRect second = b->bounds();
    // Tops 700 and 697 share a line, so left decides; 700 and 694 are 6 apart, so the higher 700
    // comes first.
    if (std::abs(first.top - second.top) > kSameLineTolerance) return first.top > second.top;
    return first.left < second.left;
  });
}

QPointF PdfPageTextOverlay3::toPdfPoint(QPointF local, const QRectF& rect) const {
  return PdfViewerCoordinates::rectPointToPdf(local, rect.size(), *_config.page, _config.kuotuLeft,
                                              _config.kuotuRight, _config.kuotuTop);
}

// Only a change of state causes a rebuild, not every mouse move. The state is tracked while
// disabled too; cursor() applies enabled itself.
void PdfPageTextOverlay3::onHover(QPointF local) {
  const bool onText = isPointOnText(toPdfPoint(local, _config.pageRect));
  if (onText == _isOnText) return;
  _isOnText = onText;
  if (onRebuild) onRebuild();
}

std::optional<QCursor> PdfPageTextOverlay3::cursor() const {
  if (_config.enabled && _isOnText) return _config.textCursor;
  return std::nullopt;
}

void PdfPageTextOverlay3::_notifySelectionChange(const PdfTextRanges& ranges) const {
  if (_config.onSelectionChange) _config.onSelectionChange(ranges);
}
