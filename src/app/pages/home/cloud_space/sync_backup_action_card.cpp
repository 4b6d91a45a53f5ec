#include "pages/home/cloud_space/sync_backup_action_card.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_icon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SyncBackupActionCard::SyncBackupActionCard(char32_t icon, QColor accent, const QString& title,
                                           const QString& description, const QString& buttonLabel,
                                           std::function<void()> action, double textScale,
                                           QWidget* parent)
    : QFrame(parent), _button(new QPushButton(buttonLabel)) {
  setObjectName(QStringLiteral("syncBackupActionCard"));
  setStyleSheet(QStringLiteral("#syncBackupActionCard { background: %1; border: 1px solid %2; border-radius: 20px; }")
                    .arg(cloudSpaceTint(accent, 18), cloudSpaceTint(accent, 60)));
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
  heading->setStyleSheet(
      QStringLiteral("font-size: %1px; font-weight: 700; background: transparent;").arg(int(18 * textScale)));
  column->addWidget(heading);
  auto* text = new QLabel(description);
  text->setWordWrap(true);
  text->setForegroundRole(QPalette::PlaceholderText);
  text->setStyleSheet(QStringLiteral("font-size: %1px; background: transparent;").arg(int(14 * textScale)));
  column->addWidget(text);
  _button->setObjectName(QStringLiteral("syncBackupActionButton"));
  _button->setCursor(Qt::PointingHandCursor);
  _button->setMinimumHeight(40);
  _button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 13px; "
                                        "font-size: %2px; font-weight: 600; padding: 0 16px; }"
                                        "QPushButton:disabled { background: #9AA4B6; }")
                             .arg(accent.name())
                             .arg(int(14 * textScale)));
  _button->setEnabled(bool(action));
  if (action) connect(_button, &QPushButton::clicked, this, std::move(action));
  column->addWidget(_button, 0, Qt::AlignLeft);
}
