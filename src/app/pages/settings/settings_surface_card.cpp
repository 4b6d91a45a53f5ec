/*
 * Draws a rounded card and stacks rows in it with thin dividers. The column's margins keep the
 * rows clear of the outline and of a strip at the bottom, into which paintEvent casts the shadow
 * where the theme has one.
 */
#include "pages/settings/settings_surface_card.h"

#include "pages/home/home_design.h"
#include "pages/settings/settings_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kCardRadius = 14;
constexpr int kCardShadowDepth = 3;

}  // namespace

SettingsSurfaceCard::SettingsSurfaceCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
  // The strip for the shadow is reserved in both themes, so the card has the same layout whether
  // or not a shadow is drawn.
  _column->setContentsMargins(1, 1, 1, 1 + kCardShadowDepth);
  _column->setSpacing(0);
}

// Three rows give row, divider, row, divider, row; one row gets no divider and an empty list adds
// nothing. The count starts anew with each call, so no divider is put between the rows of two
// calls.
void SettingsSurfaceCard::addRows(const std::vector<QWidget*>& rows) {
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (index > 0) _column->addWidget(new SettingsDivider);
    _column->addWidget(rows[index]);
  }
}

void SettingsSurfaceCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kCardShadowDepth);
  if (HomeDesign::hasCardShadow(*this)) {
    // The copies are drawn before the card, which then covers all but their lower edges. All three
    // overlap in the first pixel below the card and only the last reaches the third, so the shadow
    // fades downwards.
    for (int step = 1; step <= kCardShadowDepth; ++step) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(13, 27, 54, 10));
      painter.drawRoundedRect(card.translated(0, step), kCardRadius, kCardRadius);
    }
  }
  painter.setPen(QPen(SettingsPalette::border(*this), 1));
  painter.setBrush(SettingsPalette::surfaceBackground(*this));
  painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void SettingsDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Stops 16 pixels short of both ends, so the line does not touch the card's outline.
  painter.fillRect(rect().adjusted(16, 0, -16, 0), SettingsPalette::divider(*this));
}
