/*
 * Checks that a file choice reaches the awaiting coroutine when its dialog was opened by code
 * resumed from another dialog's answer. The test drives the real widgets through the event loop,
 * once accepting and once cancelling.
 */
#include "utils/file_dialog_choice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// The mode dialog is a plain QDialog, so the cast passes over it and only a visible file dialog is
// found.
QFileDialog* openFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// The export's save dialog opens once its mode dialog has answered, from the
// code that this answer resumed: the choice must still come back.
TEST(FileDialogChoiceTest, AChoiceMadeAfterAnotherDialogAnsweredComesBack) {
  for (const bool accepted : {true, false}) {
    // The outer optional tells whether the flow has finished, the inner one whether a file was
    // chosen; a cancelled dialog gives an engaged outer value holding nullopt.
    std::optional<std::optional<QString>> chosen;
    const auto flow = [&chosen]() -> QCoro::Task<> {
      auto* mode = new QDialog;
      // The answer comes from the event loop, after the flow has begun to wait.
      QTimer::singleShot(0, mode, &QDialog::accept);
      co_await awaitDialogAnswerAsync(mode, &QDialog::result);
      chosen = co_await chooseFileAsync(QStringLiteral("选择导出位置"), [](QFileDialog& dialog) {
        // A native dialog would have no Qt line edit to type into.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
      });
    };
    auto running = flow();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openFileDialog()) != nullptr; }, 5000));
    const QString path = QDir::temp().filePath(QStringLiteral("chosen.pdf"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    accepted ? QTest::keyClick(name, Qt::Key_Return) : dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, 5000)) << "accepted " << accepted;
    EXPECT_EQ(*chosen, accepted ? std::optional<QString>(path) : std::nullopt);
  }
}

}  // namespace
