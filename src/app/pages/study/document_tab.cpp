/*
 * Paints one document tab and tells three gestures apart with a single timer. A left press starts
 * the timer; a release before it fires is a tap, which runs the close or the activate callback
 * depending on where it lands, while a timeout turns the press into a drag. The drag blocks in
 * exec until the drop, and meanwhile the tab paints a placeholder in its own place. The name font,
 * the margins and closeIconRect are shared by sizing, painting and hit testing, so a change to one
 * of them reaches the others.
 */
#include "pages/study/document_tab.h"

#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/study_document_drag.h"

#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMinWidth = 75;
constexpr int kMaxWidth = 210;
constexpr int kHeight = 40;
constexpr QMargins kMargins(3, 2, 3, 2);
constexpr int kPadding = 7;
constexpr int kTypeIcon = 15;
constexpr int kCloseIcon = 14;
constexpr int kGap = 6;
constexpr double kDragScale = 1.06;

const QColor kInactiveText(QRgb(0xFF7A849D));
const QColor kInactiveClose(QRgb(0xFF9AA4B8));

// A sheet for a PDF, a sheet with lines for a canvas note.
void paintTypeIcon(QPainter& painter, const QRectF& box, DocumentType type, const QColor& color) {
  painter.save();
  painter.setPen(QPen(color, 1.3));
  painter.setBrush(Qt::NoBrush);
  const QRectF sheet = box.adjusted(2, 0.5, -2, -0.5);
  painter.drawRoundedRect(sheet, 1.5, 1.5);
  // Dividing by lines + 1 spaces the lines evenly: a 15 pixel box leaves a sheet 14 high, with
  // lines at 3.5, 7 and 10.5 from its top. For other types the count is 0 and the loop does
  // nothing.
  const int lines = type == DocumentType::infiniteCanvas ? 3 : 0;
  for (int line = 1; line <= lines; ++line) {
    const double y = sheet.top() + sheet.height() * line / (lines + 1);
    painter.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
  }
  if (type != DocumentType::infiniteCanvas) {
    QFont font = painter.font();
    font.setPixelSize(5);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(sheet, Qt::AlignCenter, QStringLiteral("PDF"));
  }
  painter.restore();
}

}  // namespace

DocumentTab::DocumentTab(StudyDocument document, bool active, Actions actions, QWidget* parent)
    : QWidget(parent), _document(std::move(document)), _active(active), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("document_tab"));
  setToolTip(_document.aliasName);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _hold.setSingleShot(true);
  _hold.setInterval(holdMillis);
  connect(&_hold, &QTimer::timeout, this, [this] { _startDrag(); });
}

QFont DocumentTab::_nameFont() const {
  QFont font = this->font();
  font.setPixelSize(12);
  font.setWeight(_active ? QFont::Bold : QFont::Medium);
  return font;
}

QSize DocumentTab::sizeHint() const {
  const int name = QFontMetrics(_nameFont()).horizontalAdvance(_document.aliasName);
  // The fixed parts add up to 61, so a name 100 wide asks for 161. An empty name is raised to 75,
  // and one 200 wide is cut from 261 to 210 and elided when painted.
  const int width = kMargins.left() + kPadding + kTypeIcon + kGap + name + kGap + kCloseIcon + kPadding + kMargins.right();
  return {std::clamp(width, kMinWidth, kMaxWidth), kHeight};
}

QSize DocumentTab::minimumSizeHint() const { return {kMinWidth, kHeight}; }

QRectF DocumentTab::closeIconRect() const {
  const QRect box = rect().marginsRemoved(kMargins);
  // QRect::right() is left + width - 1, hence the + 1. In a tab 75 wide the box ends at pixel 71,
  // the icon spans 51 to 65, and 7 pixels of padding remain up to 72.
  return QRectF(box.right() - kPadding - kCloseIcon + 1, box.center().y() - kCloseIcon / 2.0 + 0.5, kCloseIcon,
                kCloseIcon);
}

void DocumentTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const StudyDetailNightPalette& colours = StudyDetailNightPalette::of(*this);
  const QRectF box = QRectF(rect().marginsRemoved(kMargins));
  if (_dragging) {
    // The tab's place while it travels.
    painter.setPen(QPen(QColor(colours.accent.red(), colours.accent.green(), colours.accent.blue(), 71), 1));
    painter.setBrush(colours.dragPlaceholderBackground);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    return;
  }
  QPainterPath shape;
  shape.addRoundedRect(box, 9, 9);
  painter.fillPath(shape, _active ? colours.activeTabBackground : colours.tabBackground);
  if (_active) {
    painter.save();
    // Without the clip the square ends of the accent strip would stick out of the rounded corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), colours.accent);
    painter.restore();
  }
  // Compares addresses, not colours: the night palette is recognised by being the very object
  // night() returns.
  const bool dark = &colours == &StudyDetailNightPalette::night();
  const QColor text = _active ? (dark ? QColor(Qt::white) : colours.accent) : kInactiveText;
  const QRectF icon(box.left() + kPadding, box.center().y() - kTypeIcon / 2.0, kTypeIcon, kTypeIcon);
  paintTypeIcon(painter, icon, _document.type, text);
  const QRectF close = closeIconRect();
  studyDetailIcon(StudyDetailIcon::close, _active ? text : kInactiveClose, kCloseIcon).paint(&painter, close.toRect());
  // The name gets what is left between the two icons, with one gap on either side.
  const QRectF name(icon.right() + kGap, box.top(), close.left() - kGap - icon.right() - kGap, box.height());
  painter.setFont(_nameFont());
  painter.setPen(text);
  painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(_nameFont()).elidedText(_document.aliasName, Qt::ElideRight, int(name.width())));
}

void DocumentTab::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressAt = event->position().toPoint();
  _hold.start();
}

void DocumentTab::mouseReleaseEvent(QMouseEvent* event) {
  // An inactive timer means that the hold already became a drag or that no left press came before,
  // so this release is no tap.
  if (!_hold.isActive()) return;
  _hold.stop();
  // Letting go outside the tab cancels the tap, after the timer has been stopped.
  if (!rect().contains(event->position().toPoint())) return;
  // The close target reaches 4 pixels past the icon on every side, 22 by 22 in total, so it is
  // easier to hit.
  const auto& action = closeIconRect().adjusted(-4, -4, 4, 4).contains(event->position()) ? _actions.close
                                                                                            : _actions.activate;
  if (action) action();
}

QPixmap DocumentTab::dragImage() const {
  const StudyDetailNightPalette& colours = StudyDetailNightPalette::of(*this);
  QFont font = _nameFont();
  // The card is bold even for an inactive tab, so the metrics below must come from this font and
  // not from _nameFont().
  font.setWeight(QFont::Bold);
  const QFontMetrics metrics(font);
  const QSizeF label(metrics.horizontalAdvance(_document.aliasName) + 24, metrics.height() + 18);
  const qreal ratio = devicePixelRatioF();
  // Room for the scaled card plus 6 pixels on every side for the rings. A label 124 wide gives
  // 143.44, which at a device ratio of 2 becomes 287 real pixels.
  const QSizeF outer = label * kDragScale + QSizeF(12, 12);
  QPixmap image((outer * ratio).toSize());
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(outer.width() / 2, outer.height() / 2);
  painter.scale(kDragScale, kDragScale);
  const QRectF card(-label.width() / 2, -label.height() / 2, label.width(), label.height());
  // Four faint layers, the widest first, overlap towards the card and so darken inwards; the shift
  // by 2 lets them look like a shadow from above.
  for (int ring = 4; ring >= 1; --ring) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x21, 0x96, 0xF3, 10));
    painter.drawRoundedRect(card.adjusted(-ring, -ring + 2, ring, ring + 2), 9 + ring, 9 + ring);
  }
  painter.setBrush(colours.activeTabBackground);
  painter.setPen(QPen(colours.accent, 1));
  painter.drawRoundedRect(card, 9, 9);
  painter.setFont(font);
  painter.setPen(colours.accent);
  painter.drawText(card, Qt::AlignCenter, _document.aliasName);
  return image;
}

void DocumentTab::_startDrag() {
  // exec below runs its own event loop, in which the tab can be deleted, for instance when the
  // strip is rebuilt. The guarded pointer shows this before a member is touched again.
  QPointer<DocumentTab> self(this);
  auto* drag = new QDrag(this);
  drag->setMimeData(StudyDocumentDrag::mimeDataFor(_document));
  const QPixmap image = dragImage();
  drag->setPixmap(image);
  // Held where the press began.
  const QPointF tabOrigin = QPointF(width(), height()) / 2.0;
  // The image size is in device pixels, so the ratio is divided out. With an image 287 wide at
  // ratio 2 the centre is 71.75; a press 20 right of the tab's centre puts the hot spot at 92.
  const QPointF offset = QPointF(image.size().width(), image.size().height()) / (2 * image.devicePixelRatio());
  drag->setHotSpot((offset + (QPointF(_pressAt) - tabOrigin)).toPoint());
  _dragging = true;
  update();
  drag->exec(Qt::MoveAction);
  if (!self) return;
  _dragging = false;
  update();
}
