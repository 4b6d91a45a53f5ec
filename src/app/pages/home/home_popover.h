#pragma once

#include <QWidget>

#include "pages/home/home_choice.h"

class EasedValue;
class QGraphicsOpacityEffect;

// A small panel over the page (menus): rounded, on the surface colour, with
// a border. A press outside it closes it with no answer and still reaches
// whatever lies beneath; a row closes it with its key. It fades in when
// shown and out when closed; a closed panel takes no input while its
// picture fades.
class HomePopover : public QWidget {
 public:
  static constexpr int fadeMillis = 140;

  explicit HomePopover(QWidget* parent = nullptr);
  ~HomePopover() override;

  // Closes the panel (on a later turn) and answers, once.
  void close(HomeChoice::Answer answer);
  const HomeChoice& choice() const { return _choice; }
  // 0 just shown, 1 once faded in.
  double opacity() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _fadeStep();
  void _leaveFadingPicture();

  HomeChoice _choice;
  EasedValue* _shown;
  QGraphicsOpacityEffect* _fade = nullptr;
};
