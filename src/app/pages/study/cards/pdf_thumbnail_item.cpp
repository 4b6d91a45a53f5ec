#include "pages/study/cards/pdf_thumbnail_item.h"

#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/pdf_page_info_thumbnail.h"
#include "pages/study/cards/pdf_thumbnail_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int boxInset = 8;

}  // namespace

PdfThumbnailItem::PdfThumbnailItem(QWidget* parent, const std::shared_ptr<PdfDocument>& document,
                                   std::shared_ptr<PageInfo> entry, int pageNumber, double dpiLimit,
                                   std::function<void(int)> onTap)
    : QWidget(parent),
      _pageNumber(pageNumber),
      _onTap(std::move(onTap)),
      _picture(new PdfPageInfoThumbnail(this, document, std::move(entry), pageNumber, dpiLimit)) {
  setObjectName(QStringLiteral("pdf_thumbnail_%1").arg(pageNumber));
  setCursor(Qt::PointingHandCursor);
}

QRect PdfThumbnailItem::pictureBox() const {
  return QRect(0, 0, width(), PdfThumbnailList::boxHeight).adjusted(boxInset, boxInset, -boxInset, -boxInset);
}

void PdfThumbnailItem::resizeEvent(QResizeEvent*) { _picture->setGeometry(pictureBox()); }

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

  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(_current);
  painter.setFont(font);
  painter.setPen(_current ? palette.accent : palette.textSecondary);
  painter.drawText(QRect(0, PdfThumbnailList::boxHeight + PdfThumbnailList::numberGap, width(),
                         PdfThumbnailList::numberHeight),
                   Qt::AlignCenter, QString::number(_pageNumber));
}
