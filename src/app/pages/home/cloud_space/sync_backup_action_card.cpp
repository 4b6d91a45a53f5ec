/*
 * Builds a card with an icon, a title, a description and one button that runs the given action. An
 * empty action yields a disabled button, so the caller turns the card off by passing none. The
 * accent is kept as a member because paintEvent needs it for the ground and the border, while the
 * badge and the button take it through style sheets.
 */
#include "pages/home/cloud_space/sync_backup_action_card.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

SyncBackupActionCard::SyncBackupActionCard(char32_t icon, QColor accent, const QString& title,
                                           const QString& description, const QString& buttonLabel,
                                           std::function<void()> action, double textScale,
                                           QWidget* parent)
    : QFrame(parent), _accent(accent), _button(new QPushButton(buttonLabel)) {
  setObjectName(QStringLiteral("syncBackupActionCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(10);
  auto* badge = new QLabel;
  badge->setFixedSize(48, 48);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(HomeIcon::icon(icon, 26, accent).pixmap(26, 26));
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(cloudSpaceTint(accent, 40)));
  column->addWidget(badge);
  auto* heading = new QLabel(title);
  heading->setFont(HomeDesign::sized(heading->font(), 18 * textScale, QFont::Bold));
  column->addWidget(heading);
  auto* text = new QLabel(description);
  // Wrapping lets the description grow downwards in a narrow card instead of forcing it wider.
  text->setWordWrap(true);
  text->setForegroundRole(QPalette::PlaceholderText);
  text->setFont(HomeDesign::sized(text->font(), 14 * textScale));
  column->addWidget(text);
  _button->setObjectName(QStringLiteral("syncBackupActionButton"));
  _button->setCursor(Qt::PointingHandCursor);
  _button->setMinimumHeight(40);
  // The font size is cut to whole pixels: a scale of 0.9 gives 14 * 0.9 = 12.6, so 12 px.
  _button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 13px; "
                                        "font-size: %2px; font-weight: 600; padding: 0 16px; }"
                                        "QPushButton:disabled { background: #9AA4B6; }")
                             .arg(accent.name())
                             .arg(int(14 * textScale)));
  // Must come before the connect below, which moves action away and leaves nothing dependable to
  // test.
  _button->setEnabled(bool(action));
  // With this card as context the connection ends when the card is destroyed, and the connection
  // holds the only copy of action kept here.
  if (action) connect(_button, &QPushButton::clicked, this, std::move(action));
  column->addWidget(_button, 0, Qt::AlignLeft);
}

void SyncBackupActionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = _accent, line = _accent;
  fill.setAlpha(18);
  line.setAlpha(60);
  painter.setPen(QPen(line, 1));
  painter.setBrush(fill);
  // A 1 px pen is centred on its path, so the half pixel inset keeps the border whole: at a width
  // of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100. Without it the outer half
  // would be clipped.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
