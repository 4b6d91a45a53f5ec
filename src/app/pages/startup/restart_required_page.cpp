/*
 * Builds a page with one centred line that asks the user to close and reopen the app.
 */
#include "pages/startup/restart_required_page.h"

#include <QLabel>
#include <QVBoxLayout>

RestartRequiredPage::RestartRequiredPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("请关闭应用后重新打开。"), this);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
}
