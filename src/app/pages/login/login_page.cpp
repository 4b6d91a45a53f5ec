/*
 * Lays out the login page: a bar with a back button and title above a scroll area that centres the
 * sign-in form. The gradient is painted by the page itself, so the scroll area above it has to
 * stay transparent.
 */
#include "pages/login/login_page.h"

#include "pages/login/login_form.h"
#include "base/app_navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

LoginPage::LoginPage(QWidget* parent) : QWidget(parent), _form(new LoginForm) {
  setObjectName(QStringLiteral("loginPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 10);
  auto* back = new QPushButton(QStringLiteral("‹ 返回"));
  back->setFlat(true);
  back->setCursor(Qt::PointingHandCursor);
  connect(back, &QPushButton::clicked, this, [] { AppNavigator::back(); });
  auto* title = new QLabel(QStringLiteral("登录"));
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600; color: #1E1B2E;"));
  bar->addWidget(back);
  bar->addStretch(1);
  bar->addWidget(title);
  bar->addStretch(1);
  // An empty space as wide as the back button balances it, so the equal stretches put the title in
  // the middle of the bar and not of what the button leaves.
  bar->addSpacing(back->sizeHint().width());
  layout->addLayout(bar);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content grow to the viewport, which gives the stretches above and below the card room
  // to centre it; in a low window the card scrolls instead.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* centre = new QWidget;
  auto* centred = new QVBoxLayout(centre);
  centred->setContentsMargins(24, 24, 24, 24);
  centred->addStretch(1);
  centred->addWidget(_form, 0, Qt::AlignHCenter);
  centred->addStretch(1);
  scroll->setWidget(centre);
  layout->addWidget(scroll, 1);
}

void LoginPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(0xEE, 0xE8, 0xFF));
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(rect(), gradient);
}
