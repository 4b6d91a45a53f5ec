/*
 * Asks the user for a nickname, a new password or the code that confirms a deletion, and hands the
 * answer back to the awaiting coroutine. The nickname prompt is a plain QDialog that is read after
 * it finishes. The other two put FormFields into a KeyboardAwareFormDialog, whose save action
 * closes it once the validators pass, and copy the texts out in a handler of the accepted signal.
 * Cancelling leaves the optional empty.
 */
#include "pages/mine/mine_account_dialogs.h"

#include "pages/login/login_validators.h"
#include "pages/mine/keyboard_aware_form_dialog.h"
#include "widgets/count_down_button.h"
#include "widgets/form_field.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace mine_account_dialogs {

namespace {

QWidget* window(QWidget* over) { return over ? over->window() : nullptr; }

// Gives the error text to show, or nullopt when the value may pass. Only the length is tested:
// "12345" is refused and "123456" passes. That the characters are digits is left to the input's
// validator, set in askDeleteAccountAsync.
std::optional<QString> deletionCode(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("请输入短信验证码");
  if (trimmed.size() != 6) return QStringLiteral("验证码应为 6 位数字");
  return std::nullopt;
}

FormField* codeField(const QString& scene, const AccountProfile& profile, FormField::Validator validator,
                     bool withButton) {
  auto* field = new FormField(QStringLiteral("短信验证码"), std::move(validator));
  field->input().setPlaceholderText(QStringLiteral("请输入短信验证码"));
  field->input().setInputMethodHints(Qt::ImhDigitsOnly);
  if (withButton) field->setTrailing(new CountDownButton(scene, profile.phone, nullptr));
  return field;
}

}  // namespace

// Prefers the mask that came with the profile and otherwise makes one from the first three and
// last four digits: 12345678901 becomes 123****8901. Numbers under 7 characters, the empty one
// included, come back unchanged.
QString maskedPhoneOf(const AccountProfile& profile) {
  if (!profile.phoneMasked.isEmpty()) return profile.phoneMasked;
  const QString& phone = profile.phone;
  return phone.size() < 7 ? phone : phone.left(3) + QStringLiteral("****") + phone.right(4);
}

QCoro::Task<std::optional<QString>> askNicknameAsync(QString current, QWidget* over) {
  QPointer<QDialog> dialog = new QDialog(window(over));
  dialog->setWindowTitle(QStringLiteral("修改昵称"));
  auto* layout = new QVBoxLayout(dialog);
  auto* input = new QLineEdit(current);
  input->setPlaceholderText(QStringLiteral("请输入 2-20 个字符的昵称"));
  input->setMaxLength(20);
  layout->addWidget(input);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The window behind may have gone during the wait and taken the dialog and its input with it, so
  // this test must come before the text is read.
  if (!dialog) co_return std::nullopt;
  const QString text = input->text().trimmed();
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return text;
}

QCoro::Task<std::optional<PasswordAnswer>> askPasswordAsync(AccountProfile profile, QWidget* over) {
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  auto* bound = new QLabel(QStringLiteral("已绑定手机号\n") + profile.phoneMasked);
  bound->setStyleSheet(QStringLiteral("background: #EAF3FE; border-radius: 10px; padding: 10px; color: #1E3A5F;"));
  layout->addWidget(bound);
  // The same hasPassword flag picks the SMS scene here, the title below and, in the caller, the
  // request that is sent; the three must agree.
  const QString scene = profile.hasPassword ? QStringLiteral("change_password") : QStringLiteral("set_password");
  FormField* code = codeField(scene, profile, login_validators::resetCode, true);
  auto* password = new FormField(QStringLiteral("新密码"), login_validators::newPassword);
  password->input().setPlaceholderText(QStringLiteral("请输入至少 6 位的新密码"));
  password->makeSecret();
  // Reads the password field at the time of validation, so the comparison uses its latest text.
  // Both fields belong to the same form and live equally long.
  auto* confirmation = new FormField(QStringLiteral("确认新密码"), [password](const QString& value) {
    return login_validators::confirmation(value, password->input().text());
  });
  confirmation->input().setPlaceholderText(QStringLiteral("请再次输入新密码"));
  confirmation->makeSecret();
  for (FormField* field : {code, password, confirmation}) layout->addWidget(field);
  // The save action joins the results with & rather than &&, so all three validators run and a
  // wrong code does not keep the password fields from being checked.
  auto* dialog = new KeyboardAwareFormDialog(
      profile.hasPassword ? QStringLiteral("修改密码") : QStringLiteral("设置密码"), form,
      {{QStringLiteral("取消"), nullptr},
       {QStringLiteral("保存"),
        [=] { return code->validate() & password->validate() & confirmation->validate(); }}},
      window(over));
  std::optional<PasswordAnswer> answer;
  // The texts are taken while the fields exist, since runAsync has already scheduled the dialog
  // for deletion when it returns. The reference to answer holds because this coroutine stays
  // suspended until the dialog has finished.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&answer, code, password] {
    answer = PasswordAnswer{code->trimmedText(), password->trimmedText()};
  });
  co_await KeyboardAwareFormDialog::runAsync(dialog);
  co_return answer;
}

QCoro::Task<std::optional<QString>> askDeleteAccountAsync(AccountProfile profile, DeleteAccountPreview preview,
                                                          QWidget* over) {
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  auto* warning = new QLabel(
      QStringLiteral("注销后，账号及其绑定信息、云同步与云备份数据、本机上的笔记和文档都会立即永久删除。"));
  warning->setWordWrap(true);
  warning->setStyleSheet(QStringLiteral("color: #D93A3A; font-weight: 600;"));
  layout->addWidget(warning);
  layout->addWidget(new QLabel(QStringLiteral("本地学习集：%1 个\n本地文档：%2 个")
                                   .arg(preview.localStudySetCount)
                                   .arg(preview.localDocumentCount)));
  if (!preview.warningText.isEmpty()) {
    auto* text = new QLabel(preview.warningText);
    text->setWordWrap(true);
    layout->addWidget(text);
  }
  const QString masked = maskedPhoneOf(profile);
  layout->addWidget(new QLabel(masked.isEmpty() ? QStringLiteral("请获取当前账号手机号验证码")
                                                : QStringLiteral("请获取当前账号手机号 ") + masked +
                                                      QStringLiteral(" 的验证码")));
  // Without a phone number on the profile there is nothing to send a code to, so the button is
  // left out.
  FormField* code = codeField(QStringLiteral("delete_account"), profile, deletionCode, !profile.phone.isEmpty());
  // Accepts up to six digits so that a half-typed code can stand; deletionCode demands the full
  // six on confirming.
  code->input().setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code));
  layout->addWidget(code);
  auto* dialog = new KeyboardAwareFormDialog(
      QStringLiteral("确认注销账号？"), form,
      {{QStringLiteral("取消"), nullptr}, {QStringLiteral("确认注销并删除数据"), [code] { return code->validate(); }, true}},
      window(over));
  std::optional<QString> answer;
  QObject::connect(dialog, &QDialog::accepted, dialog, [&answer, code] { answer = code->trimmedText(); });
  co_await KeyboardAwareFormDialog::runAsync(dialog);
  co_return answer;
}

}  // namespace mine_account_dialogs
