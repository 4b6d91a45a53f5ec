/*
 * Builds a small question dialog from a title, a message and a list of buttons, and lets a
 * coroutine wait for the result. The constructor lays out the widgets and connects each button so
 * that a click stores its answer and then accepts the dialog. The two static factories preset the
 * button list, and askAsync hands the dialog and its answer getter to the shared waiting helper.
 */
#include "pages/study/study_detail_message_dialog.h"

#include "utils/dialog_answer.h"
#include "pages/study/study_detail_night_palette.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StudyDetailMessageDialog::StudyDetailMessageDialog(QWidget* parent, const QString& title, const QString& message,
                                                   std::vector<Button> buttons)
    : QDialog(parent) {
  // A window of its own: the shell's theme does not reach it by itself.
  if (parent) AppTheme::apply(*this, AppTheme::isDarkAt(*parent));
  setWindowTitle(title);
  setMaximumWidth(320);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  auto* heading = new QLabel(title, this);
  heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("message_dialog_text"));
  text->setWordWrap(true);
  layout->addWidget(heading);
  layout->addSpacing(12);
  layout->addWidget(text);
  layout->addSpacing(18);
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (const Button& button : buttons) {
    auto* widget = new QPushButton(button.label, this);
    widget->setObjectName(button.objectName);
    widget->setDefault(button.filled);
    if (button.filled) {
      // The danger colour is looked up on this dialog itself, so the theme has to be applied above
      // before the buttons are made. The result is written into the style sheet once and does not
      // follow a later theme change.
      const QColor fill = button.danger ? StudyDetailNightPalette::of(*this).danger : QColor(0x2D5BFF);
      widget->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 6px 14px;")
                                .arg(fill.name()));
    }
    // The answer is captured by value because the button list is gone by the time of a click. It
    // is stored before accept(), which closes the dialog, so whoever reads answer() afterwards
    // finds it set.
    connect(widget, &QPushButton::clicked, this, [this, answer = button.answer] {
      _answer = answer;
      accept();
    });
    row->addWidget(widget);
  }
  layout->addLayout(row);
}

StudyDetailMessageDialog* StudyDetailMessageDialog::confirm(QWidget* parent, const QString& title,
                                                             const QString& message) {
  return new StudyDetailMessageDialog(parent, title, message,
                                      {{QStringLiteral("取消"), QStringLiteral("confirm_cancel"), false, false},
                                       {QStringLiteral("确定"), QStringLiteral("confirm_ok"), true, true}});
}

StudyDetailMessageDialog* StudyDetailMessageDialog::compactConfirm(QWidget* parent, const QString& title,
                                                                    const QString& message,
                                                                    const QString& confirmText) {
  auto* dialog = new StudyDetailMessageDialog(
      parent, title, message,
      {{QStringLiteral("取消"), QStringLiteral("confirm_cancel"), false, false},
       {confirmText, QStringLiteral("confirm_ok"), true, true, true}});
  dialog->setMaximumWidth(360);
  // Finds the label by the object name the constructor gives it; the two strings must stay the
  // same, or the lookup yields null.
  dialog->findChild<QLabel*>(QStringLiteral("message_dialog_text"))
      ->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;")
                          .arg(StudyDetailNightPalette::of(*dialog).secondaryText.name()));
  return dialog;
}

QCoro::Task<std::optional<bool>> StudyDetailMessageDialog::askAsync(StudyDetailMessageDialog* dialog) {
  co_return co_await awaitDialogAnswerAsync(dialog, &StudyDetailMessageDialog::answer);
}
