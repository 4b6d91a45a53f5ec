/*
 * Builds a small modal-style form around one text field and reports its trimmed content. Both the
 * save button and Return in the field lead to submit, which stores the text before it accepts;
 * cancel rejects and leaves the stored text empty. askAsync hands the dialog and its text getter
 * to the shared awaiting helper, so text() must be final by the time the dialog closes.
 */
#include "pages/study/single_input_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/study_detail_night_palette.h"
#include "theme/app_theme.h"
#include "widgets/stylus/native_stylus_search_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

SingleInputDialog::SingleInputDialog(QWidget* parent, const QString& title, const QString& hint,
                                     const QString& initialText)
    : QDialog(parent), _field(new NativeStylusSearchTextField(this)) {
  _field->setText(initialText);
  // A window of its own: the shell's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setObjectName(QStringLiteral("single_input_dialog"));
  setWindowTitle(title);
  setMaximumWidth(360);
  // Read only after the theme has been applied above, because the palette is looked up from this
  // dialog.
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  auto* heading = new QLabel(title, this);
  heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
  _field->setObjectName(QStringLiteral("single_input_field"));
  _field->setPlaceholderText(hint);
  _field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 6px 8px; }")
                            .arg(colors.divider.name()));
  layout->addWidget(heading);
  layout->addSpacing(12);
  layout->addWidget(_field);
  layout->addSpacing(16);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("single_input_cancel"));
  // QDialog lets Return click an auto-default button. With that off for both buttons, Return in
  // the field reaches submit through returnPressed alone and cannot trigger cancel.
  cancel->setAutoDefault(false);
  auto* save = new QPushButton(QStringLiteral("保存"), this);
  save->setObjectName(QStringLiteral("single_input_save"));
  save->setAutoDefault(false);
  save->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 6px 14px;")
                          .arg(colors.accent.name()));
  row->addWidget(cancel);
  row->addWidget(save);
  layout->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, &SingleInputDialog::submit);
  connect(_field, &QLineEdit::returnPressed, this, &SingleInputDialog::submit);
  // The initial text starts out selected, so typing replaces it at once.
  _field->selectAll();
  _field->setFocus();
}

void SingleInputDialog::submit() {
  const QString trimmed = _field->text().trimmed();
  // Blank input neither closes the dialog nor touches _text: "  a " is stored as "a", "   " is
  // ignored.
  if (trimmed.isEmpty()) return;
  // Set before accept, since whoever waits for the dialog reads text() once it has closed.
  _text = trimmed;
  accept();
}

void SingleInputDialog::mousePressEvent(QMouseEvent* event) {
  // A press beside the field ends its editing, as a tap outside a text field does.
  _field->clearFocus();
  QDialog::mousePressEvent(event);
}

QCoro::Task<std::optional<QString>> SingleInputDialog::askAsync(SingleInputDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &SingleInputDialog::text);
}
