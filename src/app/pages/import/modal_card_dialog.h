#pragma once

#include "toolkit/ui/overlay_host.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>
#include <QWidget>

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

  // Puts the card, a child of the dialog, in the middle of it.
  void setCard(QWidget* card) {
    _card = card;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 0);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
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

  QWidget* _card = nullptr;
  QPromise<Answer> _answer;
  bool _closed = false;
};
