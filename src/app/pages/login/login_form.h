#pragma once

#include "controllers/auth_controller.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <vector>

class FormField;
class LoadingButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

enum class LoginMode { sms, password };

// The sign-in card: phone with an SMS code or the account password, the
// agreement, and the submit button. The session and the requests belong to
// the session controller; the form only collects, checks and reports.
class LoginForm : public QWidget {
  Q_OBJECT
 public:
  explicit LoginForm(QWidget* parent = nullptr);

  LoginMode mode() const { return _mode; }
  void setMode(LoginMode mode);
  FormField& phoneField() const { return *_phone; }
  FormField& codeField() const { return *_code; }
  FormField& passwordField() const { return *_password; }
  QCheckBox& agreement() const { return *_agreement; }
  LoadingButton& submitButton() const { return *_submit; }
  QWidget& offlineBox() const { return *_offlineBox; }

  QCoro::Task<> _submitAsync();
  QCoro::Task<> _showResetPasswordDialogAsync();

 private:
  QCoro::Task<> _restorePhoneAsync();
  void _refreshFromController();
  void _tapMode(LoginMode mode);
  QWidget* _buildSmsForm();
  QWidget* _buildPasswordForm();
  QWidget* _buildAgreementRow();
  QCoro::Task<> _finishSignInAsync(QString phone);

  std::shared_ptr<AuthController> _auth;
  LoginMode _mode = LoginMode::sms;
  QLabel* _title;
  QLabel* _subtitle;
  QWidget* _offlineBox;
  QPushButton* _smsSegment;
  QPushButton* _passwordSegment;
  QStackedWidget* _forms;
  FormField* _phone;
  FormField* _passwordPhone;
  FormField* _code;
  FormField* _password;
  QCheckBox* _agreement;
  LoadingButton* _submit;
  std::vector<tk::Subscription> _subscriptions;
};
