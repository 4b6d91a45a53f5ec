/*
 * Draws one list row and sorts its left-button presses into three gestures. A press on the handle
 * starts a reorder, which then gets each move and the release; any other press becomes a drag once
 * it has moved far enough, if a payload is set, or else a tap when released inside. _pressed and
 * _reordering carry that choice from press to release. The owner decides which gestures exist by
 * the payload, tap action and handle it sets.
 */
#include "pages/study/study_document_menu_row.h"

#include "pages/widgets/text_color.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <optional>

StudyDocumentMenuRow::StudyDocumentMenuRow(QWidget* parent, const QString& name, const QColor& textColor,
                                           const QColor& background, const QColor& border)
    : QWidget(parent),
      _layout(new QHBoxLayout(this)),
      _name(new QLabel(this)),
      _fullName(name),
      _background(background),
      _border(border) {
  setFixedHeight(rowHeight);
  _layout->setContentsMargins(12, 0, 6, 0);
  _layout->setSpacing(6);
  _name->setObjectName(QStringLiteral("document_menu_row_name"));
  setTextColor(*_name, textColor);
  _name->setMinimumWidth(20);
  // The text must not set the row's width: with its size hint ignored, a long name takes the space
  // left over and is elided to fit it.
  _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _layout->addWidget(_name, 1);
}

void StudyDocumentMenuRow::addLeadingIcon(const QIcon& icon, int size) {
  auto* label = new QLabel(this);
  label->setPixmap(icon.pixmap(size, size));
  label->setFixedSize(size, size);
  _layout->insertWidget(0, label);
}

void StudyDocumentMenuRow::addBadge(const QString& text, const QColor& textColor, const QColor& background) {
  auto* badge = new QLabel(text, this);
  badge->setObjectName(QStringLiteral("document_menu_master_badge"));
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 6px; font-size: 11px;")
                           .arg(textColor.name(), background.name()));
  badge->setFixedHeight(18);
  // Placed by the name's current index, which a leading icon moves from 0 to 1.
  _layout->insertWidget(_layout->indexOf(_name) + 1, badge, 0, Qt::AlignVCenter);
}

QToolButton* StudyDocumentMenuRow::addButton(const QIcon& icon, const QString& objectName, const QString& tooltip,
                                             std::function<void()> action) {
  auto* button = new QToolButton(this);
  button->setObjectName(objectName);
  button->setIcon(icon);
  button->setIconSize(QSize(18, 18));
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setFixedSize(28, 28);
  connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
  // The handle stays last: a button added after it goes in front of it.
  _layout->insertWidget(_handle ? _layout->indexOf(_handle) : _layout->count(), button);
  return button;
}

void StudyDocumentMenuRow::setDragPayload(std::function<QMimeData*()> payload, const QString& dragText) {
  _dragPayload = std::move(payload);
  _dragText = dragText;
}

void StudyDocumentMenuRow::setReorderHandle(const QIcon& icon, Reorder reorder) {
  _reorder = std::move(reorder);
  _handle = new QLabel(this);
  _handle->setObjectName(QStringLiteral("document_menu_drag_handle"));
  _handle->setPixmap(icon.pixmap(18, 18));
  _handle->setAlignment(Qt::AlignCenter);
  _handle->setFixedWidth(handleWidth);
  _handle->setCursor(Qt::SizeVerCursor);
  // Presses on the handle fall through to the row, which finds them by geometry and so gets the
  // whole gesture.
  _handle->setAttribute(Qt::WA_TransparentForMouseEvents);
  _layout->setContentsMargins(12, 0, 0, 0);
  _layout->addWidget(_handle);
}

void StudyDocumentMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A fully transparent border means no outline.
  painter.setPen(_border.alpha() ? QPen(_border, 1) : Qt::NoPen);
  painter.setBrush(_background);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

bool StudyDocumentMenuRow::_onHandle(QPoint pos) const { return _handle && _handle->geometry().contains(pos); }

void StudyDocumentMenuRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressPos = event->position().toPoint();
  _pressed = true;
  _reordering = _onHandle(_pressPos);
  // _reorder is set together with _handle, so it is there whenever the press is on the handle.
  // Positions go out as global ones because the row itself moves during the drag.
  if (_reordering) _reorder->start(event->globalPosition().toPoint());
}

void StudyDocumentMenuRow::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed) return;
  if (_reordering) {
    _reorder->move(event->globalPosition().toPoint());
    return;
  }
  if (!_dragPayload) return;
  // Below the platform's drag distance the press can still become a tap.
  if ((event->position().toPoint() - _pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag, so a release that reaches the row afterwards is not taken for a tap.
  _pressed = false;
  _startDrag(_pressPos);
}

void StudyDocumentMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return;
  _pressed = false;
  if (_reordering) {
    _reordering = false;
    _reorder->end();
    return;
  }
  // A release outside the row cancels the tap.
  if (_tap && rect().contains(event->position().toPoint())) _tap();
}

void StudyDocumentMenuRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _elideName();
}

// Cuts from _fullName, not from the shown text, so a row that widens gets its letters back.
void StudyDocumentMenuRow::_elideName() {
  _name->setText(_name->fontMetrics().elidedText(_fullName, Qt::ElideRight, qMax(0, _name->width())));
  _name->setToolTip(_fullName);
}

void StudyDocumentMenuRow::_startDrag(QPoint grabbedAt) {
  QFont font = this->font();
  font.setPixelSize(25);
  font.setBold(true);
  const QFontMetrics metrics(font);
  const qreal dpr = devicePixelRatioF();
  // Sized in device pixels but painted in logical ones: at a ratio of 2, text 100 wide gives 104
  // logical and 208 device pixels, which keeps it sharp.
  QPixmap picture(QSize(metrics.horizontalAdvance(_dragText) + 4, metrics.height()) * dpr);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(QColor(0x2D5BFF));
  painter.drawText(QPointF(2, metrics.ascent()), _dragText);
  painter.end();
  auto* drag = new QDrag(this);
  drag->setMimeData(_dragPayload());
  drag->setPixmap(picture);
  // The text moves with the pointer from where the row was grabbed.
  drag->setHotSpot(QPoint(qBound(0, grabbedAt.x(), picture.width() / int(dpr)), metrics.height() / 2));
  drag->exec(Qt::MoveAction | Qt::CopyAction);
}
