#pragma once

#include <QWidget>

// The caption beside the pointer while files are dragged over the window:
// a copy mark and "导入", the way the desktop shows what a drop will do.
// It never takes the pointer, so the drag goes on to the widgets below.
class FileDropBadge : public QWidget {
  Q_OBJECT

 public:
  static inline const QString caption = QStringLiteral("导入");

  explicit FileDropBadge(QWidget& window);

  // Shows the badge just below and right of a pointer at this point of the
  // window, kept inside it.
  void showBeside(QPoint pointer);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
