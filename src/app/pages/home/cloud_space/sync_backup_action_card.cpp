#include "pages/home/cloud_space/sync_backup_action_card.h"

#include "pages/home/cloud_space/cloud_space_tint.h"
#include "pages/home/home_icon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SyncBackupActionCard::SyncBackupActionCard(char32_t icon, QColor accent, const QString& title,
                                           const QString& description, const QString& buttonLabel,
                                           std::function<void()> action, QWidget* parent)
    : QFrame(parent), _button(new QPushButton(buttonLabel)) {
  setObjectName(QStringLiteral("syncBackupActionCard"));
  setMaximumWidth(520);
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
  heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; background: transparent;"));
  column->addWidget(heading);
  auto* text = new QLabel(description);
  text->setWordWrap(true);
  text->setForegroundRole(QPalette::PlaceholderText);
  text->setStyleSheet(QStringLiteral("font-size: 14px; background: transparent;"));
  column->addWidget(text);
  _button->setObjectName(QStringLiteral("syncBackupActionButton"));
  _button->setCursor(Qt::PointingHandCursor);
  _button->setMinimumHeight(40);
  _button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 13px; "
                                        "font-size: 14px; font-weight: 600; padding: 0 16px; }"
                                        "QPushButton:disabled { background: #9AA4B6; }")
                             .arg(accent.name()));
  _button->setEnabled(bool(action));
  if (action) connect(_button, &QPushButton::clicked, this, std::move(action));
  column->addWidget(_button, 0, Qt::AlignLeft);
}
