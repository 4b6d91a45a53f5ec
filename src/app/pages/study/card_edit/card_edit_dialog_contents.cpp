// Removing and reordering the card's contents: the one delete queue, the
// deferred removal of contents emptied while an append ran, and manage mode.
#include "pages/command/command_manager.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "toolkit/async/detach.h"
#include "utils/card_rich_text_helper.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPromise>
#include <QToolButton>
#include <QVBoxLayout>

// Puts the content on the delete queue and waits for its result. It does not wait for text commits
// or canvas fits: a fit calls it from inside its own queue, and waiting for that queue there would
// never end.
QCoro::Task<bool> CardEditDialog::_deleteContentWithoutPendingWaitsAsync(std::shared_ptr<DocCardContentEx> content) {
  const QString id = content->content.id;
  if (const auto running = _runningContentDeletes.find(id); running != _runningContentDeletes.end()) {
    // A second request for a content already being deleted waits for the first one's result
    // instead of queueing another delete.
    const QFuture<bool> future = running->second->future();
    co_return co_await future;
  }
  // A content that is already gone counts as deleted, so callers show no failure message for it.
  if (_isClosed || !_isCardContent(id)) co_return true;
  auto completer = std::make_shared<QPromise<bool>>();
  completer->start();
  const QFuture<bool> future = completer->future();
  // The entry is registered before the queue starts, because the drain runs at once up to its
  // first suspension and may even finish this delete. The future then already holds the result.
  _runningContentDeletes[id] = completer;
  _contentDeleteQueue.push_back({content, completer});
  _startContentDeleteQueue();
  const QPointer<CardEditDialog> self(this);
  std::exception_ptr failure;
  bool result = false;
  try {
    result = co_await future;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // The entry is removed only if it still belongs to this request; a newer request for the same
    // id keeps its own.
    if (const auto entry = self->_runningContentDeletes.find(id);
        entry != self->_runningContentDeletes.end() && entry->second == completer)
      self->_runningContentDeletes.erase(entry);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

void CardEditDialog::_startContentDeleteQueue() {
  // One loop does all the deleting. A request made while it runs is only pushed, and the loop
  // reaches it in turn.
  if (_isDrainingDeleteQueue) return;
  _isDrainingDeleteQueue = true;
  tk::detach(_drainContentDeleteQueueAsync(), QStringLiteral("deleting card contents"));
}

QCoro::Task<void> CardEditDialog::_drainContentDeleteQueueAsync() {
  const QPointer<CardEditDialog> self(this);
  while (self && !self->_contentDeleteQueue.empty()) {
    // The entry is copied and taken off before the wait, since new requests can grow the vector
    // meanwhile and invalidate references into it.
    const _PendingCardContentDelete entry = self->_contentDeleteQueue.front();
    self->_contentDeleteQueue.erase(self->_contentDeleteQueue.begin());
    try {
      // Checked again at its turn: an earlier delete may have closed the editor or the content may
      // have left the card since it was queued.
      const bool result = self->_isClosed || !self->_isCardContent(entry.content->content.id)
                              ? true
                              : co_await self->_performDeleteContentAsync(entry.content);
      entry.completer->addResult(result);
    } catch (...) {
      // An error goes to the callers waiting for this entry alone, and the loop carries on with
      // the next one.
      entry.completer->setException(std::current_exception());
    }
    entry.completer->finish();
  }
  if (self) self->_isDrainingDeleteQueue = false;
}

QCoro::Task<bool> CardEditDialog::_performDeleteContentAsync(std::shared_ptr<DocCardContentEx> content) {
  const QPointer<CardEditDialog> self(this);
  // Read before the command runs, because the command changes the card in place and the count
  // afterwards would be one lower.
  const bool onlyContent = _card->contents.size() == 1;
  if (_isShown()) {
    _isContentBusy = true;
    _rebuild();
  }
  const auto card = _card;
  const auto commands = _commandManager;
  const bool deleted = co_await commands->commandDeleteCardContentAsync(content, card);
  if (!self || !self->_isShown()) co_return deleted;
  if (deleted && onlyContent) {
    // Set before the dialog is closed, so deletes still in the queue finish as done without
    // running a command.
    self->_isClosed = true;
    self->done(QDialog::Accepted);
    co_return true;
  }
  self->_isContentBusy = false;
  if (deleted) {
    self->_syncTextDrafts();
    // If the selected canvas was the one deleted, the card's first remaining canvas takes over, or
    // none if there is no other.
    if (self->_selectedCanvasContentId == content->content.id) self->_selectedCanvasContentId = self->_firstCanvasContentId();
  }
  self->_rebuild();
  co_return deleted;
}

QCoro::Task<void> CardEditDialog::_deleteContentAsync(std::shared_ptr<DocCardContentEx> content) {
  const QPointer<CardEditDialog> self(this);
  // Open edits are stored first, and a failed commit cancels the delete. The commit may itself
  // have removed the content, hence the second check.
  if (!co_await _endEditAndCommitAllAsync() || !self) co_return;
  if (!self->_isCardContent(content->content.id)) co_return;
  if (!co_await self->_deleteContentWithoutPendingWaitsAsync(content) && self)
    self->_showContentManageFailedMessage(QStringLiteral("删除失败"));
}

QCoro::Task<void> CardEditDialog::_flushDeferredEmptyContentsAsync() {
  const QPointer<CardEditDialog> self(this);
  // The set is emptied up front, so an id deferred again inside the loop waits for the next flush
  // instead of being visited twice in this one.
  const std::set<QString> ids = std::exchange(_deferredEmptyContentIds, {});
  for (const QString& id : ids) {
    if (!self || self->_isClosed) co_return;
    const auto content = self->_findContentEx(id);
    if (!content) continue;
    if (content->content.type == EPickType::textInput) {
      const auto draft = self->_textDrafts.find(id);
      // A text typed into since it was deferred is kept. A draft of nothing but spaces or line
      // breaks still counts as empty.
      if (draft != self->_textDrafts.end() && !CardRichTextHelper::toPlainText(draft->second).trimmed().isEmpty())
        continue;
    } else if (content->content.type == EPickType::canvas) {
      // The canvas is examined again, as it may have been drawn on between the deferral and this
      // flush.
      if (!co_await self->_isCanvasContentEmptyAsync(content)) continue;
      if (!self) co_return;
    } else {
      continue;
    }
    // Deleting the card's only stored content would delete the card under
    // a typed text that is still pending: it waits for that text's commit.
    if (self->_card->contents.size() == 1 && !self->_pendingTextContents.empty()) {
      self->_deferredEmptyContentIds.insert(id);
      continue;
    }
    if (!co_await self->_deleteContentWithoutPendingWaitsAsync(content)) {
      if (self) self->_showContentManageFailedMessage(QStringLiteral("清理空内容失败"));
      co_return;
    }
  }
}

void CardEditDialog::_showContentManageFailedMessage(const QString& message) {
  _showMessage(QStringLiteral("操作失败"), message);
}

// Manage mode.

void CardEditDialog::_toggleContentManageMode() {
  // Editing ends before the mode changes, so the rebuilt rows start with nothing selected.
  _clearEditingState();
  _isManageMode = !_isManageMode;
  _rebuild();
}

QWidget* CardEditDialog::_buildManageableContentItem(const std::shared_ptr<DocCardContentEx>& content, int index) {
  const QString id = content->content.id;
  auto* row = new QWidget(_bodyContent);
  row->setObjectName(QStringLiteral("card_content_manage_") + id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 4, 0);
  line->addWidget(_buildContentItem(content), 1);
  auto* controls = new QVBoxLayout;
  auto* remove = new QToolButton(row);
  remove->setObjectName(QStringLiteral("card_content_delete_") + id);
  remove->setText(QStringLiteral("🗑"));
  remove->setToolTip(QStringLiteral("删除"));
  remove->setStyleSheet(QStringLiteral("color: #B42318;"));
  remove->setEnabled(!_isContentBusy);
  connect(remove, &QToolButton::clicked, this, [this, content] {
    tk::detach(_deleteContentAsync(content), QStringLiteral("deleting a card content"));
  });
  controls->addWidget(remove);
  // Moves the row one place up or down; a drag of the handle is not built.
  const auto mover = [&](const QString& name, const QString& glyph, const QString& tip, int to) {
    auto* button = new QToolButton(row);
    button->setObjectName(name + id);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setEnabled(!_isContentBusy);
    // The index is fixed when the row is built, so the rows have to be rebuilt after each change
    // of order.
    connect(button, &QToolButton::clicked, this, [this, index, to] {
      tk::detach(_reorderContentAsync(index, to), QStringLiteral("reordering card contents"));
    });
    controls->addWidget(button);
  };
  mover(QStringLiteral("card_content_drag_"), QStringLiteral("≡↑"), QStringLiteral("调整顺序"), index - 1);
  // Targets are gaps between rows, counted before the row is taken out, so one place down is index
  // + 2: row 1 asks for 3, which _reorderContentAsync turns into 2. The first row's move up (-1)
  // and the last row's move down fall outside the range and do nothing.
  mover(QStringLiteral("card_content_down_"), QStringLiteral("≡↓"), QStringLiteral("调整顺序"), index + 2);
  controls->addStretch();
  line->addLayout(controls);
  return row;
}

QCoro::Task<void> CardEditDialog::_reorderContentAsync(int from, int to) {
  const QPointer<CardEditDialog> self(this);
  if (_isContentBusy) co_return;
  if (from < to) --to;
  const int count = int(_card->contents.size());
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) co_return;
  if (!co_await _endEditAndCommitAllAsync() || !self) co_return;
  // The ids are read after the commit, which may have added or removed contents, and the positions
  // are checked once more against the new list.
  QStringList oldIds;
  for (const auto& content : self->_card->contents) oldIds << content->content.id;
  if (from >= oldIds.size() || to >= oldIds.size()) co_return;
  QStringList newIds = oldIds;
  // Moving from 0 to 2 turns a, b, c into b, c, a. The command receives both orders.
  newIds.move(from, to);
  self->_isContentBusy = true;
  self->_rebuild();
  const auto commands = self->_commandManager;
  const bool reordered = co_await commands->commandReorderCardContentsAsync(self->_card->card.id, newIds, oldIds);
  if (!self || !self->_isShown()) co_return;
  self->_isContentBusy = false;
  if (reordered) {
    self->_syncTextDrafts();
  } else {
    self->_showContentManageFailedMessage(QStringLiteral("调整顺序失败"));
  }
  self->_rebuild();
}
