/*
 * Builds each small dialog as a HomeDialog, fills its body and buttons, and awaits showAsync for
 * the answer. A button's handler hands the result to close, and the waiting coroutine returns it;
 * none means cancelled. Handlers that find the input unusable return without closing, so the
 * dialog stays open with what was typed. The password and text dialogs start from
 * dialogWithCancel, while chooseAsync takes all its buttons from the caller and confirmAsync is a
 * two-button use of it.
 */
#include "pages/home/study_set_dialogs.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/home/home_design.h"
#include "pages/home/home_dialog.h"
#include "widgets/messager.h"

namespace {

const QString kCancel = QStringLiteral("取消");
// An internal key that is compared in confirmAsync and not shown; it must not be empty, since
// chooseAsync turns an empty key into none.
const QString kConfirmed = QStringLiteral("confirm");

// Cancel is added first, so the actions that callers add afterwards stand to its right.
HomeDialog* dialogWithCancel(const QString& title) {
  auto* dialog = new HomeDialog(title, true, 468);
  dialog->addAction(HomeDesign::textButton(kCancel), [dialog] { dialog->close(std::nullopt); });
  return dialog;
}

using Choice = StudySetDialogs::Choice;

// The text look leaves the switch and shares the final return, so every path yields a button.
QPushButton* choiceButton(Choice::Look look, const QString& label) {
  switch (look) {
    case Choice::Look::outline: return HomeDesign::outlineButton(label);
    case Choice::Look::primary: return HomeDesign::primaryButton(label);
    case Choice::Look::danger: return HomeDesign::dangerButton(label);
    case Choice::Look::text: break;
  }
  return HomeDesign::textButton(label);
}

QLabel* message(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// Obscured fields, 12 apart, each under its label as its hint.
std::vector<QLineEdit*> passwordFields(HomeDialog& dialog, const QStringList& labels) {
  // The fields come back in the order of the labels, and callers pick them by position.
  std::vector<QLineEdit*> fields;
  for (const QString& label : labels) {
    fields.push_back(HomeDialog::field(label, true));
    dialog.body()->addWidget(fields.back());
  }
  return fields;
}

}  // namespace

// The password is not trimmed, since spaces at its ends may belong to it.
QCoro::Task<std::optional<QString>> StudySetDialogs::passwordAsync(QString confirmLabel, QString text,
                                                                   QString title) {
  auto* dialog = dialogWithCancel(title);
  dialog->body()->addWidget(message(text));
  auto* field = passwordFields(*dialog, {QStringLiteral("密码")}).front();
  dialog->addAction(HomeDesign::primaryButton(confirmLabel), [dialog, field] {
    if (!field->text().isEmpty()) dialog->close(field->text());
  });
  // Enter follows the same rule as the button. With dialog as the context object, the connection
  // ends when the dialog is destroyed.
  QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] {
    if (!field->text().isEmpty()) dialog->close(field->text());
  });
  field->setFocus();
  co_return co_await dialog->showAsync();
}

QCoro::Task<std::optional<QString>> StudySetDialogs::singleInputAsync(QString confirmLabel, QString hint,
                                                                      QString initialText, QString title) {
  auto* dialog = dialogWithCancel(title);
  auto* field = HomeDialog::field(hint);
  field->setText(initialText);
  dialog->body()->addWidget(field);
  // Shared by the button and Enter: "  Algebra " closes with "Algebra", while three spaces leave
  // the dialog open.
  const auto submit = [dialog, field] {
    const QString trimmed = field->text().trimmed();
    if (!trimmed.isEmpty()) dialog->close(trimmed);
  };
  dialog->addAction(HomeDesign::primaryButton(confirmLabel), submit);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
  // With the initial text selected, typing replaces it at once.
  field->selectAll();
  field->setFocus();
  co_return co_await dialog->showAsync();
}

QCoro::Task<std::optional<QString>> StudySetDialogs::createPasswordAsync() {
  auto* dialog = dialogWithCancel(QStringLiteral("加密学习集"));
  const auto fields = passwordFields(*dialog, {QStringLiteral("新密码"), QStringLiteral("确认密码")});
  dialog->addAction(HomeDesign::primaryButton(QStringLiteral("确认")), [dialog, fields] {
    const QString password = fields[0]->text();
    if (password.isEmpty() || password != fields[1]->text()) {
      Messager::warn(QStringLiteral("两次输入的密码不一致"));
      return;
    }
    dialog->close(password);
  });
  co_return co_await dialog->showAsync();
}

QCoro::Task<std::optional<std::pair<QString, QString>>> StudySetDialogs::changePasswordAsync() {
  auto* dialog = dialogWithCancel(QStringLiteral("修改密码"));
  const auto fields =
      passwordFields(*dialog, {QStringLiteral("当前密码"), QStringLiteral("新密码"), QStringLiteral("确认新密码")});
  // The answer carries both passwords; the fields outlive it only until the
  // dialog is gone, so the current one is kept here.
  auto current = std::make_shared<QString>();
  // The current password is checked here only for being present; whether it is the right one is
  // for the caller to find out.
  dialog->addAction(HomeDesign::primaryButton(QStringLiteral("保存")), [dialog, fields, current] {
    const QString newPassword = fields[1]->text();
    if (fields[0]->text().isEmpty() || newPassword.isEmpty() || newPassword != fields[2]->text()) {
      Messager::warn(QStringLiteral("请检查密码输入"));
      return;
    }
    *current = fields[0]->text();
    // Closes only after current is filled, because the coroutine that this answers reads it.
    dialog->close(newPassword);
  });
  const auto answer = co_await dialog->showAsync();
  // A cancelled dialog leaves before current is read, so no half-filled pair is returned.
  if (!answer) co_return std::nullopt;
  co_return std::pair{*current, *answer};
}

QCoro::Task<std::optional<QString>> StudySetDialogs::chooseAsync(QString title, QString text,
                                                                 std::vector<Choice> choices, bool centred) {
  auto* dialog = new HomeDialog(title, true, 468);
  auto* label = message(text);
  if (centred) {
    dialog->centreTitle();
    label->setAlignment(Qt::AlignCenter);
  }
  dialog->body()->addWidget(label);
  for (const auto& choice : choices) {
    // The handler holds its own copy of the key and so does not depend on the loop's reference.
    dialog->addAction(choiceButton(choice.look, choice.label), [dialog, key = choice.key] {
      dialog->close(key.isEmpty() ? std::nullopt : std::optional(key));
    });
  }
  co_return co_await dialog->showAsync();
}

QCoro::Task<bool> StudySetDialogs::confirmAsync(QString title, QString text, QString cancelLabel,
                                                QString confirmLabel, bool destructive) {
  // Cancel gets the empty key, so pressing it and tapping outside both give none, which compares
  // unequal to kConfirmed and yields false.
  const auto answer = co_await chooseAsync(
      std::move(title), std::move(text),
      {{{}, std::move(cancelLabel)},
       {kConfirmed, std::move(confirmLabel), destructive ? Choice::Look::danger : Choice::Look::primary}});
  co_return answer == kConfirmed;
}
