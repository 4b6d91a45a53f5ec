/*
 * Awaits the directory in a detached coroutine and then calls the callback, holding the context in
 * a QPointer so that its destruction during the wait is noticed.
 */
#include "pages/home/study_sets_directory.h"

#include <QPointer>

#include "toolkit/async/detach.h"
#include "base/app_paths.h"

namespace {

QCoro::Task<void> loadAsync(QPointer<QObject> context, std::function<void(const QString&)> apply) {
  const QString directory = co_await AppPaths::studySetsDirectoryAsync();
  if (context) apply(directory);
}

}  // namespace

void whenStudySetsDirectoryKnown(QObject* context, std::function<void(const QString&)> apply) {
  tk::detach(loadAsync(context, std::move(apply)), QStringLiteral("the study-sets folder"));
}
