/*
 * Builds the sign-in card, keeps it in step with the session controller and runs the sign-in and
 * the password reset. The constructor makes both forms as pages of one stack, and only then does
 * setMode() choose between them, since it touches widgets from all over the card. A submit checks
 * the agreement and the fields of the current mode, awaits the controller and, on success, stores
 * the phone and replaces the navigation stack. Changes in the controller's observables refresh the
 * offline box, the two segments and the busy state of the button. Without a registered controller
 * the card still shows, but a submit sends nothing.
 */
#include "pages/login/login_form.h"

#include "api/account_api.h"
#include "api/http/http_client.h"
#include "middlewares/local_storage.h"
#include "pages/login/login_validators.h"
#include "pages/login/reset_password_dialog.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "widgets/count_down_button.h"
#include "widgets/form_field.h"
#include "widgets/loading_button.h"
#include "widgets/messager.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor kAccent(0x6C, 0x4D, 0xE6);

QLabel* styledLabel(const QString& text, const char* style) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QString::fromLatin1(style));
  label->setWordWrap(true);
  return label;
}

// Called once for each mode: the SMS form and the password form have separate phone fields with
// the same check, which mirror() ties together.
FormField* phoneInput() {
  auto* field = new FormField(QStringLiteral("手机号"), login_validators::phone);
  field->setPrefix(QStringLiteral("+86  "));
  field->input().setInputMethodHints(Qt::ImhDialableCharactersOnly);
  return field;
}

// Both modes keep the phone that was typed.
void mirror(FormField& a, FormField& b) {
  // textEdited is emitted for the user's typing and not for setText(), so the two connections
  // cannot call each other in a loop. For the same reason code that sets a phone itself has to set
  // both fields.
  QObject::connect(&a.input(), &QLineEdit::textEdited, &b.input(), &QLineEdit::setText);
  QObject::connect(&b.input(), &QLineEdit::textEdited, &a.input(), &QLineEdit::setText);
}

// Pops down to the page that cannot be popped and replaces that one, so no earlier page is left to
// go back to. Does nothing without a navigator.
void replaceStackWithHome() {
  tk::Navigator* navigator = AppNavigator::_navigatorFor();
  if (!navigator) return;
  while (navigator->canPop()) navigator->pop();
  navigator->pushReplacementNamed(QStringLiteral("/ziriDuzuVove"));
}

}  // namespace

LoginForm::LoginForm(QWidget* parent) : QWidget(parent) {
  auto& container = tk::Container::instance();
  // Stays null when no controller is registered; each later use tests for that.
  _auth = container.isRegistered<AuthController>() ? container.find<AuthController>() : nullptr;
  setObjectName(QStringLiteral("loginCard"));
  setFixedWidth(420);
  // A QWidget subclass paints its style sheet background only with this attribute. The
  // "#loginCard" selector keeps the white and the round corners from being inherited by the
  // widgets inside.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#loginCard { background: white; border-radius: 20px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(36);
  shadow->setOffset(0, 8);
  shadow->setColor(QColor(60, 40, 140, 40));
  setGraphicsEffect(shadow);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 28, 28, 28);
  layout->setSpacing(14);
  layout->addWidget(styledLabel(QStringLiteral("✦"), "color: #6C4DE6; font-size: 26px;"));
  _title = styledLabel(QString(), "color: #1E1B2E; font-size: 22px; font-weight: 600;");
  _subtitle = styledLabel(QString(), "color: #77748A; font-size: 13px;");
  layout->addWidget(_title);
  layout->addWidget(_subtitle);
  _offlineBox = styledLabel(
      QStringLiteral("当前为离线模式。已有本地登录态可以继续使用，但新登录、验证码、绑定和注销必须联网。"),
      "background: #FFF4DC; color: #8A5A00; border: 1px solid #F3D28B; border-radius: 10px; padding: 10px;"
      "font-size: 13px;");
  layout->addWidget(_offlineBox);

  auto* modeBar = new QWidget;
  modeBar->setObjectName(QStringLiteral("modeBar"));
  modeBar->setAttribute(Qt::WA_StyledBackground);
  modeBar->setStyleSheet(QStringLiteral("#modeBar { background: #EFEDF7; border-radius: 12px; }"));
  auto* modes = new QHBoxLayout(modeBar);
  modes->setContentsMargins(4, 4, 4, 4);
  _smsSegment = new QPushButton(QStringLiteral("验证码登录"));
  _passwordSegment = new QPushButton(QStringLiteral("账号密码登录"));
  for (QPushButton* segment : {_smsSegment, _passwordSegment}) {
    segment->setCursor(Qt::PointingHandCursor);
    segment->setMinimumHeight(36);
    modes->addWidget(segment, 1);
  }
  // The taps go through _tapMode(), which asks whether the mode is enabled; setMode() itself does
  // not ask.
  connect(_smsSegment, &QPushButton::clicked, this, [this] { _tapMode(LoginMode::sms); });
  connect(_passwordSegment, &QPushButton::clicked, this, [this] { _tapMode(LoginMode::password); });
  layout->addWidget(modeBar);

  _forms = new QStackedWidget;
  // The order of the two pages is fixed by setMode(), which shows index 0 for SMS and 1 for the
  // password. Both builders must run before mirror(), as they create the phone fields it connects.
  _forms->addWidget(_buildSmsForm());
  _forms->addWidget(_buildPasswordForm());
  mirror(*_phone, *_passwordPhone);
  layout->addWidget(_forms);
  layout->addWidget(_buildAgreementRow());

  _submit = new LoadingButton(QStringLiteral("登录 / 注册"), kAccent);
  connect(_submit, &QPushButton::clicked, this, [this] { tk::detach(_submitAsync(), QStringLiteral("the sign-in")); });
  layout->addWidget(_submit);

  if (_auth) {
    // The callbacks capture this, so the subscriptions are kept in a member and end with the form.
    // The busy state follows the controller's isSigningIn rather than _submitAsync().
    _subscriptions.push_back(_auth->bootstrapConfig.subscribe([this](const BootstrapConfig&) { _refreshFromController(); }));
    _subscriptions.push_back(_auth->isOffline.subscribe([this](bool) { _refreshFromController(); }));
    _subscriptions.push_back(_auth->isSigningIn.subscribe([this](bool busy) { _submit->setLoading(busy); }));
  }
  // Comes after the title, stack, segments, offline box and submit button exist, as it writes to
  // them directly or through _refreshFromController().
  setMode(LoginMode::sms);
  tk::detach(_restorePhoneAsync(), QStringLiteral("restoring the phone"));
}

QWidget* LoginForm::_buildSmsForm() {
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  _phone = phoneInput();
  _code = new FormField(QStringLiteral("验证码"), login_validators::signInCode);
  _code->input().setInputMethodHints(Qt::ImhDigitsOnly);
  // The button asks for the phone when it needs one. An invalid phone gives it nothing, and
  // validate() runs the field's own check at that moment.
  _code->setTrailing(new CountDownButton(QStringLiteral("login"), std::nullopt, [this]() -> std::optional<QString> {
    if (!_phone->validate()) return std::nullopt;
    return _phone->trimmedText();
  }));
  layout->addWidget(_phone);
  layout->addWidget(_code);
  return form;
}

QWidget* LoginForm::_buildPasswordForm() {
  auto* form = new QWidget;
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  _passwordPhone = phoneInput();
  _password = new FormField(QStringLiteral("账户密码"), login_validators::password);
  _password->makeSecret();
  auto* forgot = new QPushButton(QStringLiteral("忘记密码？"));
  forgot->setFlat(true);
  forgot->setCursor(Qt::PointingHandCursor);
  forgot->setStyleSheet(QStringLiteral("color: #6C4DE6; border: none;"));
  connect(forgot, &QPushButton::clicked, this,
          [this] { tk::detach(_showResetPasswordDialogAsync(), QStringLiteral("the password reset")); });
  layout->addWidget(_passwordPhone);
  layout->addWidget(_password);
  layout->addWidget(forgot, 0, Qt::AlignRight);
  return form;
}

QWidget* LoginForm::_buildAgreementRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  _agreement = new QCheckBox(QStringLiteral("我已阅读并同意以下协议"));
  layout->addWidget(_agreement);
  for (const QString& name : {QStringLiteral("《用户服务协议》"), QStringLiteral("《隐私政策》")}) {
    auto* link = new QPushButton(name);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("color: #6C4DE6; border: 1px solid #D7D0F5; border-radius: 8px; padding: 2px 6px;"));
    // The legal texts belong to the settings screens, which are not there yet.
    connect(link, &QPushButton::clicked, this, [] { Messager::warn(QStringLiteral("协议内容暂不可用")); });
    layout->addWidget(link);
  }
  layout->addStretch(1);
  return row;
}

// Also used after a password reset, where the password form is shown whatever the capabilities
// say. The refresh at the end moves the white background to the new segment.
void LoginForm::setMode(LoginMode mode) {
  _mode = mode;
  const bool sms = mode == LoginMode::sms;
  _title->setText(sms ? QStringLiteral("手机号验证码登录") : QStringLiteral("账号密码登录"));
  _subtitle->setText(sms ? QStringLiteral("未注册用户验证后即完成注册") : QStringLiteral("请输入手机号和已设置的账户密码"));
  _forms->setCurrentIndex(sms ? 0 : 1);
  _submit->setLabel(sms ? QStringLiteral("登录 / 注册") : QStringLiteral("登录"));
  _refreshFromController();
}

// Reads the current values from the controller instead of taking them as arguments, so a config
// change, an offline change and a mode change can share it. Without a controller the default
// capabilities apply and the offline box is hidden.
void LoginForm::_refreshFromController() {
  const AuthCapabilities capabilities =
      _auth ? _auth->bootstrapConfig.value().authCapabilities : AuthCapabilities{};
  _offlineBox->setVisible(_auth && _auth->isOffline.value());
  // The background tells the current mode and the text colour whether it is enabled,
  // independently: a current but disabled mode is white with the pale #B5B2C4 text.
  const auto style = [](bool current, bool enabled) {
    return QStringLiteral("QPushButton { border: none; border-radius: 9px; font-size: 14px; background: %1; color: %2; }")
        .arg(current ? QStringLiteral("white") : QStringLiteral("transparent"),
             enabled ? QStringLiteral("#1E1B2E") : QStringLiteral("#B5B2C4"));
  };
  _smsSegment->setStyleSheet(style(_mode == LoginMode::sms, capabilities.smsLoginEnabled));
  _passwordSegment->setStyleSheet(style(_mode == LoginMode::password, capabilities.passwordLoginEnabled));
}

void LoginForm::_tapMode(LoginMode mode) {
  const AuthCapabilities capabilities =
      _auth ? _auth->bootstrapConfig.value().authCapabilities : AuthCapabilities{};
  const bool enabled = mode == LoginMode::sms ? capabilities.smsLoginEnabled : capabilities.passwordLoginEnabled;
  // A disabled segment stays clickable, so that the tap can be answered with a notice; the mode
  // does not change.
  if (!enabled) {
    Messager::warn(QStringLiteral("该登录方式暂未开放"));
    return;
  }
  setMode(mode);
}

QCoro::Task<> LoginForm::_restorePhoneAsync() {
  QPointer<LoginForm> self(this);
  const std::optional<QString> phone = co_await LocalStorage::getPhoneAsync();
  // The form may be gone once the storage answers, so the pointer is tested before a field is
  // touched.
  if (!self || !phone || phone->isEmpty()) co_return;
  // Both fields are set by hand, because setText() does not trigger the mirroring.
  _phone->input().setText(*phone);
  _passwordPhone->input().setText(*phone);
}

QCoro::Task<> LoginForm::_submitAsync() {
  // Tested before the fields, so without the tick nothing is validated or sent.
  if (!_agreement->isChecked()) {
    Messager::warn(QStringLiteral("请先勾选用户服务协议与隐私政策"));
    co_return;
  }
  if (!_auth) co_return;
  QPointer<LoginForm> self(this);
  const auto auth = _auth;
  SignInResult result;
  QString phone;
  if (_mode == LoginMode::sms) {
    // The single & evaluates both sides where && would stop at the first failure: with a bad phone
    // and a bad code, both fields get checked.
    const bool valid = _phone->validate() & _code->validate();
    if (!valid) co_return;
    phone = _phone->trimmedText();
    result = co_await auth->signInWithSmsAsync(LocalStorage::getDeviceType(), phone, _code->trimmedText());
  } else {
    const bool valid = _passwordPhone->validate() & _password->validate();
    if (!valid) co_return;
    phone = _passwordPhone->trimmedText();
    // The password stands before the phone here, while the SMS call takes the phone before the
    // code. All of them are strings, so a swap would still compile.
    result = co_await auth->signInWithPasswordAsync(LocalStorage::getDeviceType(), _password->trimmedText(), phone);
  }
  if (!result.isSuccess) {
    Messager::error(result.message);
    co_return;
  }
  co_await _finishSignInAsync(phone);
}

// Takes the phone by value, so the coroutine has its own copy across the awaits, and uses no
// member of the form. Both saves finish before the stack with the login page is replaced.
QCoro::Task<> LoginForm::_finishSignInAsync(QString phone) {
  co_await LocalStorage::savePrivacyAgreementAcceptedAsync();
  co_await LocalStorage::savePhoneAsync(phone);
  Messager::success(QStringLiteral("登录成功"));
  replaceStackWithHome();
}

QCoro::Task<> LoginForm::_showResetPasswordDialogAsync() {
  QPointer<LoginForm> self(this);
  // Starts the dialog with the phone of the form in view, so it need not be typed again.
  const QString initial = (_mode == LoginMode::sms ? _phone : _passwordPhone)->trimmedText();
  const auto reset = co_await ResetPasswordDialog::askAsync(initial, this);
  if (!reset || !self) co_return;
  try {
    co_await AccountApi::resetPasswordAsync(reset->phone, reset->smsCode, reset->newPassword);
    // The request can outlast the form, so the pointer is tested again before the fields are
    // filled.
    if (!self) co_return;
    setMode(LoginMode::password);
    _phone->input().setText(reset->phone);
    _passwordPhone->input().setText(reset->phone);
    // The new password is filled in but not submitted: the user still presses the button, and the
    // agreement is still required.
    _password->input().setText(reset->newPassword);
    co_await LocalStorage::savePhoneAsync(reset->phone);
    Messager::success(QStringLiteral("密码已重置，请直接使用新密码登录"));
  } catch (const std::exception& error) {
    Messager::error(HttpClient::errorMessage(error, QStringLiteral("重置密码失败")));
  }
}
