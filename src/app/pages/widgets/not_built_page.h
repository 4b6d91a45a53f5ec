#pragma once

#include <QWidget>

class QPushButton;

// The page of a route whose screen is not part of this build yet: its
// title, a short notice and a way back to where the user came from, by the
// back button or by Escape.
class NotBuiltPage : public QWidget {
 public:
  NotBuiltPage(const QString& title, const QString& notice, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* _back;
};
