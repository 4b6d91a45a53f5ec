/*
 * Builds a modal form window with a button per action and lets a coroutine wait for the outcome. A
 * press rejects, accepts or leaves the dialog open, and runAsync turns the finished signal into a
 * bool and disposes of the dialog.
 */
#include "pages/mine/keyboard_aware_form_dialog.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

KeyboardAwareFormDialog::KeyboardAwareFormDialog(QString title, QWidget* form, std::vector<Action> actions,
                                                 QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setModal(true);
  setMaximumWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 16);
  layout->setSpacing(16);
  auto* heading = new QLabel(title);
  heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
  layout->addWidget(heading);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(form);
  // A form whose hint is 80 high gets 120, and one of 700 gets 560 with the rest reached by
  // scrolling.
  scroll->setMinimumHeight(std::clamp(form->sizeHint().height(), 120, 560));
  layout->addWidget(scroll, 1);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  for (const Action& action : actions) {
    auto* button = new QPushButton(action.label);
    if (action.danger) button->setStyleSheet(QStringLiteral("color: white; background: #D93A3A; border-radius: 8px; padding: 6px 12px;"));
    // The callback is copied because the actions vector dies with the constructor, long before a
    // click.
    connect(button, &QPushButton::clicked, this, [this, onPressed = action.onPressed] {
      if (!onPressed) {
        reject();
      } else if (onPressed()) {
        accept();
      }
    });
    row->addWidget(button);
  }
  layout->addLayout(row);
}

QCoro::Task<bool> KeyboardAwareFormDialog::runAsync(KeyboardAwareFormDialog* dialog) {
  QPointer<KeyboardAwareFormDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QDialog::finished);
  // The dialog may have been destroyed with its parent during the wait, so the guard is asked
  // first.
  if (guard) guard->deleteLater();
  co_return result == QDialog::Accepted;
}
