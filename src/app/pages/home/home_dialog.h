#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "pages/home/home_choice.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// A modal dialog of the home screens over the whole window: a dark scrim
// that takes all input (a tap on it closes the dialog without an answer
// when the barrier is dismissible) and a centred card with a title, the
// body and a right-aligned row of actions.
class HomeDialog : public QWidget {
 public:
  explicit HomeDialog(const QString& title, bool barrierDismissible = true, int maxWidth = 460,
                      QWidget* parent = nullptr);
  ~HomeDialog() override;

  QBoxLayout* body() const { return _body; }
  // Pins the card to the window's bottom edge, as a sheet.
  void placeAtBottom();
  QFrame* card() const { return _card; }
  // An action at the end of the row.
  QPushButton* addAction(QPushButton* button, std::function<void()> onClick);
  // A sheet's header instead of the row: the title centred between a
  // leading and a trailing action.
  void setHeaderActions(QPushButton* leading, std::function<void()> onLeading, QPushButton* trailing,
                        std::function<void()> onTrailing);
  // A picture before the title.
  void setTitleIcon(QWidget* icon);
  // A control after the title, at the header's end.
  void addHeaderTrailing(QWidget* control);
  // Centres the title, which starts at the leading edge otherwise.
  void centreTitle();
  // A one-line field in the dialog's look.
  static QLineEdit* field(const QString& hint, bool obscured = false);
  // The same look on a field made elsewhere.
  static QLineEdit* field(QLineEdit* edit, const QString& hint, bool obscured = false);

  // Answers once and goes away.
  void close(HomeChoice::Answer answer);
  // Shows the dialog over the root navigator's window and waits for its
  // answer; none when there is no window to show it on.
  QCoro::Task<HomeChoice::Answer> showAsync();

  // The dialog shown last that is still open, or null.
  static HomeDialog* top();
  const QString& title() const { return _title; }
  std::vector<QPushButton*> actions() const { return _actions; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Built before it has a parent, so its first look may not be the theme's.
  void showEvent(QShowEvent* event) override;
  // Follows the theme; shown and on every palette change. A dialog with
  // parts of its own look extends it.
  virtual void restyle();

 private:
  QString _title;
  bool _barrierDismissible;
  QBoxLayout* _outer;
  int _maxWidth;
  QFrame* _card;
  QLabel* _titleLabel;
  QBoxLayout* _headerRow;
  QBoxLayout* _body;
  QBoxLayout* _actionsRow;
  std::vector<QPushButton*> _actions;
  HomeChoice _choice;
};
