/*
 * Turns a typed name into a directory and a library record for a new study set. The create button
 * and the Return key both start submitAsync as a detached coroutine, which checks the name, locks
 * the controls, awaits the directory and then the controller, and ends by closing the dialog or
 * unlocking it with an error. The coroutine can outlive the widget, so after an await it touches
 * members only once its guarded pointer has been checked.
 */
#include "pages/home/create_study_set_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

#include <filesystem>

#include "controllers/auth_controller.h"
#include "controllers/study_controller.h"
#include "pages/home/home_design.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"
#include "widgets/stylus/native_stylus_search_text_field.h"

namespace {

// The folder was made for this set a moment ago under a fresh id: nothing
// else can be in it.
void removeNewFolder(const QString& folder) {
  // The error_code overload reports a filesystem error instead of throwing it, so a folder that
  // cannot be deleted does not stop the coroutine from going on to its error message.
  std::error_code ignored;
  std::filesystem::remove_all(folder.toStdString(), ignored);
}

}  // namespace

CreateStudySetDialog::CreateStudySetDialog(std::shared_ptr<StudyController> controller, QWidget* parent)
    : HomeDialog(QStringLiteral("创建新的学习集"), true, 460, parent),
      _controller(std::move(controller)),
      _name(HomeDialog::field(new NativeStylusSearchTextField, QStringLiteral("例如：英语精读、考研数学、产品资料"))),
      _error(new QLabel) {
  auto* intro = new QLabel(QStringLiteral("给这组资料起个清晰的名字，之后可以继续添加文档和卡片。"));
  intro->setWordWrap(true);
  body()->addWidget(intro);
  body()->addWidget(new QLabel(QStringLiteral("学习集名称")));
  body()->addWidget(_name);
  _error->setStyleSheet(QStringLiteral("color: #E5484D; font-size: 12px;"));
  _error->hide();
  body()->addWidget(_error);
  _cancel = addAction(HomeDesign::textButton(QStringLiteral("取消")), [this] { close(std::nullopt); });
  _create = addAction(HomeDesign::primaryButton(QStringLiteral("创建学习集")),
                      [this] { tk::detach(submitAsync(), QStringLiteral("creating a study set")); });
  // Return does not pass through the create button, so the button's disabled state has no effect
  // here; the flag keeps a second creation from starting while one runs.
  connect(_name, &QLineEdit::returnPressed, this, [this] {
    if (!_submitting) tk::detach(submitAsync(), QStringLiteral("creating a study set"));
  });
  _name->setFocus();
}

// isVisible() also needs the parents to be shown, so the result is empty while the dialog itself
// is not on screen, even if an error was set.
QString CreateStudySetDialog::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

void CreateStudySetDialog::showError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void CreateStudySetDialog::setSubmitting(bool submitting) {
  _submitting = submitting;
  _name->setEnabled(!submitting);
  _cancel->setEnabled(!submitting);
  _create->setEnabled(!submitting);
  _create->setText(submitting ? QStringLiteral("正在创建…") : QStringLiteral("创建学习集"));
}

QCoro::Task<void> CreateStudySetDialog::submitAsync() {
  const QString name = _name->text().trimmed();
  if (name.isEmpty()) {
    showError(QStringLiteral("请输入学习集名称"));
    co_return;
  }
  setSubmitting(true);
  showError({});
  // The dialog may be closed by a tap outside while the set is created;
  // the creation goes on and only a dialog still open is updated.
  QPointer<CreateStudySetDialog> self(this);
  // Held by the coroutine itself, because _controller goes away with the dialog while the creation
  // still needs it.
  const auto controller = _controller;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString folder = co_await AppPaths::studySetDirectoryAsync(id);
  const StudySet studySet{.id = id, .name = name, .dir = folder, .ownerAccountId = AuthController::currentAccountIdOrGuest()};
  const bool created = co_await controller->addStudySetAsync(studySet);
  // Comes before the check of self, so the folder is cleaned up even when the dialog has gone.
  if (!created) removeNewFolder(folder);
  if (!self) co_return;
  if (created) {
    close(std::nullopt);
    co_return;
  }
  setSubmitting(false);
  showError(QStringLiteral("创建学习集失败"));
}
