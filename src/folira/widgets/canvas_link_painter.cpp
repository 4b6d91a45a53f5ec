/*
 * Painting, cursor changes and taps all look links up in one cache keyed by page number; a miss
 * starts an asynchronous load and answers "none" for now. Loads run one after another behind a
 * lock and store their result only if the object still exists and has not been reset. The object
 * must be owned by a shared_ptr, because loads and delayed taps watch it through weak pointers.
 */
#include "folira/widgets/canvas_link_painter.h"

#include "folira/pdfium/pdf_page.h"
#include "toolkit/async/detach.h"

#include <QDesktopServices>
#include <QPainter>

namespace {

const QColor kLinkHighlight(0x21, 0x96, 0xF3, 25);

// The vertical test expects y to grow upwards, with bottom as the smaller value.
bool containsEdgesIncluded(const PdfRect& rect, QPointF point) {
  return rect.left <= point.x() && point.x() <= rect.right && rect.bottom <= point.y() && point.y() <= rect.top;
}

}  // namespace

CanvasLinkPainter::CanvasLinkPainter(Host host) : _host(std::move(host)) {}

bool CanvasLinkPainter::isEnabled() const { return _host.params().linkHandlerParams != nullptr; }

void CanvasLinkPainter::resetAll() {
  _cursor.reset();
  _links.clear();
  ++_generation;
}

std::optional<std::vector<PdfLink>> CanvasLinkPainter::_ensureLinksLoaded(const std::shared_ptr<PdfPage>& page,
                                                                          std::function<void()> onLoaded) {
  const auto found = _links.find(page->pageNumber());
  if (found != _links.end()) return found->second;
  // Repeated calls before the links arrive each start a task; the lock and the second cache check
  // in _loadLinks keep them from loading the page again.
  tk::detach(_loadLinks(page, std::move(onLoaded)), QStringLiteral("页面链接加载"));
  return std::nullopt;
}

QCoro::Task<> CanvasLinkPainter::_loadLinks(std::shared_ptr<PdfPage> page, std::function<void()> onLoaded) {
  std::weak_ptr<CanvasLinkPainter> weak = weak_from_this();
  const int generation = _generation;
  tk::AsyncMutex::Lock lock = co_await _lock.lock();
  // The object may be gone after any wait, so the weak pointer is tested before a member is read.
  if (weak.expired() || generation != _generation) co_return;
  if (!_links.contains(page->pageNumber())) {
    std::vector<PdfLink> links = co_await page->loadLinks();
    if (weak.expired() || generation != _generation) co_return;
    // A page without links is stored as an empty list, which counts as loaded.
    _links[page->pageNumber()] = std::move(links);
    if (!onLoaded) {
      _host.scheduleViewerUpdate();
      co_return;
    }
  }
  // Released before the callback, since a repeated tap may itself start another load.
  lock.unlock();
  if (onLoaded) onLoaded();
}

std::optional<PdfLink> CanvasLinkPainter::_findLinkAtPosition(QPointF local) {
  const auto hit = _host.hitTest(local);
  if (!hit) return std::nullopt;
  const auto links = _ensureLinksLoaded(hit->page);
  if (!links) return std::nullopt;
  for (const PdfLink& link : *links)
    for (const PdfRect& rect : link.rects)
      if (containsEdgesIncluded(rect, hit->offset)) return link;
  return std::nullopt;
}

bool CanvasLinkPainter::_handleLinkTap(QPointF local, PdfPointerDeviceKind kind) {
  _cursor.reset();
  const auto link = _findLinkAtPosition(local);
  if (!link) {
    const auto hit = _host.hitTest(local);
    // Tells a page still loading from a loaded page with no link at this point; the lookup above
    // answers none for both.
    if (hit && !_links.contains(hit->page->pageNumber())) {
      std::weak_ptr<CanvasLinkPainter> weak = weak_from_this();
      // The lookup has already started a load, so this one usually waits for the lock, finds the
      // links cached and just repeats the tap.
      _ensureLinksLoaded(hit->page, [weak, local, kind] {
        if (const auto self = weak.lock()) self->_handleLinkTap(local, kind);
      });
      // Claims the tap before it is known whether a link lies there; the repeated call reports the
      // link or clears the selections.
      return true;
    }
  }
  const auto& linkParams = _host.params().linkHandlerParams;
  if (link && linkParams && linkParams->onLinkTap) {
    linkParams->onLinkTap(*link, kind);
    return true;
  }
  _host.clearAllTextSelections();
  return false;
}

bool CanvasLinkPainter::_handleLinkMouseCursor(QPointF local) {
  std::optional<QCursor> wanted;
  if (_findLinkAtPosition(local)) wanted = QCursor(Qt::PointingHandCursor);
  // Comparing presence is enough, because the pointing hand is the one cursor ever set.
  const bool changed = wanted.has_value() != _cursor.has_value();
  _cursor = wanted;
  return changed;
}

void CanvasLinkPainter::paintLinkHighlights(QPainter& painter, const QRectF& pageRect,
                                            const std::shared_ptr<PdfPage>& page) {
  const auto links = _ensureLinksLoaded(page);
  // The load started here requests a repaint once it stores the links.
  if (!links) return;
  const auto& linkParams = _host.params().linkHandlerParams;
  if (linkParams && linkParams->linkPainter) {
    linkParams->linkPainter(painter, pageRect, *page, *links);
    return;
  }
  for (const PdfLink& link : *links)
    for (const PdfRect& rect : link.rects) painter.fillRect(rect.toRectInPageRect(*page, pageRect), kLinkHighlight);
}

bool openLinkUrlExternally(const PdfLink& link) {
  if (!link.url) return false;
  const QString scheme = link.url->scheme().toLower();
  // Other schemes, such as file, answer false and open nothing.
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  return QDesktopServices::openUrl(*link.url);
}
