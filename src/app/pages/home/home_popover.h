#pragma once

#include <QWidget>

#include "pages/home/home_choice.h"

// A small panel over the page (menus): rounded, on the surface colour, with
// a border. A press outside it closes it with no answer and still reaches
// whatever lies beneath; a row closes it with its key.
class HomePopover : public QWidget {
 public:
  explicit HomePopover(QWidget* parent = nullptr);
  ~HomePopover() override;

  // Closes the panel (on a later turn) and answers, once.
  void close(HomeChoice::Answer answer);
  const HomeChoice& choice() const { return _choice; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  HomeChoice _choice;
};
