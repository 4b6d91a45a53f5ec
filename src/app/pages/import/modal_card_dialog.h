#pragma once

#include "toolkit/ui/overlay_host.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QWidget>

#include <algorithm>
#include <optional>

// A dialog over the whole window: a dimmed barrier with one card in its
// middle. It closes itself with an answer, or with none when the barrier
// beside the card is tapped or Escape is pressed; its answer completes once.
template <typename Result>
class ModalCardDialog : public QWidget {
 public:
  using Answer = std::optional<Result>;

  QFuture<Answer> answer() { return _answer.future(); }

  // Later answers are ignored.
  void close(Answer answer) {
    if (!_finish(answer)) return;
    if (tk::OverlayHost* host = tk::OverlayHost::of(this)) host->remove(this);
  }

  // Shows the dialog over the host's window and completes with its answer.
  // Make the dialog a child of that window, so that it is built in the
  // window's theme.
  static QCoro::Task<Answer> showAsync(tk::OverlayHost& host, ModalCardDialog* dialog) {
    QFuture<Answer> answer = dialog->answer();
    host.insert(dialog);
    dialog->setFocus();
    co_return co_await answer;
  }

 protected:
  explicit ModalCardDialog(QWidget* parent = nullptr) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    _answer.start();
  }
  // A dialog taken down with its window answers nothing.
  ~ModalCardDialog() override { _finish(std::nullopt); }

  // Puts the card, a child of the dialog, in the middle of it, as wide as
  // its maximum width allows and as high as its content then needs.
  void setCard(QWidget* card) {
    _card = card;
    _placeCard();
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _placeCard();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (!_card || !_card->geometry().contains(event->position().toPoint())) close(std::nullopt);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) return close(std::nullopt);
    QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x8A)); }

 private:
  bool _finish(Answer answer) {
    if (_closed) return false;
    _closed = true;
    _answer.addResult(answer);
    _answer.finish();
    return true;
  }

  void _placeCard() {
    if (!_card) return;
    const QSize room = size() - QSize(2 * kMargin, 2 * kMargin);
    const int width = std::max(0, std::min(_card->maximumWidth(), room.width()));
    // Wrapped text needs more height the narrower the card is.
    const int wanted = _card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height();
    const int height = std::max(0, std::min({wanted, _card->maximumHeight(), room.height()}));
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
  }

  static constexpr int kMargin = 24;
  QWidget* _card = nullptr;
  QPromise<Answer> _answer;
  bool _closed = false;
};
