#pragma once

#include <QToolButton>

// A flat text button of the side panels' action rows.
inline QToolButton* sidePanelActionButton(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setAutoRaise(true);
  return button;
}
