#pragma once

#include <QLabel>

// A short message over the lower middle of the workspace that goes away by
// itself; it takes no input.
class StudyDetailNotice : public QLabel {
 public:
  static constexpr int shownMs = 2500;
  static constexpr int warningMs = 4000;

  // Shown over host until it is closed or shownMs have passed.
  static StudyDetailNotice* show(QWidget& host, const QString& message, int durationMs = shownMs);

 private:
  StudyDetailNotice(QWidget& host, const QString& message);
  void place();
  bool eventFilter(QObject* watched, QEvent* event) override;
};
