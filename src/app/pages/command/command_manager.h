#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/doc_card.h"
#include "database/models/doc_card_content.h"
#include "database/models/document_layer.h"
#include "database/models/document_page_margin.h"
#include "database/models/draw_path.h"
#include "database/models/ex_page.h"
#include "database/models/branch_style.h"
#include "database/models/hyper_link.h"
#include "database/models/mind_map_background_board.h"
#include "database/models/mind_map_free_text.h"
#include "database/models/rect_extract_data.h"
#include "database/models/text_extract_data.h"
#include "database/models/study_document.h"
#include "database/models/study_document_bookmark.h"
#include "database/models/study_document_outline.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "models/doc_card_content_ex.h"
#include "models/doc_card_with_detail.h"
#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/command_move_mind_node_to.h"
#include "pages/command/my_stack.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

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

  // Withdraws the newest group when it is exactly that creation, as the
  // mind map's text input does for a new content left empty: the group is
  // undone and goes on neither stack.
  QCoro::Task<bool> cancelLatestCardContentAppendAsync(QString cardId, QString contentId);
  QCoro::Task<bool> cancelLatestMindMapTextInputCardCreationAsync(QString cardId, QString contentId, QString nodeId);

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
  // A finished edit of a temporary selection; the arguments are copied at
  // the call, so later changes of the selection are not recorded.
  QCoro::Task<bool> commandUpdateFromTempAsync(const DrawPathList& strokes,
                                               const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                               const std::vector<Tape>& tapes,
                                               const std::vector<TextOrPictureInfo>& objects);

  // Documents, layers, outline entries, bookmarks and pages.
  QCoro::Task<bool> commandAddDocumentAsync(StudyDocument document);
  QCoro::Task<bool> commandDeleteDocumentAsync(StudyDocument document);
  QCoro::Task<bool> commandAddStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark);
  QCoro::Task<bool> commandDeleteStudyDocumentBookmarkAsync(StudyDocumentBookmark bookmark);
  QCoro::Task<bool> commandAddStudyDocumentOutlineAsync(StudyDocumentOutline outline);
  QCoro::Task<bool> commandDeleteStudyDocumentOutlineAsync(StudyDocumentOutline outline);
  // Not undoable: the history before it is dropped.
  QCoro::Task<bool> commandMergeLayerDownAsync(QString filePathName, QString layerId);
  // The layer's strokes, objects and tapes, then the layer itself.
  QCoro::Task<bool> commandDeleteLayerAsync(QString filePathName, DocumentLayer layer);
  // The layer's content only; false for an empty layer.
  QCoro::Task<bool> commandClearLayerAsync(QString filePathName, QString layerId);
  QCoro::Task<bool> commandDeletePageAsync(StudyDocument document, QStringList pageOrder, qint64 pageNumber);
  // At the page's own page number.
  QCoro::Task<bool> commandInsertPageAsync(StudyDocument document, QStringList pageOrder, ExPage page,
                                           std::optional<QString> templatePageKey = std::nullopt);
  // The pages in order from the first one's page number; false for none.
  QCoro::Task<bool> commandInsertPagesAsync(StudyDocument document, QStringList pageOrder, std::vector<ExPage> pages);

  // Hyperlinks with the card lists that mirror them.
  QCoro::Task<bool> commandAddHyperLinkAsync(std::vector<DocCardContent> contents, HyperLink link, DocCard card);
  QCoro::Task<bool> commandDeleteHyperLinkAsync(HyperLink link);

  // Card contents and cards.
  QCoro::Task<bool> commandUpdateCanvasContentSizeAsync(QString contentId, QSizeF newSize, QSizeF previousSize);
  QCoro::Task<bool> commandUpdateTextInputContentAsync(QString contentId, QString styledTextJson, QString text);
  QCoro::Task<bool> commandUpdateContentExtractStyleAsync(QString contentId,
                                                          std::optional<EExtractDisplayStyle> displayStyle);
  QCoro::Task<bool> commadUpdateCardColorAsync(QString cardId, quint32 color);
  // A text extraction drawn again.
  QCoro::Task<bool> commandUpdateContentDataAsync(QString cardId, QString contentId, QString filePathName,
                                                  QStringList containLinks, std::vector<TextExtractData> extractDatas,
                                                  QString selectedText);
  // A rectangle extraction cut again; the old values are read from the
  // stored content where none are given.
  QCoro::Task<bool> commandUpdateRectExtractAsync(
      QString cardId, QString contentId, QString filePathName, QByteArray pictureBytes,
      std::vector<RectExtractData> rects, std::optional<QString> newPosition = std::nullopt,
      std::optional<QString> oldPickText = std::nullopt,
      std::optional<std::vector<RectExtractData>> oldRectExtractData = std::nullopt);
  QCoro::Task<bool> commandSplitCardAsync(QString cardId, std::shared_ptr<MindNode> node);

  // Extractions appended to cards, and deletions of contents and cards.
  // Yields the picture of a rectangle extraction; none when there is none.
  using PicturePreparer = std::function<QCoro::Task<std::optional<QByteArray>>()>;
  QCoro::Task<bool> commandAppendCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                  std::shared_ptr<DocCardWithDetail> card);
  // With a new node, refused unless the node shows the card and the map
  // shows the card nowhere yet.
  QCoro::Task<bool> commandAddExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                           std::shared_ptr<DocCardWithDetail> card, QPointF mindNodePostion,
                                           std::shared_ptr<MindNode> newNode,
                                           std::optional<QByteArray> rectExtractPictureFile = std::nullopt);
  // Only for a card of one typed content.
  QCoro::Task<bool> commandAddMindMapTextInputCardAsync(std::shared_ptr<DocCardWithDetail> card,
                                                        std::shared_ptr<MindNode> newNode, QPointF mindNodePostion);
  // Appends to the stored card that continuous extraction fills; refused
  // for a card of another study set, a failed picture and a card replaced
  // while the picture was prepared.
  QCoro::Task<bool> commandAppendContinuousExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                        PicturePreparer preparePicture, QString targetCardId);
  // The card's last content takes the card's incoming links and its nodes
  // (children kept) along. Refused for a card the store does not hold.
  QCoro::Task<bool> commandDeleteTextExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                  std::shared_ptr<DocCardWithDetail> card);
  QCoro::Task<bool> commandDeleteCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                  std::shared_ptr<DocCardWithDetail> card);
  // Each card once, with its incoming links and its nodes. Refused as a
  // whole when a card is stored but not loaded; the nodes of a card that is
  // stored nowhere go alone.
  QCoro::Task<bool> commandDeleteCardAsync(QStringList cardIds);
  QCoro::Task<bool> commandReorderCardContentsAsync(QString cardId, QStringList newContentIds,
                                                    QStringList oldContentIds);

  // Mind-map nodes, background boards and free texts.
  using MindNodePositions = std::vector<std::pair<std::shared_ptr<MindNode>, QPointF>>;
  using FreeTextPositions = std::vector<std::pair<std::shared_ptr<MindMapFreeText>, QPointF>>;
  // What a board drag or resize carries along: the new and the old
  // positions of the root nodes and free texts lying on the board.
  struct BoardPassengers {
    MindNodePositions newRootPositions;
    FreeTextPositions newTextPositions;
    MindNodePositions oldRootPositions;
    FreeTextPositions oldTextPositions;
  };

  // Refused unless the node shows the card and the map shows the card
  // nowhere yet.
  QCoro::Task<bool> commandAddMindNodeAsync(DocCard card, std::shared_ptr<MindNode> newNode, QPointF position);
  // False without ids.
  QCoro::Task<bool> commandDeleteMindNodeButKeepChildrentAsync(QStringList nodeIds);
  QCoro::Task<bool> commadIndependentNodeFromParentAsync(QString nodeId);
  QCoro::Task<bool> commandSetMindNodeBranchStyleAsync(BranchStyle branchStyle, std::shared_ptr<MindNode> node,
                                                       BranchStyle previousBranchStyle);
  QCoro::Task<bool> commandSetMindNodePositionAsync(QPointF newPosition, std::shared_ptr<MindNode> node,
                                                    QPointF previousPosition);
  QCoro::Task<bool> commadSetMindNodeSizeAsync(std::shared_ptr<MindNode> node, double width, double titleFontSize,
                                               double contentFontSize, double oldWidth, double oldTitleFontSize,
                                               double oldContentFontSize);
  QCoro::Task<bool> commandMoveMindNodeToAsync(std::shared_ptr<MindNode> node, QPointF dragStartPosition,
                                               std::shared_ptr<MindNode> newParent,
                                               CommandMoveMindNodeTo::Placement placement = {});
  QCoro::Task<bool> commandMergeMindNodeToAsync(std::shared_ptr<MindNode> node, QPointF dragStartPosition,
                                                std::shared_ptr<MindNode> targetNode);
  // Refused for a leaf and for a node under a collapsed ancestor.
  QCoro::Task<bool> commandToggleMindNodeCollapsedAsync(std::shared_ptr<MindNode> node);
  QCoro::Task<bool> commandAddMindMapBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board);
  QCoro::Task<bool> commandDeleteMindMapBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board);
  QCoro::Task<bool> commandSetMindMapBackgroundBoardSortIndexAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                                   qint64 sortIndex, qint64 previousSortIndex);
  QCoro::Task<bool> commandSetMindMapBackgroundBoardStyleAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                               quint32 fillColor, quint32 previousFillColor);
  // Moves the passengers that have both a new and an old position.
  QCoro::Task<bool> commandSetMindMapBackgroundBoardRectAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                              QRectF newRect, QRectF previousRect,
                                                              BoardPassengers passengers = {});
  QCoro::Task<bool> commandDeleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText);
  QCoro::Task<bool> commandSetMindMapFreeTextRectAsync(QRectF newRect, QRectF previousRect,
                                                       std::shared_ptr<MindMapFreeText> freeText);
  QCoro::Task<bool> commandSetMindMapFreeTextContentAsync(QRectF newRect, StyledCharacterList newContent,
                                                          QRectF previousRect, StyledCharacterList previousContent,
                                                          std::shared_ptr<MindMapFreeText> freeText);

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
  // The same for a group whose building reads or waits.
  QCoro::Task<bool> _recordBuiltAsync(std::function<QCoro::Task<CommandGroup>()> buildGroup);
  // An extraction, with the node that shows its card when one is given.
  static CommandGroup _addExtractGroup(std::shared_ptr<DocCardContentEx> content,
                                       std::shared_ptr<DocCardWithDetail> card, QPointF mindNodePostion,
                                       std::shared_ptr<MindNode> newNode,
                                       std::optional<QByteArray> rectExtractPictureFile);
  QCoro::Task<bool> _recordPageInsertAsync(StudyDocument document, QStringList pageOrder, std::vector<ExPage> pages,
                                           std::optional<QString> templatePageKey);
  QCoro::Task<bool> _executeAllActionAsync(CommandGroup group, bool clearRedoWhenSuccess = true);
  QCoro::Task<bool> _undoAllActionAsync(CommandGroup group, bool recordRedo = true);
  QCoro::Task<bool> _commandUndoAsync();
  QCoro::Task<bool> _commandRedoAsync();
  QCoro::Task<void> _clearHistoryAsync();
  QCoro::Task<void> _clearUndoStackAsync();
  QCoro::Task<void> _clearRedoStackAsync();
  QCoro::Task<void> _clearStackAsync(MyStack& stack);
  static QCoro::Task<void> _cleanupCommandsAsync(CommandGroup group);
  // The commands before the failed one, newest first; false when one of
  // them could not be undone.
  static QCoro::Task<bool> _rollBackAsync(CommandGroup group, std::size_t failedIndex);
  // After a group was left half undone: the group and both stacks go.
  QCoro::Task<void> _dropHistoryAfterFailedUndoAsync(CommandGroup group);
  QCoro::Task<bool> _cancelLatestAsync(std::function<bool(const CommandGroup&)> matches);
  void _refreshOpenedDocumentsAfterCommand();
  void _logPageGroupPushed(const CommandGroup& group) const;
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
