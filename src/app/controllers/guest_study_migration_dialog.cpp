/*
 * Builds a modal question with three answers and lets a coroutine wait for the one chosen. A
 * button stores its action and accepts the dialog; askAsync resumes on finished, reads the action
 * and disposes of the dialog.
 */
#include "controllers/guest_study_migration_dialog.h"

#include "base/app_navigator.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

GuestStudyMigrationDialog::GuestStudyMigrationDialog(const GuestStudyMigrationPreview& preview, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("发现游客学习集"));
  setModal(true);
  setMaximumWidth(520);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("发现游客学习集"));
  QFont titleFont = title->font();
  titleFont.setPixelSize(18);
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* close = new QToolButton;
  close->setText(QStringLiteral("✕"));
  close->setToolTip(QStringLiteral("关闭"));
  // Rejecting leaves _action at its initial keep, so closing the dialog changes nothing.
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(title, 1);
  header->addWidget(close);
  layout->addLayout(header);
  auto* text = new QLabel(QStringLiteral("当前设备上有 %1 个游客学习集、%2 个文档。\n\n游客学习集要怎么处理？")
                              .arg(preview.studySetCount)
                              .arg(preview.documentCount));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  const auto addButton = [this, buttons](const QString& label, Action action, bool primary) {
    auto* button = new QPushButton(label);
    button->setDefault(primary);
    connect(button, &QPushButton::clicked, this, [this, action] {
      // Set before accept(), because accept() emits finished and the waiting askAsync reads the
      // action after that.
      _action = action;
      accept();
    });
    buttons->addWidget(button);
  };
  addButton(QStringLiteral("暂不处理"), Action::keep, false);
  addButton(QStringLiteral("删除游客数据"), Action::remove, false);
  addButton(QStringLiteral("迁移到当前账号"), Action::migrate, true);
  layout->addLayout(buttons);
}

QCoro::Task<GuestStudyMigrationDialog::Action> GuestStudyMigrationDialog::askAsync(GuestStudyMigrationPreview preview) {
  auto* navigator = AppNavigator::_navigatorFor();
  if (!navigator) co_return Action::keep;
  // The parent window may destroy the dialog during the wait. QPointer then becomes null, which is
  // checked before the dialog is touched again.
  QPointer<GuestStudyMigrationDialog> dialog = new GuestStudyMigrationDialog(preview, navigator->window());
  // open() returns at once, so the event loop keeps running while the coroutine waits for
  // finished.
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return Action::keep;
  const Action action = dialog->action();
  // Deletion is deferred because the coroutine may be resumed from within the dialog's own
  // finished signal.
  dialog->deleteLater();
  co_return action;
}
