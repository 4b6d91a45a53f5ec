/*
 * Withdraws the newest undo group, provided it is exactly the creation the caller names. The two
 * public methods queue through _serializeAsync and differ in the test they hand to
 * _cancelLatestAsync, which undoes the group, cleans it up and empties the redo stack.
 */
#include "pages/command/card_content_creation.h"
#include "pages/command/command_add_mind_node.h"
#include "pages/command/command_manager.h"

#include <QScopeGuard>

namespace {

// The cast finds any command that implements CardContentCreation; other commands and null give
// false.
bool createsContent(const std::shared_ptr<CommandBase>& command, const QString& cardId, const QString& contentId) {
  const auto* creation = dynamic_cast<const CardContentCreation*>(command.get());
  return creation && creation->createdCardId() == cardId && creation->createdContentId() == contentId;
}

bool addsNode(const std::shared_ptr<CommandBase>& command, const QString& nodeId) {
  const auto* add = dynamic_cast<const CommandAddMindNode*>(command.get());
  return add && add->newNode && add->newNode->id() == nodeId;
}

}  // namespace

QCoro::Task<bool> CommandManager::cancelLatestCardContentAppendAsync(QString cardId, QString contentId) {
  return _serializeAsync([self = shared_from_this(), cardId, contentId] {
    return self->_cancelLatestAsync([cardId, contentId](const CommandGroup& group) {
      // A larger group would lose more than this content, so the size must match too.
      return group.size() == 1 && createsContent(group[0], cardId, contentId);
    });
  });
}

QCoro::Task<bool> CommandManager::cancelLatestMindMapTextInputCardCreationAsync(QString cardId, QString contentId,
                                                                                QString nodeId) {
  return _serializeAsync([self = shared_from_this(), cardId, contentId, nodeId] {
    return self->_cancelLatestAsync([cardId, contentId, nodeId](const CommandGroup& group) {
      // The order counts: content first, then node.
      return group.size() == 2 && createsContent(group[0], cardId, contentId) && addsNode(group[1], nodeId);
    });
  });
}

QCoro::Task<bool> CommandManager::_cancelLatestAsync(std::function<bool(const CommandGroup&)> matches) {
  // The empty check must come before peek().
  if (_isUndoingOrRedoing || undoList.isEmpty() || !matches(undoList.peek())) co_return false;
  _isUndoingOrRedoing = true;
  // Clears the flag on every way out, including an exception.
  const auto idle = qScopeGuard([this] { _isUndoingOrRedoing = false; });
  CommandGroup group = undoList.pop();
  if (!co_await _undoAllActionAsync(group, false)) {
    co_await _dropHistoryAfterFailedUndoAsync(std::move(group));
    co_return false;
  }
  // The group goes to cleanup and not to the redo stack, so it cannot be redone.
  co_await _cleanupCommandsAsync(std::move(group));
  // An undone group waiting for redo was recorded over the withdrawn one.
  co_await _clearRedoStackAsync();
  _raiseRevision();
  co_return true;
}
