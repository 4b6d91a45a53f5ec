/*
 * Builds the reset form and wraps the dialog in a coroutine that yields what was entered. The
 * accept button leads to _confirm(), which stores the result and closes only when the four fields
 * pass; askAsync() waits for the close and reads the stored result. The reset request itself is
 * left to the caller.
 */
#include "pages/login/reset_password_dialog.h"

#include "pages/login/login_validators.h"
#include "widgets/count_down_button.h"
#include "widgets/form_field.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ResetPasswordDialog::ResetPasswordDialog(const QString& initialPhone, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("忘记密码"));
  setModal(true);
  auto* content = new QWidget;
  content->setFixedWidth(420);
  auto* form = new QVBoxLayout(content);
  _phone = new FormField(QStringLiteral("手机号"), login_validators::phone);
  _phone->setPrefix(QStringLiteral("+86  "));
  _phone->input().setText(initialPhone);
  _code = new FormField(QStringLiteral("短信验证码"), login_validators::resetCode);
  _code->input().setPlaceholderText(QStringLiteral("请输入短信验证码"));
  _code->setTrailing(new CountDownButton(QStringLiteral("reset_password"), std::nullopt, [this]() -> std::optional<QString> {
    if (!_phone->validate()) return std::nullopt;
    return _phone->trimmedText();
  }));
  _password = new FormField(QStringLiteral("新密码"), login_validators::newPassword);
  _password->input().setPlaceholderText(QStringLiteral("请输入至少 6 位的新密码"));
  _password->makeSecret();
  // Reads the password field each time it is called, so a password changed after the confirmation
  // was typed is still compared. The field must exist before this check first runs.
  _confirmation = new FormField(QStringLiteral("确认新密码"), [this](const QString& value) {
    return login_validators::confirmation(value, _password->input().text());
  });
  _confirmation->input().setPlaceholderText(QStringLiteral("请再次输入新密码"));
  _confirmation->makeSecret();
  for (FormField* field : {_phone, _code, _password, _confirmation}) form->addWidget(field);
  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("重置密码"), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected to _confirm() and not to accept(), so the dialog stays open while a field is
  // invalid.
  connect(buttons, &QDialogButtonBox::accepted, this, &ResetPasswordDialog::_confirm);
  layout->addWidget(buttons);
}

void ResetPasswordDialog::_confirm() {
  bool valid = true;
  // validate() stands left of &&, so it runs for each field even after one has failed.
  for (FormField* field : {_phone, _code, _password, _confirmation}) valid = field->validate() && valid;
  if (!valid) return;
  // Stored before accept(), because closing emits the signal askAsync() waits for.
  _result = Result{_phone->trimmedText(), _code->trimmedText(), _password->trimmedText()};
  accept();
}

QCoro::Task<std::optional<ResetPasswordDialog::Result>> ResetPasswordDialog::askAsync(QString initialPhone,
                                                                                      QWidget* over) {
  QPointer<ResetPasswordDialog> dialog = new ResetPasswordDialog(initialPhone, over ? over->window() : nullptr);
  dialog->open();
  // open() returns at once, and the coroutine rests here until the dialog is accepted or rejected.
  co_await qCoro(dialog.data(), &QDialog::finished);
  // The parent window may have been destroyed meanwhile and the dialog with it.
  if (!dialog) co_return std::nullopt;
  const auto result = dialog->_result;
  // Deleted later rather than at once, as the coroutine may be running inside the dialog's own
  // signal.
  dialog->deleteLater();
  co_return result;
}
