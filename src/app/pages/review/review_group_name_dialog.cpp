/*
 * Builds one small dialog for both naming questions and awaits the value with which a button, or
 * the return key, closes it.
 */
#include "pages/review/review_group_name_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "pages/home/home_design.h"
#include "pages/home/home_dialog.h"

QCoro::Task<std::optional<QString>> ReviewGroupNameDialog::askAsync() {
  return _showAsync(QStringLiteral("新增复习组"), QStringLiteral("输入名称后创建复习组"), {}, QStringLiteral("创建"));
}

QCoro::Task<std::optional<QString>> ReviewGroupNameDialog::askRenameAsync(QString currentName) {
  return _showAsync(QStringLiteral("重命名复习组"), {}, std::move(currentName), QStringLiteral("保存"));
}

// The strings are taken by value because a coroutine outlives the call that started it: references
// to a caller's temporaries could be gone after the first suspension.
QCoro::Task<std::optional<QString>> ReviewGroupNameDialog::_showAsync(QString title, QString hint,
                                                                     QString initialText, QString confirmLabel) {
  auto* dialog = new HomeDialog(title, true, maxWidth);
  dialog->setObjectName(QStringLiteral("review_group_name_dialog"));
  // Renaming passes no hint, and then no label is added, so no empty row is left above the field.
  if (!hint.isEmpty()) {
    auto* hintLabel = new QLabel(hint);
    hintLabel->setWordWrap(true);
    dialog->body()->addWidget(hintLabel);
  }
  auto* field = HomeDialog::field(QStringLiteral("复习组名称"));
  field->setText(initialText);
  dialog->body()->addWidget(field);
  // No validation: an empty name is an answer too, which callers ignore.
  const auto submit = [dialog, field] { dialog->close(field->text().trimmed()); };
  dialog->addAction(HomeDesign::textButton(QStringLiteral("取消")), [dialog] { dialog->close(std::nullopt); });
  dialog->addAction(HomeDesign::primaryButton(confirmLabel), submit);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
  // With the old name selected, the first key typed replaces it; for a new group the field is
  // empty and this changes nothing.
  field->selectAll();
  field->setFocus();
  co_return co_await dialog->showAsync();
}
