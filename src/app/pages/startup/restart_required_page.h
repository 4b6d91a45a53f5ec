#pragma once

#include <QWidget>

// Shown once the retry cleared the failure: start-up does not resume in
// this process.
class RestartRequiredPage : public QWidget {
 public:
  explicit RestartRequiredPage(QWidget* parent = nullptr);
};
