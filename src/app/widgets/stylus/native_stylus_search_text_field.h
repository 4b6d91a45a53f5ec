#pragma once

#include "widgets/stylus/native_stylus_channels.h"

#include <QCoroTask>
#include <QLineEdit>

#include <functional>

// A one-line text field for search boxes and short names that cooperates
// with a native stylus text input where the platform has one: it sends its
// text, its active flag and its loss of focus there. Without a native input
// (this platform) it is a plain field with the toolkit's own handwriting.
class NativeStylusSearchTextField : public QLineEdit {
 public:
  explicit NativeStylusSearchTextField(QWidget* parent = nullptr);
  ~NativeStylusSearchTextField() override;

  // Told of every text change made through setText as well as typed ones,
  // once each.
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;

  // Asks every bound native input to give up its focus; completes at once
  // when none is bound.
  static QCoro::Task<> clearAllNativeFocusAsync();
  bool isActive() const { return _active; }

 protected:
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _textChanged(const QString& text);
  void _readActivity();
  static NativeStylusChannels& _nativeChannels();

  NativeStylusChannels::Channel _channel;
  QString _lastText;
  bool _active = true;
};
