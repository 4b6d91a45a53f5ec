/*
 * Passes the text, the active flag and the loss of focus of a line edit on to a native channel. A
 * text change goes to the channel first and to onChanged second. The active flag is read again
 * from the surrounding widgets at the events that can change it, and sent when it differs from the
 * last one read. The sends are detached, so no handler here waits for their result.
 */
#include "widgets/stylus/native_stylus_search_text_field.h"

#include "toolkit/async/detach.h"
#include "widgets/stylus/native_stylus_input_activity.h"

#include <QEvent>

NativeStylusSearchTextField::NativeStylusSearchTextField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { _textChanged(text); });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (onSubmitted) onSubmitted(text());
  });
}

NativeStylusSearchTextField::~NativeStylusSearchTextField() {
  if (_channel) _nativeChannels().remove(_channel);
}

NativeStylusChannels& NativeStylusSearchTextField::_nativeChannels() {
  static NativeStylusChannels channels;
  return channels;
}

QCoro::Task<> NativeStylusSearchTextField::clearAllNativeFocusAsync() {
  if (_nativeChannels().isEmpty()) co_return;
  co_await _nativeChannels().sendToAll(QStringLiteral("clearFocus"), {});
}

void NativeStylusSearchTextField::_textChanged(const QString& text) {
  if (text == _lastText) return;
  // Stored before onChanged runs, so a callback that sets yet another text comes back in here with
  // the right text to compare against.
  _lastText = text;
  tk::detach(sendIgnoringMissingHandler(_channel, QStringLiteral("setText"), tk::ChannelValue(text)),
             QStringLiteral("the native stylus text"));
  if (onChanged) onChanged(text);
}

void NativeStylusSearchTextField::_readActivity() {
  const bool active = NativeStylusInputActivity::maybeActiveOf(*this);
  // _active starts as true, so a field first shown in active surroundings sends nothing.
  if (active == _active) return;
  _active = active;
  tk::detach(sendIgnoringMissingHandler(_channel, QStringLiteral("setActive"), tk::ChannelValue(active)),
             QStringLiteral("the native stylus activity"));
}

bool NativeStylusSearchTextField::event(QEvent* event) {
  // A new parent can put the field under a different activity, and showing it catches up with a
  // flag that changed meanwhile.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
      event->type() == NativeStylusInputActivity::changedEvent()) {
    _readActivity();
  }
  return QLineEdit::event(event);
}

void NativeStylusSearchTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (_channel) {
    tk::detach(sendIgnoringMissingHandler(_channel, QStringLiteral("clearFocus"), {}),
               QStringLiteral("the native stylus focus"));
  }
}
