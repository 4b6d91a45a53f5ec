#include "pages/activity_center/activity_state_panel.h"

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ActivityStatePanel::ActivityStatePanel(char32_t icon, const QString& title, const QString& description,
                                       const QString& buttonLabel, std::function<void()> action, QWidget* parent)
    : QFrame(parent), _icon(icon), _badge(new QLabel), _title(new QLabel(title)), _description(new QLabel(description)) {
  setObjectName(QStringLiteral("activityStatePanel"));
  setMaximumWidth(420);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 28, 24, 28);
  column->setSpacing(10);
  column->addWidget(_badge, 0, Qt::AlignHCenter);
  _title->setObjectName(QStringLiteral("activityStateTitle"));
  _title->setFont(HomeDesign::sized(_title->font(), 18, QFont::Bold));
  column->addWidget(_title, 0, Qt::AlignHCenter);
  _description->setObjectName(QStringLiteral("activityStateDescription"));
  _description->setWordWrap(true);
  _description->setAlignment(Qt::AlignCenter);
  column->addWidget(_description);
  restyle();
  if (buttonLabel.isEmpty() || !action) return;
  column->addSpacing(6);
  QPushButton* button = HomeDesign::primaryButton(buttonLabel);
  button->setObjectName(QStringLiteral("activityStateButton"));
  button->setMinimumWidth(140);
  connect(button, &QPushButton::clicked, this, std::move(action));
  column->addWidget(button, 0, Qt::AlignHCenter);
}

void ActivityStatePanel::restyle() {
  // A style sheet raises palette changes of its own.
  const bool dark = HomeDesign::isDark(*this);
  if (_styledDark == dark) return;
  _styledDark = dark;
  setStyleSheet(QStringLiteral("#activityStatePanel { background: %1; border: 1px solid %2; border-radius: 20px; }")
                    .arg(HomeDesign::surface(*this).name(), HomeDesign::border(*this).name()));
  _badge->setPixmap(HomeIcon::icon(_icon, 48, QColor::fromRgba(HomeDesign::homeAccent)).pixmap(48, 48));
  _title->setStyleSheet(QStringLiteral("color: %1;").arg(HomeDesign::primaryText(*this).name()));
  _description->setStyleSheet(
      QStringLiteral("color: %1; font-size: 14px;").arg(HomeDesign::secondaryText(*this).name()));
}

void ActivityStatePanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) restyle();
}

void ActivityStatePanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  restyle();
}
