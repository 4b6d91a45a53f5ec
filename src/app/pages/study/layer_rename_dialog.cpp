/*
 * Shows a name field with cancel and confirm buttons and keeps the accepted name for the caller.
 * The confirm button and the return key both go through submit, which either shows the error and
 * stays open or stores the name and accepts. askAsync waits for the dialog to finish and reads the
 * result through name().
 */
#include "pages/study/layer_rename_dialog.h"

#include "utils/dialog_answer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LayerRenameDialog::LayerRenameDialog(QWidget* parent, const QString& name)
    : QDialog(parent), _field(new QLineEdit(name, this)), _error(new QLabel(QStringLiteral("请输入图层名称"), this)) {
  setWindowTitle(QStringLiteral("重命名图层"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("重命名图层"), this);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  _field->setObjectName(QStringLiteral("layer_rename_field"));
  _field->setPlaceholderText(QStringLiteral("图层名称"));
  _error->setObjectName(QStringLiteral("layer_rename_error"));
  _error->setStyleSheet(QStringLiteral("color: #E5484D;"));
  _error->hide();
  layout->addWidget(title);
  layout->addWidget(_field);
  layout->addWidget(_error);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("layer_rename_cancel"));
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("layer_rename_ok"));
  row->addWidget(cancel);
  row->addWidget(ok);
  layout->addLayout(row);
  // Rejecting never touches _name, so name() stays empty after a cancel.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &LayerRenameDialog::submit);
  connect(_field, &QLineEdit::returnPressed, this, &LayerRenameDialog::submit);
  // The error goes away with the first change to the text, not only with the next submit.
  connect(_field, &QLineEdit::textChanged, _error, &QWidget::hide);
  _field->setFocus();
}

void LayerRenameDialog::submit() {
  const QString trimmed = _field->text().trimmed();
  if (trimmed.isEmpty()) {
    _error->show();
    return;
  }
  // Stored before accept(), because accepting ends the dialog and the answer is read from name()
  // after that.
  _name = trimmed;
  accept();
}

QCoro::Task<std::optional<QString>> LayerRenameDialog::askAsync(LayerRenameDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &LayerRenameDialog::name);
}
