#pragma once

#include <QPushButton>

// A filled button that shows a spinner and "处理中..." in place of its label
// while busy. The busy state changes only the content: a press still runs
// the action.
class LoadingButton : public QPushButton {
  Q_OBJECT
 public:
  explicit LoadingButton(QString label, QColor fill, QWidget* parent = nullptr);

  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  void setLabel(QString label);
  // The text shown now: the label, or "处理中..." while busy.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  QColor _fill;
  bool _loading = false;
  int _spinAngle = 0;
  QTimer* _spin;
};
