#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as its width allows, cut
// with an ellipsis, and the whole text as its tooltip; a layout may narrow
// it to nothing.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _elide();

  QString _full;
};
