#pragma once

#include "pages/widgets/flow_layout.h"

#include <QToolButton>

#include <initializer_list>

// A flat text button of the side panels' action rows.
inline QToolButton* sidePanelActionButton(QWidget* parent, const QString& name, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setAutoRaise(true);
  return button;
}

// The buttons in a row that wraps where the panel is too narrow for them all.
inline FlowLayout* sidePanelActionRow(std::initializer_list<QToolButton*> buttons) {
  auto* row = new FlowLayout(4);
  for (QToolButton* button : buttons) row->addWidget(button);
  return row;
}
