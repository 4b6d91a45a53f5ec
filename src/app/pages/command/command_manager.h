#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/document_layer.h"
#include "database/models/document_page_margin.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "pages/command/command_base.h"
#include "pages/command/my_stack.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The undo history of one workspace. Commands run in groups, strictly one
// history operation at a time and in call order (the serial chain); a group
// that ran completely goes on the undo stack as one step. Besides, leaving
// the workspace waits here until every selection a tool still holds and
// every background save is stored.
//
// A command that fails or raises makes its whole group fail: the commands
// before it are undone and the group is cleaned up, so no applied edit is
// left outside the history and nothing it kept for undo is leaked. A failed
// undo drops the whole history, which no longer matches what is stored.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class CommandManager : public std::enable_shared_from_this<CommandManager> {
 public:
  using SelectionSaver = std::function<QCoro::Task<bool>()>;
  // Each view or tool keys its savers by an object of its own.
  using SelectionSaverKey = const void*;

  CommandManager() = default;
  CommandManager(const CommandManager&) = delete;
  CommandManager& operator=(const CommandManager&) = delete;

  // History, on the serial chain.
  QCoro::Task<bool> excuteAllActionAsync(CommandGroup commands);
  QCoro::Task<bool> commandUndoAsync();
  QCoro::Task<bool> commandRedoAsync();
  // Drops both stacks with the cleanup of their commands.
  QCoro::Task<void> clearHistoryAsync();

  qsizetype undoListLength() const { return undoList.length(); }
  qsizetype redoListLength() const { return redoList.length(); }
  bool isUndoingOrRedoing() const { return _isUndoingOrRedoing; }

  // Recording operations: each builds one group on the chain and runs it.
  QCoro::Task<bool> commandAddDrawPathAsync(DrawPathList strokes);
  QCoro::Task<bool> commandAddTapeAsync(std::vector<Tape> tapes);
  QCoro::Task<bool> commandDeleteTapeAsync(std::vector<Tape> tapes);
  QCoro::Task<bool> commandAddPictureOrTextAsync(TextOrPictureInfo object);
  QCoro::Task<bool> commandDeletePictureOrTextAsync(QString filePathName, QString objectId);
  QCoro::Task<bool> commandUpdateDrawObjectLockedAsync(QString objectId, QString filePathName, bool isLocked);
  QCoro::Task<bool> commandUpdateDrawObjectTextAsync(StyledCharacterList chars, QString objectId, QString filePathName,
                                                     double height, double width);
  // A placement on a PDF page; with characters, the rescaled text too.
  QCoro::Task<bool> commandUpdateDrawObjectTransformAsync(QString objectId, QString filePathName, qint64 pageNumber,
                                                          std::optional<StyledCharacterList> chars, double height,
                                                          double offsetX, double offsetY, double radian, double width);
  QCoro::Task<bool> commandSetVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom, qint64 kuotuTop,
                                                   DocumentPageMargins pageMargins);
  QCoro::Task<bool> commandSetKuotuAsync(QString filePathName, qint64 kuotuLeft, qint64 kuotuRight);
  // Layers: clearing and deleting are undoable steps; a merge cannot be
  // undone and drops the whole history once it succeeded.
  QCoro::Task<bool> commandClearLayerAsync(QString filePathName, QString layerId);
  QCoro::Task<bool> commandDeleteLayerAsync(QString filePathName, DocumentLayer layer);
  QCoro::Task<bool> commandMergeLayerDownAsync(QString filePathName, QString layerId);
  // A finished edit of a temporary selection; the arguments are copied at
  // the call, so later changes of the selection are not recorded.
  QCoro::Task<bool> commandUpdateFromTempAsync(const DrawPathList& strokes,
                                               const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                               const std::vector<Tape>& tapes,
                                               const std::vector<TextOrPictureInfo>& objects);

  // Selection savers, beside the chain.
  void registerSelectionSaver(SelectionSaverKey key, SelectionSaver saver);
  std::optional<SelectionSaver> unregisterSelectionSaver(SelectionSaverKey key);
  // While a save of the key runs, its result; the new saver does not run.
  // A saver that fails or raises is kept for a retry.
  QCoro::Task<bool> saveSelectionAsync(SelectionSaverKey key, SelectionSaver saver);
  void discardFailedSelectionSave(SelectionSaverKey key);
  // Every registered saver, then every failed save not among them; true
  // when all of them saved.
  QCoro::Task<bool> flushSelectionsAsync();

  // Starts the task at once; its error is logged. The result never raises.
  tk::SharedTask<void> runPendingSaveAsync(std::function<QCoro::Task<void>()> task);
  // Ends when the chain and every pending save are quiet, also of work that
  // queued work queued meanwhile.
  QCoro::Task<void> waitForPendingCommandsAsync();

  MyStack undoList;
  MyStack redoList;
  // Raised after every successful undo and redo and every history clear:
  // tools drop selections the history change made stale.
  tk::Rx<qint64> undoRedoRevision{0};

 private:
  template <typename Action>
  std::invoke_result_t<Action&> _serializeAsync(Action action) {
    ++_chainActionsQueued;
    return _serial.run(std::move(action));
  }
  // On the chain: builds the group when its turn comes and runs it.
  QCoro::Task<bool> _recordAsync(std::function<CommandGroup()> buildGroup);
  QCoro::Task<bool> _executeAllActionAsync(CommandGroup group, bool clearRedoWhenSuccess = true);
  QCoro::Task<bool> _undoAllActionAsync(CommandGroup group, bool recordRedo = true);
  QCoro::Task<bool> _commandUndoAsync();
  QCoro::Task<bool> _commandRedoAsync();
  QCoro::Task<void> _clearHistoryAsync();
  QCoro::Task<void> _clearUndoStackAsync();
  QCoro::Task<void> _clearRedoStackAsync();
  QCoro::Task<void> _clearStackAsync(MyStack& stack);
  static QCoro::Task<void> _cleanupCommandsAsync(CommandGroup group);
  // The commands before the failed one, newest first.
  static QCoro::Task<void> _rollBackAsync(CommandGroup group, std::size_t failedIndex);
  void _refreshOpenedDocumentsAfterCommand();
  void _raiseRevision();
  QCoro::Task<bool> _runSelectionSaveAsync(SelectionSaverKey key, SelectionSaver saver, quint64 serial);

  bool _isUndoingOrRedoing = false;
  tk::SerialQueue _serial;
  quint64 _chainActionsQueued = 0;
  std::map<quint64, tk::SharedTask<void>> _pendingSaves;
  quint64 _nextPendingSave = 0;
  std::vector<std::pair<SelectionSaverKey, SelectionSaver>> _selectionSavers;
  std::vector<std::pair<SelectionSaverKey, SelectionSaver>> _failedSelectionSaves;
  std::map<SelectionSaverKey, std::pair<quint64, tk::SharedTask<bool>>> _selectionSavesInFlight;
  quint64 _nextSelectionSave = 0;
};
