#pragma once

#include "pages/import/document_conflict_action.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QWidget>

#include <optional>

namespace tk {
class OverlayHost;
}

// Asks what to do with a document being added to a study set that holds a
// document of the same file name: open the one there, replace its file, or
// import a numbered copy. It covers the window; a tap beside its card, the
// close button and Escape close it without an answer.
class DocumentConflictDialog : public QWidget {
 public:
  using Answer = std::optional<DocumentConflictAction>;

  explicit DocumentConflictDialog(QString fileName, QWidget* parent = nullptr);
  ~DocumentConflictDialog() override;

  // Shows a dialog for the file name over the host's window and completes
  // with the answer once it has closed.
  static QCoro::Task<Answer> showAsync(tk::OverlayHost& host, QString fileName);

  const QString fileName;

  QFuture<Answer> answer() { return _answer.future(); }
  // Closes with the answer; later answers are ignored.
  void close(Answer answer);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildCard();
  // False when an answer was given before.
  bool _finish(Answer answer);

  QWidget* _card = nullptr;
  QPromise<Answer> _answer;
  bool _closed = false;
};
