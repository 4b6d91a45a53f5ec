#include "pages/study/cards/pdf_page_info_thumbnail.h"

#include "controllers/settings_controller.h"
#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "base/registered_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "toolkit/async/detach.h"
#include "utils/pdf_ex_image_cache.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int ruleSpacing = 12;

// The page of the document that carries the number, for an entry that is
// not given.
std::shared_ptr<PdfPage> documentPage(const PdfDocument& document, int pageNumber) {
  for (const auto& page : document.pages())
    if (page->pageNumber() == pageNumber) return page;
  return nullptr;
}

bool invertsPages(const QWidget& widget) {
  if (!CardsViewPalette::of(widget).isDark) return false;
  const auto settings = registeredController<SettingsController>();
  return !settings || settings->canvasAutoInvertInDarkMode.value();
}

}  // namespace

PdfPageInfoThumbnail::PdfPageInfoThumbnail(QWidget* parent, const std::shared_ptr<PdfDocument>& document,
                                           std::shared_ptr<PageInfo> entry, int pageNumber, double dpiLimit)
    : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!entry && document) entry = documentPage(*document, pageNumber);
  // A view-order entry draws the page it wraps, from that page's own
  // document, which may be another file than the list's.
  std::shared_ptr<PdfPage> pdfPage = std::dynamic_pointer_cast<PdfPage>(entry);
  if (const auto logical = std::dynamic_pointer_cast<PdfLogicalPage>(entry)) pdfPage = logical->innermostPage();
  if (pdfPage && pdfPage->document()) {
    _page = {.document = pdfPage->document(), .pageNumber = pdfPage->pageNumber(), .dpiLimit = dpiLimit,
             .invertColors = invertsPages(*this)};
    // Around the sheet shows the holder's own surface, in either theme.
    _pageView = new PdfPageView(_page, Qt::transparent, this);
    _pageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else if (const auto picture = std::dynamic_pointer_cast<ExPicturePage>(entry)) {
    _picturePath = picture->imagePath();
  } else if (std::dynamic_pointer_cast<ExEmptyPage>(entry)) {
    _ruled = true;
  }
}

PdfPageInfoThumbnail::~PdfPageInfoThumbnail() {
  if (!_picturePath.isEmpty()) PdfExImageCache::instance().clearVisiblePaths(this);
}

void PdfPageInfoThumbnail::resizeEvent(QResizeEvent*) {
  // One pixel in on each side, where the paper's edge is drawn.
  if (_pageView) _pageView->setGeometry(rect().adjusted(1, 1, -1, -1));
  if (!_picturePath.isEmpty()) _showPicture();
}

// Decoded at the device pixels of its box; a picture that cannot be read
// shows the broken-image mark.
void PdfPageInfoThumbnail::_showPicture() {
  const QSizeF pixels = QSizeF(size()) * devicePixelRatioF();
  auto& cache = PdfExImageCache::instance();
  const QPointer<PdfPageInfoThumbnail> self(this);
  cache.updateVisibleImages(this, {{_picturePath, pixels}}, [self] {
    if (self) self->update();
  });
  tk::detach([](QPointer<PdfPageInfoThumbnail> thumbnail, QString path) -> QCoro::Task<void> {
    const auto image = co_await PdfExImageCache::instance().loadImageAsync(path);
    if (!thumbnail) co_return;
    thumbnail->_pictureFailed = !image;
    thumbnail->update();
  }(self, _picturePath), QStringLiteral("decoding a picture page thumbnail"));
}

// The thumbnail may get its window's theme only after it was made: the
// pages follow the theme they end up in.
void PdfPageInfoThumbnail::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && _pageView && _page.invertColors != invertsPages(*this)) {
    _page.invertColors = invertsPages(*this);
    _pageView->setPage(_page);
  }
  QWidget::changeEvent(event);
}

void PdfPageInfoThumbnail::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  const QRect paper = rect();
  if (!_pageView) {
    painter.fillRect(paper, palette.thumbnailBackground);
    if (_ruled) {
      painter.setPen(QPen(palette.thumbnailBorder, 1));
      for (int y = ruleSpacing; y < paper.height(); y += ruleSpacing) painter.drawLine(0, y, paper.right(), y);
    } else if (!_picturePath.isEmpty() && !_pictureFailed) {
      if (const auto image = PdfExImageCache::instance().getImage(_picturePath, false)) {
        QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(paper.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(paper).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
      }
    } else {
      QFont font = painter.font();
      font.setPixelSize(std::max(12, std::min(28, paper.height() / 3)));
      painter.setFont(font);
      painter.setPen(palette.textSecondary);
      painter.drawText(paper, Qt::AlignCenter, _pictureFailed ? QStringLiteral("⊘") : QStringLiteral("🗎"));
    }
  }
  // The paper's edge: the page's own box for a rendered page.
  std::optional<QRectF> sheet = QRectF(paper).adjusted(1, 1, -1, -1);
  if (_pageView) {
    sheet = _pageView->pageBox();
    if (sheet) sheet->translate(_pageView->pos());
  }
  painter.setPen(QPen(palette.thumbnailBorder, 1));
  painter.setBrush(Qt::NoBrush);
  if (sheet) painter.drawRect(sheet->adjusted(-0.5, -0.5, 0.5, 0.5));
}
