/*
 * Lays out a message card as one column: icon, title, wrapped description and, if there is
 * something to press, a button. The constructor builds all of it once and nothing is updated
 * later, so another state needs another panel. Painting draws only the rounded background behind
 * the children.
 */
#include "pages/activity_center/activity_state_panel.h"

#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"

#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ActivityStatePanel::ActivityStatePanel(char32_t icon, const QString& title, const QString& description,
                                       const QString& buttonLabel, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
  auto* badge = new QLabel;
  auto* heading = new QLabel(title);
  auto* text = new QLabel(description);
  setObjectName(QStringLiteral("activityStatePanel"));
  setMaximumWidth(420);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 28, 24, 28);
  column->setSpacing(10);
  column->addWidget(badge, 0, Qt::AlignHCenter);
  heading->setObjectName(QStringLiteral("activityStateTitle"));
  heading->setFont(HomeDesign::sized(heading->font(), 18, QFont::Bold));
  column->addWidget(heading, 0, Qt::AlignHCenter);
  text->setObjectName(QStringLiteral("activityStateDescription"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  badge->setPixmap(HomeIcon::icon(icon, 48, QColor::fromRgba(HomeDesign::homeAccent)).pixmap(48, 48));
  text->setForegroundRole(QPalette::PlaceholderText);
  text->setStyleSheet(QStringLiteral("font-size: 14px;"));
  // A button needs both a label and something to run: with an empty label or an empty function the
  // column ends at the description.
  if (buttonLabel.isEmpty() || !action) return;
  column->addSpacing(6);
  QPushButton* button = HomeDesign::primaryButton(buttonLabel);
  button->setObjectName(QStringLiteral("activityStateButton"));
  button->setMinimumWidth(140);
  connect(button, &QPushButton::clicked, this, std::move(action));
  column->addWidget(button, 0, Qt::AlignHCenter);
}

void ActivityStatePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(HomeDesign::border(*this), 1));
  painter.setBrush(HomeDesign::surface(*this));
  // A 1 pixel pen is centred on its path, so the path is inset by half a pixel: at 400 wide it
  // runs from 0.5 to 399.5 and no border is cut off.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
