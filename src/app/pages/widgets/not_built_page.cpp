/*
 * Builds a page whose heading, notice and back button stand centred between two equal stretches.
 * The button and the Escape key both end in AppNavigator::back, and the key path relies on
 * showEvent having put the focus inside the page.
 */
#include "pages/widgets/not_built_page.h"

#include "pages/home/home_design.h"
#include "routers/app_navigator.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NotBuiltPage::NotBuiltPage(const QString& title, const QString& notice, QWidget* parent)
    : QWidget(parent), _back(HomeDesign::primaryButton(QStringLiteral("返回"))) {
  setObjectName(QStringLiteral("notBuiltPage"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(14);
  layout->addStretch(1);
  QLabel* heading = HomeDesign::pageTitle(title);
  heading->setObjectName(QStringLiteral("notBuiltTitle"));
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  auto* text = new QLabel(notice, this);
  text->setObjectName(QStringLiteral("notBuiltNotice"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(text);
  layout->addSpacing(10);
  _back->setObjectName(QStringLiteral("notBuiltBack"));
  _back->setMinimumWidth(120);
  connect(_back, &QPushButton::clicked, this, [] { AppNavigator::back(); });
  // Adding the button to the layout makes it a child of the page, which then deletes it.
  layout->addWidget(_back, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

// The page that just slid in holds the keyboard focus, so that Escape
// reaches it.
void NotBuiltPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A key press the button ignores goes up to its parent, this page, and so arrives in
  // keyPressEvent.
  _back->setFocus(Qt::OtherFocusReason);
}

void NotBuiltPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) {
    // The base class ignores the key, so it travels on to the page's parent.
    QWidget::keyPressEvent(event);
    return;
  }
  AppNavigator::back();
}
