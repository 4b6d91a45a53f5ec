#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Asks for the name of a review group in a compact home dialog: a new
// group's name, or a new name for an existing group. The answer is the
// typed text trimmed (possibly empty); none when the dialog was cancelled
// or dismissed by a tap outside it.
class ReviewGroupNameDialog {
 public:
  static constexpr int maxWidth = 340;

  static QCoro::Task<std::optional<QString>> askAsync();
  static QCoro::Task<std::optional<QString>> askRenameAsync(QString currentName);

 private:
  static QCoro::Task<std::optional<QString>> _showAsync(QString title, QString hint, QString initialText,
                                                        QString confirmLabel);
};
