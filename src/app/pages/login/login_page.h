#pragma once

#include <QWidget>

class LoginForm;

// The page of "/login": a top bar over a soft gradient, the sign-in card in
// the middle of a scrollable area.
class LoginPage : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPage(QWidget* parent = nullptr);

  LoginForm& form() const { return *_form; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LoginForm* _form;
};
