/*
 * Lays out, paints and hit-tests the page cells from one geometry: cellRect() turns a page number
 * and the current width into a rectangle, which painting, repaint requests and clicks share.
 * Painting draws a kept thumbnail if there is one, otherwise asks for it and leaves a waiter that
 * repaints the cell once the render ends. The selection is read from a set the caller owns; a
 * click calls the toggle callback, and the cell is then repainted from that set.
 */
#include "pages/study/pdf_page_import_grid.h"

#include "pages/study/pdf_page_import_thumbnails.h"
#include "toolkit/async/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

constexpr QRgb accent = 0xFF3978C6;
constexpr QRgb frameGrey = 0xFFDDDDDD;
constexpr int labelHeight = 22;

// The disc is 20 pixels wide and sits 6 pixels in from the lower right of the page box.
// Unselected, it is an outlined translucent circle without the tick.
void paintCheck(QPainter& painter, QRectF box, bool selected) {
  const QRectF circle(box.right() - 26, box.bottom() - 26, 20, 20);
  painter.setPen(selected ? QPen(Qt::NoPen) : QPen(QColor(0xFF9E9E9E), 1.5));
  painter.setBrush(selected ? QColor(accent) : QColor(255, 255, 255, 200));
  painter.drawEllipse(circle);
  if (!selected) return;
  QPainterPath tick;
  tick.moveTo(circle.left() + 5, circle.center().y());
  tick.lineTo(circle.left() + 8.5, circle.bottom() - 6);
  tick.lineTo(circle.right() - 4.5, circle.top() + 6);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

// A page with a torn corner: the render of this page failed.
void paintBrokenImage(QPainter& painter, QRectF box) {
  const QRectF icon(box.center().x() - 14, box.center().y() - 16, 28, 32);
  painter.setPen(QPen(QColor(0xFFB0B0B0), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(icon);
  painter.drawLine(icon.topLeft() + QPointF(4, 22), icon.topLeft() + QPointF(12, 12));
  painter.drawLine(icon.topLeft() + QPointF(12, 12), icon.topLeft() + QPointF(24, 26));
}

void paintSpinner(QPainter& painter, QRectF box) {
  painter.setPen(QPen(QColor(accent), 2.5, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this one
  // starts at the top and covers three quarters.
  painter.drawArc(QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)), 90 * 16, 270 * 16);
}

}  // namespace

// Keeps a reference to the selected set, not a copy: the set must live as long as the grid paints,
// and a change to it shows at the next paint.
PdfPageImportGrid::PdfPageImportGrid(QWidget* parent, std::shared_ptr<PdfPageImportThumbnails> thumbnails,
                                     int pageCount, const std::set<int>& selected,
                                     std::function<void(int pageNumber)> toggle)
    : QWidget(parent),
      _thumbnails(std::move(thumbnails)),
      _pageCount(pageCount),
      _selected(selected),
      _toggle(std::move(toggle)) {
  setObjectName(QStringLiteral("pdf_page_import_grid"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int PdfPageImportGrid::_columnsFor(int width) const {
  const int inner = std::max(1, width - 2 * margin);
  // Rounds up, so cells shrink to fill the row instead of leaving a wide gap: width 720 has 688
  // inside the margins, (688 + 16) / 161 is about 4.4, hence 5 columns.
  return std::max(1, int(std::ceil(double(inner + spacingAcross) / (maxCellWidth + spacingAcross))));
}

QSize PdfPageImportGrid::_cellSizeFor(int width) const {
  const int columns = _columnsFor(width);
  const int inner = std::max(1, width - 2 * margin);
  // Five columns in 688 pixels give (688 - 64) / 5 = 124, and 124 / 0.65 rounds to a height of
  // 191.
  const int cellWidth = std::max(1, std::min(maxCellWidth, (inner - (columns - 1) * spacingAcross) / columns));
  return {cellWidth, int(std::round(cellWidth / cellRatio))};
}

int PdfPageImportGrid::columnCount() const { return _columnsFor(width()); }
QSize PdfPageImportGrid::cellSize() const { return _cellSizeFor(width()); }

int PdfPageImportGrid::heightForWidth(int width) const {
  // Rounds the row count up: 12 pages in 5 columns take (12 + 4) / 5 = 3 rows.
  const int rows = (_pageCount + _columnsFor(width) - 1) / _columnsFor(width);
  return 2 * margin + rows * _cellSizeFor(width).height() + std::max(0, rows - 1) * spacingDown;
}

QSize PdfPageImportGrid::sizeHint() const { return {720, heightForWidth(720)}; }

QRect PdfPageImportGrid::cellRect(int pageNumber) const {
  const int columns = columnCount();
  const QSize cell = cellSize();
  const int index = pageNumber - 1;
  const int rowWidth = columns * cell.width() + (columns - 1) * spacingAcross;
  // Splits the pixels lost to integer division between both sides: 5 cells of 124 with their gaps
  // take 684, so at width 720 the first starts at 18.
  const int left = std::max(margin, (width() - rowWidth) / 2);
  return {left + index % columns * (cell.width() + spacingAcross),
          margin + index / columns * (cell.height() + spacingDown), cell.width(), cell.height()};
}

void PdfPageImportGrid::resizeEvent(QResizeEvent* event) {
  // The minimum height lets the grid grow past the viewport of a scroll area that resizes it, so
  // that there is something to scroll.
  setMinimumHeight(heightForWidth(width()));
  QWidget::resizeEvent(event);
}

void PdfPageImportGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int page = 1; page <= _pageCount; ++page) {
    if (cellRect(page).intersects(event->rect())) _paintCell(painter, page);
  }
}

void PdfPageImportGrid::_paintCell(QPainter& painter, int pageNumber) {
  const QRect cell = cellRect(pageNumber);
  const QRectF box(cell.left(), cell.top(), cell.width(), cell.height() - labelHeight);
  const bool selected = _selected.count(pageNumber) > 0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(box, 6, 6);
  if (const auto image = _thumbnails->finished(pageNumber)) {
    const QSizeF fitted = QSizeF(image->size()).scaled(box.size() - QSizeF(12, 12), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *image);
  } else {
    // Starts the render or returns the task already asked for. As no image is kept, a finished
    // task here is one that ended without an image.
    const auto task = _thumbnails->thumbnail(pageNumber);
    if (task.isFinished()) {
      paintBrokenImage(painter, box);
    } else {
      paintSpinner(painter, box);
      _watch(pageNumber);
    }
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(selected ? QPen(QColor(accent), 2) : QPen(QColor(frameGrey), 1));
  // Insets the frame by half its pen width, so the stroke stays inside the box.
  painter.drawRoundedRect(box.adjusted(selected ? 1 : 0.5, selected ? 1 : 0.5, selected ? -1 : -0.5,
                                       selected ? -1 : -0.5),
                          6, 6);
  paintCheck(painter, box, selected);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(cell.left(), box.bottom(), cell.width(), labelHeight), Qt::AlignCenter,
                   QString::number(pageNumber));
}

void PdfPageImportGrid::_watch(int pageNumber) {
  // A cell can be painted many times while its render runs; only the first paint starts a waiter.
  if (!_pending.insert(pageNumber).second) return;
  QPointer<PdfPageImportGrid> self(this);
  // The lambda captures nothing and takes parameters instead, since a coroutine copies its
  // parameters into its frame, while captures would die with the temporary lambda.
  tk::detach([](QPointer<PdfPageImportGrid> self, tk::SharedTask<std::optional<QImage>> task,
                int pageNumber) -> QCoro::Task<void> {
    co_await task;
    if (!self) co_return;
    // Clears the mark so that the page can be watched again after its thumbnail is evicted. The
    // rectangle is worked out now because the width may have changed meanwhile.
    self->_pending.erase(pageNumber);
    self->update(self->cellRect(pageNumber));
  }(self, _thumbnails->thumbnail(pageNumber), pageNumber), QStringLiteral("showing a page thumbnail"));
}

// The label under a page belongs to its cell and toggles it too; a release in the gaps or margins
// does nothing.
void PdfPageImportGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!_interactive || event->button() != Qt::LeftButton) return;
  for (int page = 1; page <= _pageCount; ++page) {
    if (cellRect(page).contains(event->position().toPoint())) {
      _toggle(page);
      update(cellRect(page));
      return;
    }
  }
}
