/*
 * Builds and paints the small widgets that the panel's screens share. Painted colours are looked
 * up from CardsViewPalette at paint time and so follow a theme switch by themselves. Label colours
 * do not: styledLabel merely marks a label, and applyTextColours has to run over the finished
 * tree, and again after a theme switch, to fill them in. A hairline keeps the colour it was made
 * with. SelectionToggle holds its state for display; a tap runs the callback, and the look changes
 * when setState is called.
 */
#include "pages/study/cards/cards_view_parts.h"

#include "models/card_list_model.h"
#include "pages/study/cards/cards_view_palette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace cards_view_parts {

namespace {

// Links styledLabel, which sets it, with applyTextColours, which reads it: true is primary text,
// false is secondary, and a label without it is not recoloured.
constexpr const char* primaryTextProperty = "cardsPrimaryText";

}  // namespace

void HeaderBand::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
  gradient.setColorAt(0, palette.headerGradientStart);
  gradient.setColorAt(1, palette.headerGradientEnd);
  painter.fillRect(rect(), gradient);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette.divider);
}

Badge::Badge(QWidget* parent, int side, double radius, QString glyph, bool accent)
    : QWidget(parent), _radius(radius), _glyph(std::move(glyph)), _accent(accent) {
  setFixedSize(side, side);
}

void Badge::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_accent ? palette.accent : palette.emptyBadgeBackground);
  painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
  QFont font = painter.font();
  font.setPixelSize(height() / 2);
  painter.setFont(font);
  painter.setPen(_accent ? QColor(Qt::white) : palette.emptyIcon);
  painter.drawText(rect(), Qt::AlignCenter, _glyph);
}

QLabel* styledLabel(QWidget* parent, const QString& text, int pixels, int weight, bool primary) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  label->setProperty(primaryTextProperty, primary);
  return label;
}

void applyTextColours(QWidget& root) {
  const CardsViewPalette& palette = CardsViewPalette::of(root);
  for (QLabel* label : root.findChildren<QLabel*>()) {
    const QVariant primary = label->property(primaryTextProperty);
    // An unset property gives an invalid QVariant, which differs from a stored false; labels made
    // elsewhere keep their own colours.
    if (!primary.isValid()) continue;
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, primary.toBool() ? palette.textPrimary : palette.textSecondary);
    label->setPalette(colours);
  }
}

void paintSelectionControl(QPainter& painter, const QRectF& circle, bool on, bool enabled,
                           const CardsViewPalette& palette) {
  // The painter is the caller's, so its pen, brush and hints are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ring = enabled ? palette.accent : palette.textMuted;
  painter.setPen(QPen(ring, 1.2));
  painter.setBrush(on ? QBrush(ring) : QBrush(Qt::NoBrush));
  painter.drawEllipse(circle);
  if (on) {
    QPainterPath check;
    const QPointF c = circle.center();
    const double r = circle.width() / 2;
    // The check scales with the radius. For r = 7.9 it runs from about 3.6 left of the centre,
    // down to 0.8 left and 2.8 below, then up to 4 right and 2.8 above.
    check.moveTo(c.x() - r * 0.45, c.y());
    check.lineTo(c.x() - r * 0.1, c.y() + r * 0.35);
    check.lineTo(c.x() + r * 0.5, c.y() - r * 0.35);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
  }
  painter.restore();
}

SelectionToggle::SelectionToggle(QWidget* parent, QString label, std::function<void()> onTap)
    : QWidget(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(30);
  // 17 for the control, 6 for the gap, then the label and 4 to spare; paintEvent starts the text
  // at the same 17 + 6 = 23.
  setMinimumWidth(17 + 6 + fontMetrics().horizontalAdvance(_label) + 4);
}

void SelectionToggle::setState(bool on, bool enabled) {
  _on = on;
  setEnabled(enabled);
  update();
}

void SelectionToggle::paintEvent(QPaintEvent*) {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  QPainter painter(this);
  // The 1.2 pen reaches 0.6 past the circle on either side, so a circle of 15.8 fills 17 pixels.
  paintSelectionControl(painter, QRectF(0.6, (height() - 17) / 2.0 + 0.6, 15.8, 15.8), _on, isEnabled(), palette);
  painter.setPen(palette.textPrimary);
  painter.drawText(QRect(23, 0, width() - 23, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

void SelectionToggle::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the widget cancels the tap. Qt sends no mouse events to a disabled widget,
  // so _onTap needs no check for that.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// The receiver is the connections' context, so they end with it. Moved rows and changed data do
// not run the action.
void followCardList(const CardListModel& list, QObject& receiver, const std::function<void()>& action) {
  QObject::connect(&list, &QAbstractItemModel::rowsInserted, &receiver, action);
  QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &receiver, action);
  QObject::connect(&list, &QAbstractItemModel::modelReset, &receiver, action);
}

QWidget* hairline(QWidget* parent, const QColor& colour) {
  // Its colour goes in its palette: a style sheet per line costs a style
  // of its own, which a list of many tiles cannot afford.
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  QPalette colours = line->palette();
  colours.setColor(QPalette::Window, colour);
  line->setPalette(colours);
  line->setAutoFillBackground(true);
  return line;
}

QWidget* emptyState(QWidget* parent, const QString& objectName, const QString& glyph, const QString& title,
                    const QString& message, QWidget* below) {
  auto* empty = new QWidget(parent);
  empty->setObjectName(objectName);
  auto* column = new QVBoxLayout(empty);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  // Equal stretches above and below keep the block in the middle. The title and message get their
  // colours from a later applyTextColours.
  column->addStretch(1);
  column->addWidget(new Badge(empty, 62, 31, glyph, false), 0, Qt::AlignHCenter);
  auto* heading = styledLabel(empty, title, 17, 800, true);
  heading->setObjectName(objectName + QStringLiteral("_title"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* hint = styledLabel(empty, message, 12, 400, false);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  column->addWidget(hint);
  if (below) {
    below->setParent(empty);
    column->addSpacing(6);
    column->addWidget(below, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  return empty;
}

}  // namespace cards_view_parts
