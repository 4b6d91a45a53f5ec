#pragma once

// Picks a file in the open-file dialog that the code under test shows, as a
// user who types its path and presses Enter.
#include "support/eventually.h"

#include <QApplication>
#include <QFileDialog>

namespace tk::test {

inline ::testing::AssertionResult pickInFileDialog(const QString& path) {
  QFileDialog* dialog = nullptr;
  const auto shown = eventually(
      [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
          if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible()) dialog = found;
        return dialog != nullptr;
      },
      "the open-file dialog");
  if (!shown) return shown;
  dialog->selectFile(path);
  // QFileDialog hides its own accept(), which QDialog's calls.
  static_cast<QDialog*>(dialog)->accept();
  return ::testing::AssertionSuccess();
}

}  // namespace tk::test
