#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class FormField;

// "忘记密码": phone, SMS code, new password and its confirmation.
class ResetPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  struct Result {
    QString phone;
    QString smsCode;
    QString newPassword;
  };

  ResetPasswordDialog(const QString& initialPhone, QWidget* parent);

  // Nothing when cancelled or dismissed.
  static QCoro::Task<std::optional<Result>> askAsync(QString initialPhone, QWidget* over);

 private:
  void _confirm();

  FormField* _phone;
  FormField* _code;
  FormField* _password;
  FormField* _confirmation;
  std::optional<Result> _result;
};
