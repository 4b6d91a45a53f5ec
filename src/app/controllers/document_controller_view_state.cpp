// The saved views of DocumentControllerImpl and its view history.
#include "controllers/document_controller_impl.h"
#include "controllers/document_view_matrix.h"
#include "database/repos/study_document_repos.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <QDebug>

#include <QCoroTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <set>

namespace {

// Largest difference allowed in any single matrix entry, scale and translation alike, for two
// views to count as the same.
constexpr double kSameViewTolerance = 0.01;
constexpr int kRestorePollMs = 100;
// With the interval above, a restore waits about 2.1 seconds at most for a viewer.
constexpr int kRestorePolls = 21;

}  // namespace

// Compares entry by entry with an absolute tolerance, so rounding noise is not taken for a move: a
// shift of 0.005 is the same view, one of 0.02 is not. The same matrix in another viewport or
// document still counts as a different view.
bool DocumentControllerImpl::ViewHistoryEntry::isSameAs(const ViewHistoryEntry& other) const {
  const auto entries = [](const QTransform& m) {
    return std::array{m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33()};
  };
  const auto mine = entries(matrix);
  const auto theirs = entries(other.matrix);
  for (size_t index = 0; index < mine.size(); ++index) {
    if (std::abs(mine[index] - theirs[index]) > kSameViewTolerance) return false;
  }
  return filePathName == other.filePathName && viewPortIndex == other.viewPortIndex;
}

// Sets the position in memory before the write, so getMatrix gives the new view at once, and puts
// the old text back if the write fails. The save methods below call it from jobs on
// _viewStateSaveQueue.
QCoro::Task<bool> DocumentControllerImpl::saveDocumentMatrixAsync(QString filePathName, QTransform matrix) {
  auto self = shared_from_this();
  StudyDocument* document = _findMutable(filePathName);
  if (!document) co_return false;
  const QString previous = document->position;
  const QString text = DocumentViewMatrix::toText(matrix);
  document->position = text;
  _replaceEverywhere(*document);
  const bool saved = co_await StudyDocumentRepos().updateLocalPositionAsync(*document, text);
  if (!saved) {
    // Looked up again because the list may have changed during the write; a document removed
    // meanwhile needs no rollback.
    if (StudyDocument* again = _findMutable(filePathName)) {
      again->position = previous;
      _replaceEverywhere(*again);
    }
  }
  co_return saved;
}

// Reads the position held in memory, which can be ahead of the database while a save is running.
std::optional<QTransform> DocumentControllerImpl::getMatrix(const QString& filePathName) const {
  const StudyDocument* document = _find(filePathName);
  if (!document) return std::nullopt;
  return DocumentViewMatrix::fromText(document->position, filePathName);
}

// Gives each visible document at most one matrix, taken from the active viewport when that one
// shows it. With A, B, A displayed and viewport 2 active, the order is 2, 0, 1: A is taken from
// viewport 2, viewport 0 is skipped, and B comes from viewport 1.
std::vector<std::pair<QString, QTransform>> DocumentControllerImpl::_captureVisibleDocumentMatrices() const {
  std::vector<int> order{_active};
  for (int index = 0; index < int(_displayed.size()); ++index) {
    if (index != _active) order.push_back(index);
  }
  std::vector<std::pair<QString, QTransform>> captured;
  std::set<QString> seen;
  for (const int index : order) {
    // The active index was added unchecked, so it can be out of range, for example when nothing is
    // displayed. Empty viewports are passed over too.
    if (index < 0 || size_t(index) >= _displayed.size() || !_displayed[index]) continue;
    const QString key = _displayed[index]->filePathName;
    if (seen.contains(key)) continue;
    if (const auto viewer = _readyViewer(key, index)) {
      // Marked as seen only once a viewer was ready, so another viewport with the same document
      // can still supply the matrix if the first could not.
      seen.insert(key);
      captured.emplace_back(key, viewer->value());
    }
  }
  return captured;
}

QCoro::Task<void> DocumentControllerImpl::_saveVisibleDocumentMatricesAsync() {
  auto self = shared_from_this();
  if (!_persistentStateApplied) co_return;
  // Captured before queueing, so the job stores the views as they were at the call, even if a
  // viewer moves or goes away before it runs.
  const auto captured = _captureVisibleDocumentMatrices();
  co_await _viewStateSaveQueue.run([self, captured]() -> QCoro::Task<void> {
    for (const auto& [key, matrix] : captured) co_await self->saveDocumentMatrixAsync(key, matrix);
  });
}

QCoro::Task<void> DocumentControllerImpl::saveMatrixSnapshotAsync(QString filePathName, QTransform matrix) {
  auto self = shared_from_this();
  if (!_persistentStateApplied) co_return;
  co_await _viewStateSaveQueue.run([self, filePathName, matrix]() -> QCoro::Task<void> {
    // A view that goes after the view state was saved, as every view does
    // on exit, finds its matrix stored: nothing is written, and the
    // database the exit closed is not opened again.
    const StudyDocument* document = self->_find(filePathName);
    // Compares the text form, which is what position holds. The check sits inside the job, so it
    // sees the position at the time the job runs and not at the time of the call.
    if (document && document->position == DocumentViewMatrix::toText(matrix)) co_return;
    co_await self->saveDocumentMatrixAsync(filePathName, matrix);
  });
}

QCoro::Task<void> DocumentControllerImpl::saveCurrentViewStateAsync() {
  auto self = shared_from_this();
  if (!_persistentStateApplied) co_return;
  const auto captured = _captureVisibleDocumentMatrices();
  co_await _viewStateSaveQueue.run([self, captured]() -> QCoro::Task<void> {
    for (const auto& [key, matrix] : captured) co_await self->saveDocumentMatrixAsync(key, matrix);
    // Follows the matrices in the same job, so the row with tabs and viewports is saved along with
    // the views.
    co_await self->_updateVisualInfoAsync();
  });
}

// The view history.

std::optional<DocumentControllerImpl::ViewHistoryEntry> DocumentControllerImpl::_captureActiveView() const {
  // Gives nothing when no document is active or its viewer is not ready; callers must then do
  // without an entry.
  const auto active = activatedDocument();
  if (!active) {
    qInfo().noquote() << "[ViewHistory] capture failed reason=no-active-document";
    return std::nullopt;
  }
  const auto viewer = _readyViewer(active->filePathName, _active);
  if (!viewer) {
    qInfo().noquote() << QStringLiteral("[ViewHistory] capture failed reason=pdf-not-ready doc=%1 viewport=%2")
                             .arg(active->filePathName)
                             .arg(_active);
    return std::nullopt;
  }
  return ViewHistoryEntry{.filePathName = active->filePathName, .viewPortIndex = _active, .matrix = viewer->value()};
}

// Runs the navigation between two captures and records the view it left, but only if both captures
// worked and the view really changed. Leaving B for D with A on the back stack and C on the
// forward stack gives back A, B and an empty forward stack.
QCoro::Task<void> DocumentControllerImpl::recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) {
  auto self = shared_from_this();
  // Must come before the navigation runs, since the viewer's matrix is overwritten by it.
  const auto before = _captureActiveView();
  co_await navigation();
  const auto after = _captureActiveView();
  if (!before || !after || before->isSameAs(*after)) {
    qInfo().noquote() << "[ViewHistory] navigation skipped reason="
                      << (!before ? "before-null" : !after ? "after-null" : "unchanged");
    co_return;
  }
  _historyBack.push_back(*before);
  // A new move starts a new branch, so the views that were ahead can no longer be reached by going
  // forward.
  _historyForward.clear();
  viewHistoryRevision.set(viewHistoryRevision.value() + 1);
  qInfo().noquote() << QStringLiteral("[ViewHistory] navigation recorded back=%1 forward=%2 revision=%3")
                           .arg(_historyBack.size())
                           .arg(_historyForward.size())
                           .arg(viewHistoryRevision.value());
}

QCoro::Task<void> DocumentControllerImpl::navigateViewBackAsync() {
  return _navigateHistoryAsync(_historyBack, _historyForward, QStringLiteral("back"));
}

QCoro::Task<void> DocumentControllerImpl::navigateViewForwardAsync() {
  return _navigateHistoryAsync(_historyForward, _historyBack, QStringLiteral("forward"));
}

// Takes the newest entry of one stack, puts the current view on the other and restores the entry.
// With A, B on the back stack and C in view, going back restores B, leaves A behind and puts C on
// the forward stack.
QCoro::Task<void> DocumentControllerImpl::_navigateHistoryAsync(std::vector<ViewHistoryEntry>& from,
                                                                std::vector<ViewHistoryEntry>& to,
                                                                const QString& direction) {
  auto self = shared_from_this();
  qInfo().noquote() << QStringLiteral("[ViewHistory] %1 requested back=%2 forward=%3")
                           .arg(direction)
                           .arg(_historyBack.size())
                           .arg(_historyForward.size());
  if (from.empty()) {
    qInfo().noquote() << QStringLiteral("[ViewHistory] %1 ignored reason=empty").arg(direction);
    co_return;
  }
  // Copied, since pop_back destroys the element.
  const ViewHistoryEntry target = from.back();
  from.pop_back();
  // Must happen before the restore, which replaces the current view. If there is no view to
  // capture, the step goes on without an entry for the way back.
  if (const auto current = _captureActiveView()) to.push_back(*current);
  viewHistoryRevision.set(viewHistoryRevision.value() + 1);
  co_await _restoreViewAsync(target);
}

// Takes the entry by value, so it does not depend on the stacks while the coroutine is suspended.
// It does not go through recordViewNavigationAsync, so a restore adds no history of its own.
QCoro::Task<void> DocumentControllerImpl::_restoreViewAsync(ViewHistoryEntry entry) {
  auto self = shared_from_this();
  const StudyDocument* document = _find(entry.filePathName);
  if (!document) {
    qInfo().noquote() << "[ViewHistory] restore failed reason=document-not-found doc=" << entry.filePathName;
    co_return;
  }
  co_await openDocumentAsync(*document, false, entry.viewPortIndex);
  // The viewer may become ready only some time after the document is opened. One that is ready
  // already costs no wait, as the condition is tested before the first sleep.
  for (int poll = 0; poll < kRestorePolls && !_readyViewer(entry.filePathName, entry.viewPortIndex); ++poll) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(kRestorePollMs));
  }
  // Asked for once more, as the viewer may have become ready during the last sleep, and the loop
  // keeps no pointer.
  const auto viewer = _readyViewer(entry.filePathName, entry.viewPortIndex);
  if (!viewer) {
    qInfo().noquote() << QStringLiteral("[ViewHistory] restore failed reason=pdf-controller-timeout doc=%1 viewport=%2")
                             .arg(entry.filePathName)
                             .arg(entry.viewPortIndex);
    co_return;
  }
  co_await viewer->goTo(entry.matrix);
  qInfo().noquote() << "[ViewHistory] restore pdf complete";
}
