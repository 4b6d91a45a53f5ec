#include "pages/study/cards/pdf_thumbnail_item.h"

#include "controllers/settings_controller.h"
#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/widgets/pdf_page_view.h"
#include "pages/command/registered_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "toolkit/async/detach.h"
#include "utils/pdf_ex_image_cache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr int ruleSpacing = 12;
constexpr int boxInset = 8;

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

PdfThumbnailItem::PdfThumbnailItem(QWidget* parent, const std::shared_ptr<PdfDocument>& document,
                                   std::shared_ptr<PageInfo> entry, int pageNumber, double dpiLimit,
                                   std::function<void(int)> onTap)
    : QWidget(parent), _entry(std::move(entry)), _pageNumber(pageNumber), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("pdf_thumbnail_%1").arg(pageNumber));
  setCursor(Qt::PointingHandCursor);
  std::shared_ptr<PageInfo> shown = _entry;
  if (!shown && document) shown = documentPage(*document, pageNumber);
  // A view-order entry draws the page it wraps, from that page's own
  // document, which may be another file than the list's.
  std::shared_ptr<PdfPage> pdfPage = std::dynamic_pointer_cast<PdfPage>(shown);
  if (const auto logical = std::dynamic_pointer_cast<PdfLogicalPage>(shown)) pdfPage = logical->innermostPage();
  if (pdfPage && pdfPage->document()) {
    _page = {.document = pdfPage->document(), .pageNumber = pdfPage->pageNumber(), .dpiLimit = dpiLimit,
             .invertColors = invertsPages(*this)};
    // Around the sheet shows the item's own surface, in either theme.
    _pageView = new PdfPageView(_page, Qt::transparent, this);
    _pageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else if (const auto picture = std::dynamic_pointer_cast<ExPicturePage>(shown)) {
    _picturePath = picture->imagePath();
  } else if (std::dynamic_pointer_cast<ExEmptyPage>(shown)) {
    _ruled = true;
  }
}

PdfThumbnailItem::~PdfThumbnailItem() {
  if (!_picturePath.isEmpty()) PdfExImageCache::instance().clearVisiblePaths(this);
}

QRect PdfThumbnailItem::pictureBox() const {
  return QRect(0, 0, width(), PdfThumbnailList::boxHeight).adjusted(boxInset, boxInset, -boxInset, -boxInset);
}

void PdfThumbnailItem::resizeEvent(QResizeEvent*) {
  if (_pageView) _pageView->setGeometry(pictureBox());
  if (!_picturePath.isEmpty()) _showPicture();
}

// Decoded at the device pixels of its box; a picture that cannot be read
// shows the broken-image mark.
void PdfThumbnailItem::_showPicture() {
  const QSizeF pixels = QSizeF(pictureBox().size()) * devicePixelRatioF();
  auto& cache = PdfExImageCache::instance();
  const QPointer<PdfThumbnailItem> self(this);
  cache.updateVisibleImages(this, {{_picturePath, pixels}}, [self] {
    if (self) self->update();
  });
  tk::detach([](QPointer<PdfThumbnailItem> item, QString path) -> QCoro::Task<void> {
    const auto image = co_await PdfExImageCache::instance().loadImageAsync(path);
    if (!item) co_return;
    item->_pictureFailed = !image;
    item->update();
  }(self, _picturePath), QStringLiteral("decoding a picture page thumbnail"));
}

// The item may get its window's theme only after it was made: the pages
// follow the theme they end up in.
void PdfThumbnailItem::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && _pageView && _page.invertColors != invertsPages(*this)) {
    _page.invertColors = invertsPages(*this);
    _pageView->setPage(_page);
  }
  QWidget::changeEvent(event);
}

void PdfThumbnailItem::setCurrent(bool current) {
  if (_current == current) return;
  _current = current;
  update();
}

void PdfThumbnailItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
    _onTap(_pageNumber);
}

void PdfThumbnailItem::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(0, 0, width(), PdfThumbnailList::boxHeight).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(box, 12, 12);
  painter.fillPath(outline, _current ? palette.surfaceSelected : palette.surface);
  painter.setPen(_current ? QPen(palette.borderSelected, 1.4) : QPen(palette.border, 1));
  painter.drawPath(outline);

  const QRect paper = pictureBox();
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (!_pageView) {
    painter.fillRect(paper, palette.thumbnailBackground);
    if (_ruled) {
      painter.setPen(QPen(palette.thumbnailBorder, 1));
      for (int y = ruleSpacing; y < paper.height(); y += ruleSpacing)
        painter.drawLine(paper.left(), paper.top() + y, paper.right(), paper.top() + y);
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
      font.setPixelSize(28);
      painter.setFont(font);
      painter.setPen(palette.textSecondary);
      painter.drawText(paper, Qt::AlignCenter, _pictureFailed ? QStringLiteral("⊘") : QStringLiteral("🗎"));
    }
  }
  // The paper's edge: the page's own box for a rendered page.
  std::optional<QRectF> sheet = QRectF(paper);
  if (_pageView) {
    sheet = _pageView->pageBox();
    if (sheet) sheet->translate(paper.topLeft());
  }
  painter.setPen(QPen(palette.thumbnailBorder, 1));
  painter.setBrush(Qt::NoBrush);
  if (sheet) painter.drawRect(sheet->adjusted(-0.5, -0.5, 0.5, 0.5));

  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(_current);
  painter.setFont(font);
  painter.setPen(_current ? palette.accent : palette.textSecondary);
  painter.drawText(QRect(0, PdfThumbnailList::boxHeight + PdfThumbnailList::numberGap, width(),
                         PdfThumbnailList::numberHeight),
                   Qt::AlignCenter, QString::number(_pageNumber));
}
