/*
 * Shows one document page, rendered at the size the widget can use and painted centred over a
 * background colour. Resizing or setting a page leads to _updateImage, which starts a render only
 * if the pixel size changes and cancels the one before. The current token marks the newest render:
 * a coroutine that finishes with another token throws its image away.
 */
#include "folira/widgets/pdf_page_view.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_image.h"
#include "folira/pdfium/pdf_page.h"
#include "toolkit/async/detach.h"

#include <QPainter>

#include <algorithm>

PdfPageView::PdfPageView(Page page, QColor decoration, QWidget* parent)
    : QWidget(parent), _page(std::move(page)), _decoration(decoration) {}

// _life ends before the cancellation, so a render that resumes from here on finds it expired and
// leaves the widget alone.
PdfPageView::~PdfPageView() {
  _life.reset();
  if (_token) _token->cancel();
}

void PdfPageView::setPage(Page page) {
  if (page.document == _page.document && page.pageNumber == _page.pageNumber && page.dpiLimit == _page.dpiLimit &&
      page.invertColors == _page.invertColors)
    return;
  _page = std::move(page);
  // Clearing the pixel size matters as well: with the same size kept, _updateImage would return
  // early and the new page would never be rendered.
  _forgetImage();
  _updateImage(QSizeF(size()) * devicePixelRatioF());
  update();
}

void PdfPageView::_forgetImage() {
  if (_token) _token->cancel();
  _token.reset();
  _pixelSize.reset();
  _image.reset();
}

void PdfPageView::resizeEvent(QResizeEvent*) { _updateImage(QSizeF(size()) * devicePixelRatioF()); }

// The available size is in device pixels. An unknown page number or an empty widget starts
// nothing.
void PdfPageView::_updateImage(QSizeF available) {
  const auto& pages = _page.document ? _page.document->pages() : std::vector<std::shared_ptr<PdfPage>>();
  if (_page.pageNumber < 1 || _page.pageNumber > static_cast<int>(pages.size()) || available.width() <= 0 ||
      available.height() <= 0)
    return;
  const std::shared_ptr<PdfPage>& page = pages[static_cast<std::size_t>(_page.pageNumber - 1)];
  const QSizeF pixels = pixelSizeFor(page->size(), _page.dpiLimit, available);
  // Widening a view whose height limits the page changes nothing, so the image stays. After a real
  // change the old image is stretched into the new box until the new one arrives.
  if (_pixelSize == pixels) return;
  _pixelSize = pixels;
  if (_token) _token->cancel();
  _token = page->createCancellationToken();
  tk::detach(_render(page, pixels, _token), QStringLiteral("rendering a page view"));
}

QCoro::Task<> PdfPageView::_render(std::shared_ptr<PdfPage> page, QSizeF pixels,
                                   std::shared_ptr<PdfPageRenderCancellationToken> token) {
  // Taken before the first wait, as is the invert flag, because the widget may be gone or show
  // another page afterwards.
  const std::weak_ptr<const bool> life = _life;
  ++_renders;
  const bool invert = _page.invertColors;
  const std::shared_ptr<PdfImage> bitmap = co_await page->render(
      {.fullHeight = pixels.height(), .fullWidth = pixels.width(), .cancellationToken = token});
  if (!bitmap) co_return;
  const QImage image = co_await bitmap->createImage(invert);
  bitmap->dispose();
  // _life has to be tested first, since reading _token needs a living widget.
  if (life.expired() || token != _token) co_return;
  _image = image;
  update();
}

// A page has 72 points per inch, so the limit caps the scale: 600 x 800 points with limit 144 in
// 900 x 800 pixels gives min(2, 1.5, 1) = 1.
QSizeF PdfPageView::pixelSizeFor(QSizeF pageSize, double dpiLimit, QSizeF available) {
  const double scale =
      std::min({dpiLimit / 72, available.width() / pageSize.width(), available.height() / pageSize.height()});
  return pageSize * scale;
}

// Only the proportions of pixelSize count, so an image kept small by the dpi limit is enlarged to
// fit. For 600 x 800 in a 900 x 400 view, fit is 0.5 and the box is 300 x 400 at x 300.
QRectF PdfPageView::pageBoxFor(QSizeF pixelSize, QSizeF viewSize) {
  const double fit = std::min(viewSize.width() / pixelSize.width(), viewSize.height() / pixelSize.height());
  const QSizeF box = pixelSize * fit;
  return QRectF(QPointF((viewSize.width() - box.width()) / 2, (viewSize.height() - box.height()) / 2), box);
}

std::optional<QRectF> PdfPageView::pageBox() const {
  if (!_pixelSize) return std::nullopt;
  return pageBoxFor(*_pixelSize, size());
}

void PdfPageView::paintEvent(QPaintEvent*) {
  const std::optional<QRectF> box = pageBox();
  if (!box) return;
  QPainter painter(this);
  painter.setClipRect(*box);
  // The colour fills the page's box while no image has arrived yet.
  painter.fillRect(*box, _decoration);
  if (!_image) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(*box, *_image);
}
