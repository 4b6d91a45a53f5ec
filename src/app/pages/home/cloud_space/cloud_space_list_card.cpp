/*
 * Lays out one list row from left to right: badge, a column of texts with the pills below, and the
 * action buttons. The caller builds the buttons and connects them; the card only places them. The
 * divider is painted by paintEvent rather than being a widget.
 */
#include "pages/home/cloud_space/cloud_space_list_card.h"

#include "pages/home/cloud_space/cloud_space_detail_pill.h"
#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/widgets/elided_label.h"
#include "pages/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Characters beyond 16 bits take two QChars, so a leading high surrogate takes its partner along;
// cutting after one would leave half a character. " Math" gives "M", a title starting with an
// emoji gives two units.
QString CloudSpaceListCard::badgeText(const QString& title) {
  const QString trimmed = title.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(trimmed.front().isHighSurrogate() ? 2 : 1);
}

CloudSpaceListCard::CloudSpaceListCard(QColor accent, const QString& title, const QString& subtitle,
                                       const QStringList& details, std::vector<QPushButton*> actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("cloudSpaceListCard"));
  auto* row = new QHBoxLayout(this);
  // The bottom margin is one pixel larger to leave room for the divider in the last pixel row.
  row->setContentsMargins(4, 12, 4, 13);
  row->setSpacing(12);
  auto* badge = new QLabel(badgeText(title));
  badge->setObjectName(QStringLiteral("cloudSpaceBadge"));
  badge->setFixedSize(42, 42);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; font-size: 18px; font-weight: 700;")
                           .arg(accent.name(), cloudSpaceTint(accent, 36)));
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* heading = new ElidedLabel(title, nullptr);
  heading->setObjectName(QStringLiteral("cloudSpaceTitle"));
  heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
  texts->addWidget(heading);
  auto* sub = new QLabel(subtitle);
  sub->setObjectName(QStringLiteral("cloudSpaceSubtitle"));
  sub->setForegroundRole(QPalette::PlaceholderText);
  sub->setStyleSheet(QStringLiteral("font-size: 13px;"));
  texts->addWidget(sub);
  auto* pills = new FlowLayout(6);
  for (const QString& detail : details) pills->addWidget(new CloudSpaceDetailPill(detail, accent));
  texts->addLayout(pills);
  row->addLayout(texts, 1);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  // The buttons get this card as parent once the column joins the row below, and are then deleted
  // with it.
  for (QPushButton* action : actions) {
    action->setMaximumWidth(112);
    column->addWidget(action, 0, Qt::AlignRight);
  }
  // Takes up the spare height so that the actions stay at the top beside the title.
  column->addStretch(1);
  row->addLayout(column);
}

void CloudSpaceListCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Derived from the palette's text colour, so the line stays visible on light and dark grounds.
  QColor line = palette().color(QPalette::WindowText);
  line.setAlpha(28);
  painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}
