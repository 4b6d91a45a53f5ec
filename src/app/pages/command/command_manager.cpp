/*
 * Runs groups of commands as single steps of an undo history. The public calls queue an action on
 * the serial chain, and the underscore coroutines do the work when its turn comes, so two
 * operations do not interleave on the two stacks. A reversible group that ran goes to undoList, an
 * undo pops it and hands it to redoList, and a redo runs it again from there. Steps of a group
 * pass through answerOf, so an exception and a false answer take the same failure path. Code
 * already on the chain calls the underscore methods directly, because awaiting a public one there
 * would wait for a turn that its own action is holding up.
 */
#include "pages/command/command_manager.h"

#include "controllers/document_controller.h"
#include "pages/command/command_diagnostic_label.h"
#include "pages/command/i_command_cleanup.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"

#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>

#include <algorithm>

namespace {

void logCommandUndo(const QString& text) { qDebug().noquote() << QStringLiteral("[CommandUndo]") + text; }

QString managerNow() { return QDateTime::currentDateTime().toString(Qt::ISODateWithMs); }

QString managerFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Null for a command that cannot be undone. The pointer owns nothing and is valid only while the
// group holds the command.
IUndoable* undoableOf(const std::shared_ptr<CommandBase>& command) { return dynamic_cast<IUndoable*>(command.get()); }

// A command that raises is answered as one that failed: the group it
// belongs to is then rolled back and cleaned up like any failed group. The
// label is made only then: naming the type costs more than many a step.
QCoro::Task<bool> answerOf(QCoro::Task<bool> step, std::shared_ptr<CommandBase> command) {
  const auto outcome = co_await tk::awaitOutcome(std::move(step));
  if (outcome) co_return outcome.value();
  // Both texts go in through one arg call, so a %2 inside the error message is not taken for a
  // place marker.
  logCommandUndo(QStringLiteral(" exception error=%1 type=%2")
                     .arg(StackTrace::message(outcome.error()), commandDiagnosticLabel(*command)));
  qDebug().noquote() << StackTrace::current();
  co_return false;
}

}  // namespace

QCoro::Task<bool> CommandManager::excuteAllActionAsync(CommandGroup commands) {
  return _recordAsync([commands = std::move(commands)] { return commands; });
}

// The queued lambda holds a shared pointer to the manager, so the manager outlives an action that
// is still waiting for its turn.
QCoro::Task<bool> CommandManager::commandUndoAsync() {
  return _serializeAsync([self = shared_from_this()] { return self->_commandUndoAsync(); });
}

QCoro::Task<bool> CommandManager::commandRedoAsync() {
  return _serializeAsync([self = shared_from_this()] { return self->_commandRedoAsync(); });
}

QCoro::Task<void> CommandManager::clearHistoryAsync() {
  return _serializeAsync([self = shared_from_this()] { return self->_clearHistoryAsync(); });
}

// buildGroup is called inside the queued action, so the group is built from the state that the
// operations before it left behind.
QCoro::Task<bool> CommandManager::_recordAsync(std::function<CommandGroup()> buildGroup) {
  return _serializeAsync([self = shared_from_this(), buildGroup = std::move(buildGroup)] {
    return self->_executeAllActionAsync(buildGroup());
  });
}

// The inner lambda is itself a coroutine: its captures live in the closure and not in the
// coroutine frame, so the closure has to exist until the task ends.
QCoro::Task<bool> CommandManager::_recordBuiltAsync(std::function<QCoro::Task<CommandGroup>()> buildGroup) {
  return _serializeAsync([self = shared_from_this(), buildGroup = std::move(buildGroup)]() -> QCoro::Task<bool> {
    co_return co_await self->_executeAllActionAsync(co_await buildGroup());
  });
}

QCoro::Task<bool> CommandManager::_executeAllActionAsync(CommandGroup group, bool clearRedoWhenSuccess) {
  // An empty group answers false and leaves both stacks as they are.
  if (group.empty()) co_return false;
  bool allUndoable = true;
  for (std::size_t index = 0; index < group.size(); ++index) {
    if (!co_await answerOf(group[index]->excuteAsync(), group[index])) {
      // The failed command itself is not undone, only those before it, but the cleanup covers the
      // whole group, including commands that never ran.
      if (co_await _rollBackAsync(group, index)) {
        co_await _cleanupCommandsAsync(group);
      } else {
        co_await _dropHistoryAfterFailedUndoAsync(std::move(group));
      }
      co_return false;
    }
    allUndoable = allUndoable && undoableOf(group[index]);
  }
  // A redo passes false here, since the groups still on the redo stack follow the one being redone
  // and must stay available.
  if (clearRedoWhenSuccess) co_await _clearRedoStackAsync();
  if (allUndoable) {
    undoList.push(group);
    _logPageGroupPushed(group);
  } else {
    // The older steps may name what the irreversible one took away (a
    // merged layer); undoing them would write onto what is gone.
    co_await _clearUndoStackAsync();
  }
  _refreshOpenedDocumentsAfterCommand();
  co_return true;
}

QCoro::Task<bool> CommandManager::_rollBackAsync(CommandGroup group, std::size_t failedIndex) {
  bool rolledBack = true;
  // Counts down from the command before the failed one: a failure at index 2 undoes 1 and then 0,
  // a failure at index 0 undoes nothing.
  for (std::size_t index = failedIndex; index-- > 0;) {
    if (IUndoable* undoable = undoableOf(group[index])) {
      // The undo stands left of &&, so it runs even after another one has failed; swapped, the
      // first failure would skip the remaining undos.
      rolledBack = co_await answerOf(undoable->undoAsync(), group[index]) && rolledBack;
    }
  }
  co_return rolledBack;
}

// Undoes from the last command to the first and goes on after a failure. The group counts as
// undone only if each command succeeded: with three commands and one failure, 2 differs from 3 and
// the answer is false. A command without undo is not counted either, so it fails the group as
// well.
QCoro::Task<bool> CommandManager::_undoAllActionAsync(CommandGroup group, bool recordRedo) {
  std::size_t successes = 0;
  for (std::size_t index = group.size(); index-- > 0;) {
    IUndoable* undoable = undoableOf(group[index]);
    if (!undoable) {
      logCommandUndo(
          QStringLiteral(" command is not undoable index=%1 type=%2").arg(index).arg(commandTypeName(*group[index])));
      continue;
    }
    const QString label = commandDiagnosticLabel(*group[index]);
    logCommandUndo(QStringLiteral(" command start index=%1 type=%2").arg(index).arg(label));
    const bool undone = co_await answerOf(undoable->undoAsync(), group[index]);
    logCommandUndo(QStringLiteral(" command finish index=%1 type=%2 success=%3").arg(index).arg(label, managerFlag(undone)));
    if (undone) ++successes;
  }
  if (successes != group.size()) {
    logCommandUndo(QStringLiteral(" batch failed successCount=%1 totalCount=%2").arg(successes).arg(group.size()));
    co_return false;
  }
  if (recordRedo) redoList.push(group);
  _refreshOpenedDocumentsAfterCommand();
  co_return true;
}

QCoro::Task<bool> CommandManager::_commandUndoAsync() {
  logCommandUndo(QStringLiteral(" time=%1 收到撤回请求 undoCount=%2 redoCount=%3 busy=%4")
                     .arg(managerNow())
                     .arg(undoList.length())
                     .arg(redoList.length())
                     .arg(managerFlag(_isUndoingOrRedoing)));
  _isUndoingOrRedoing = true;
  // Resets the flag on each way out, including the early return for an empty stack and an
  // exception.
  const auto idle = qScopeGuard([this] { _isUndoingOrRedoing = false; });
  if (undoList.isEmpty()) {
    logCommandUndo(QStringLiteral(" skipped: undo stack is empty redoCount=%1").arg(redoList.length()));
    co_return false;
  }
  // The group is off the undo stack before its undo starts. Success puts it on the redo stack;
  // after a failure it is on neither, so it must be handed on for cleanup explicitly.
  CommandGroup group = undoList.pop();
  const QString labels = commandGroupLabels(group);
  logCommandUndo(QStringLiteral(" start commandCount=%1 commands=%2 undoRemaining=%3 redoCount=%4")
                     .arg(group.size())
                     .arg(labels)
                     .arg(undoList.length())
                     .arg(redoList.length()));
  const bool undone = co_await _undoAllActionAsync(group);
  logCommandUndo(QStringLiteral(" finish success=%1 commands=%2").arg(managerFlag(undone), labels));
  if (undone) {
    _raiseRevision();
    co_return true;
  }
  co_await _dropHistoryAfterFailedUndoAsync(std::move(group));
  co_return false;
}

QCoro::Task<void> CommandManager::_dropHistoryAfterFailedUndoAsync(CommandGroup group) {
  logCommandUndo(QStringLiteral(" 撤回失败，开始丢弃失败命令并清空剩余撤回历史 undoCount=%1 redoCount=%2")
                     .arg(undoList.length())
                     .arg(redoList.length()));
  // This group is on neither stack, so clearing them would not reach it.
  co_await _cleanupCommandsAsync(std::move(group));
  // Every other group was recorded over a state that the half-undone one no
  // longer leaves behind; undoing or redoing it would not match what is
  // stored.
  co_await _clearUndoStackAsync();
  co_await _clearRedoStackAsync();
}

QCoro::Task<bool> CommandManager::_commandRedoAsync() {
  _isUndoingOrRedoing = true;
  const auto idle = qScopeGuard([this] { _isUndoingOrRedoing = false; });
  if (redoList.isEmpty()) co_return false;
  // With 2 groups to undo and 3 to redo, the pop leaves 2 to redo, and a successful run of a
  // reversible group pushes it back, giving 3 to undo.
  CommandGroup group = redoList.pop();
  if (co_await _executeAllActionAsync(group, false)) {
    _raiseRevision();
    co_return true;
  }
  // The failed group is already cleaned up by _executeAllActionAsync. The remaining redo groups
  // were recorded on top of its result, so they cannot be run without it.
  co_await _clearRedoStackAsync();
  co_return false;
}

QCoro::Task<void> CommandManager::_clearHistoryAsync() {
  logCommandUndo(QStringLiteral(" 清空历史调用源：") + StackTrace::current());
  logCommandUndo(QStringLiteral(" time=%1 清空历史 undoCount=%2 redoCount=%3 isUndoingOrRedoing=%4")
                     .arg(managerNow())
                     .arg(undoList.length())
                     .arg(redoList.length())
                     .arg(managerFlag(_isUndoingOrRedoing)));
  co_await _clearRedoStackAsync();
  co_await _clearUndoStackAsync();
  _raiseRevision();
}

QCoro::Task<void> CommandManager::_clearUndoStackAsync() { return _clearStackAsync(undoList); }

QCoro::Task<void> CommandManager::_clearRedoStackAsync() { return _clearStackAsync(redoList); }

QCoro::Task<void> CommandManager::_clearStackAsync(MyStack& stack) {
  // Each group is moved into its cleanup and awaited before the next one starts.
  for (CommandGroup& group : stack.takeAll()) co_await _cleanupCommandsAsync(std::move(group));
}

// Takes the group by value, so the commands stay alive while a cleanup is suspended.
QCoro::Task<void> CommandManager::_cleanupCommandsAsync(CommandGroup group) {
  for (const auto& command : group) {
    if (auto* cleanup = dynamic_cast<ICommandCleanup*>(command.get())) {
      // An exception is caught per command and only logged, so one failed cleanup does not keep
      // the rest from running.
      const auto outcome = co_await tk::awaitOutcome(cleanup->cleanupAsync());
      if (!outcome) logCommandUndo(QStringLiteral(" cleanup failed error=") + StackTrace::message(outcome.error()));
    }
  }
}

void CommandManager::_refreshOpenedDocumentsAfterCommand() {
  const auto documents = registeredController<DocumentController>();
  if (!documents) return;
  // The list is kept as a local value, so the loop does not walk the controller's own container
  // while documents are refreshed.
  const std::vector<StudyDocument> opened = documents->openedDocuments();
  for (const StudyDocument& document : opened) documents->refreshDocument(document.filePathName);
}

// Logs only groups with at least one page edit. It is called after the push, so undoCount already
// includes the group.
void CommandManager::_logPageGroupPushed(const CommandGroup& group) const {
  if (std::none_of(group.begin(), group.end(), [](const auto& command) { return command->isPageEdit(); })) return;
  logCommandUndo(QStringLiteral(" time=%1 页面命令进入撤回栈 commands=%2 undoCount=%3 redoCount=%4 busy=%5")
                     .arg(managerNow(), commandGroupLabels(group))
                     .arg(undoList.length())
                     .arg(redoList.length())
                     .arg(managerFlag(_isUndoingOrRedoing)));
}

// Counting up makes each value differ from the one before, which a plain flag set twice would not.
void CommandManager::_raiseRevision() { undoRedoRevision.set(undoRedoRevision.value() + 1); }
