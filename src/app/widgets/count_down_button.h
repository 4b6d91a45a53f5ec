#pragma once

#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The button at the end of an SMS-code field: asks the server to send a
// code for its scene, then refuses further requests while it counts down
// from 60. The phone is a fixed one, else the neighbouring field's, which
// validates itself and gives nothing when invalid.
class CountDownButton : public QPushButton {
  Q_OBJECT
 public:
  using PhoneSource = std::function<std::optional<QString>()>;

  CountDownButton(QString scene, std::optional<QString> phone, PhoneSource phoneFieldState,
                  QWidget* parent = nullptr);

  // One tick of the countdown; tests shorten it.
  static std::chrono::milliseconds& tickInterval();

  int secondsLeft() const { return _secondsLeft; }
  bool isSending() const { return _sending; }
  bool isCounting() const { return _counting; }

 private:
  QCoro::Task<> _pressAsync();
  void _startCountDown();
  void _tick();
  void _updateLabel();

  QString _scene;
  std::optional<QString> _phone;
  PhoneSource _phoneFieldState;
  int _secondsLeft = 60;
  bool _sending = false;
  bool _counting = false;
  QTimer _timer;
};
