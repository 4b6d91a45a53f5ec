#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>

// The one answer of a menu or dialog: the first complete() decides it,
// later ones do nothing. Awaiting future() resumes once it is decided.
class HomeChoice {
 public:
  using Answer = std::optional<QString>;

  HomeChoice() { _promise->start(); }

  void complete(Answer answer) {
    if (_promise->future().isFinished()) return;
    _promise->addResult(std::move(answer));
    _promise->finish();
  }
  bool isComplete() const { return _promise->future().isFinished(); }
  QFuture<Answer> future() const { return _promise->future(); }

 private:
  std::shared_ptr<QPromise<Answer>> _promise = std::make_shared<QPromise<Answer>>();
};
