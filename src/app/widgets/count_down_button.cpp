/*
 * Requests an SMS code when pressed and then counts down before another request is possible. A
 * press runs _pressAsync, which finds the phone number, awaits the server and reports the outcome
 * through Messager. Only a successful answer starts the timer that drives _tick. The _sending and
 * _counting flags hold the state, and _updateLabel derives the text from them, so it must follow
 * each change.
 */
#include "widgets/count_down_button.h"

#include "api/account_api.h"
#include "api/http/http_client.h"
#include "toolkit/async/detach.h"
#include "widgets/messager.h"

#include <QPointer>

CountDownButton::CountDownButton(QString scene, std::optional<QString> phone, PhoneSource phoneFieldState,
                                 QWidget* parent)
    : QPushButton(parent), _scene(std::move(scene)), _phone(std::move(phone)),
      _phoneFieldState(std::move(phoneFieldState)) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  _timer.setInterval(tickInterval());
  connect(&_timer, &QTimer::timeout, this, &CountDownButton::_tick);
  connect(this, &QPushButton::clicked, this, [this] { tk::detach(_pressAsync(), QStringLiteral("a code request")); });
  _updateLabel();
}

std::chrono::milliseconds& CountDownButton::tickInterval() {
  static std::chrono::milliseconds interval{1000};
  return interval;
}

QCoro::Task<> CountDownButton::_pressAsync() {
  // The button stays enabled while busy, so this check is what stops a second request.
  if (_sending || _counting) co_return;
  QString phone = _phone.value_or(QString()).trimmed();
  if (phone.isEmpty()) {
    if (!_phoneFieldState) co_return;
    const std::optional<QString> fromField = _phoneFieldState();
    // No number from the field ends the press without a request.
    if (!fromField) co_return;
    phone = fromField->trimmed();
  }
  // The button may be destroyed while the request is pending. The notices below don't touch it,
  // but its members may be used only after self has been checked.
  QPointer<CountDownButton> self(this);
  _sending = true;
  _updateLabel();
  std::optional<SendSmsResult> result;
  QString failure;
  try {
    result = co_await AccountApi::requestVerifyCodeAsync(phone, _scene);
  } catch (const std::exception& error) {
    failure = HttpClient::errorMessage(error, QStringLiteral("验证码发送失败，请稍后重试"));
  }
  // An empty result means the request threw, and failure then holds the text.
  if (!result) {
    Messager::error(failure);
  } else if (result->success) {
    Messager::success(QStringLiteral("验证码已发送"));
  } else {
    Messager::warn(result->message);
  }
  if (!self) co_return;
  _sending = false;
  if (result && result->success) _startCountDown();
  _updateLabel();
}

void CountDownButton::_startCountDown() {
  _secondsLeft = 60;
  _counting = true;
  _timer.start();
}

void CountDownButton::_tick() {
  // Zero is shown for one tick as well: the label runs from 60 to 0, and the 61st tick frees the
  // button.
  if (_secondsLeft <= 0) {
    _timer.stop();
    _counting = false;
  } else {
    --_secondsLeft;
  }
  _updateLabel();
}

void CountDownButton::_updateLabel() {
  if (_sending) setText(QStringLiteral("发送中..."));
  else if (_counting) setText(QString::number(_secondsLeft) + QStringLiteral("秒后重试"));
  else setText(QStringLiteral("获取验证码"));
}
