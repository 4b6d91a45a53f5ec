#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Asks for the name of a new review group over a window; none when the
// dialog was cancelled. The answer is given as typed.
class ReviewGroupNameDialog {
 public:
  static QCoro::Task<std::optional<QString>> askAsync(QWidget& over);
};
