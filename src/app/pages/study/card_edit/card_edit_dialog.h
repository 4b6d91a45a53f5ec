#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/card_edit/card_canvas_placeholder.h"
#include "models/doc_card_content_ex.h"
#include "models/doc_card_with_detail.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/ui/frame_scheduler.h"
#include "utils/load_ordered_map.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QSizeF>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CardCanvasToolState;
class CardCanvasToolbar;
class CommandManager;
class DrawController;
class DrawObjectController;
class InfiniteCanvasView;
class PdfCardController;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class StyleToolbar;
class TapeController;
class TextEditorController;
class ToolPanelHost;

// The modal editor of one study card: its typed texts edited in place as
// drafts, its drawing canvases, and read-only views of its extracts. Every
// change reaches the card as a command of the one history, so the card
// store, the mind map and the side panel see it at once. Typing only
// changes drafts; a draft is written when its edit ends, or before an
// operation that needs the card's contents stored. Its writes keep their
// order through three queues: the text commits, the canvas height fits and
// the deletes.
class CardEditDialog : public QDialog {
 public:
  static inline const QString textCommitFailedMessage = QStringLiteral("文本内容保存失败，请稍后重试");
  static inline const QString canvasFitFailedMessage = QStringLiteral("画布高度保存失败，请稍后重试");
  static constexpr double canvasScale = 72 / 25.4;
  // 64 and 180 logical pixels at the canvas scale.
  static constexpr double expandMargin = 64 / canvasScale;
  static constexpr double expandStep = 180 / canvasScale;
  static constexpr double sizeTolerance = 0.5;

  // The card is the store's own object, which commands change in place.
  explicit CardEditDialog(std::shared_ptr<DocCardWithDetail> card, QWidget* parent = nullptr);
  ~CardEditDialog() override;

  const std::shared_ptr<DocCardWithDetail>& card() const { return _card; }
  // Binds the editor to the store's object of the same card after a reload.
  void setCard(std::shared_ptr<DocCardWithDetail> card);

  // The editor's own operations; the tests drive them as the buttons do.
  QCoro::Task<void> _appendTextContentAsync();
  QCoro::Task<void> _appendCanvasContentAsync();
  QCoro::Task<void> _closeDialogAsync();
  QCoro::Task<void> _undoCardEditChangeAsync() { return _runCardEditHistoryActionAsync(false); }
  QCoro::Task<void> _redoCardEditChangeAsync() { return _runCardEditHistoryActionAsync(true); }
  QCoro::Task<bool> _commitAllTextChangesAsync();
  QCoro::Task<void> _deleteContentAsync(std::shared_ptr<DocCardContentEx> content);
  QCoro::Task<void> _reorderContentAsync(int from, int to);
  QCoro::Task<bool> _deleteContentWithoutPendingWaitsAsync(std::shared_ptr<DocCardContentEx> content);
  void _toggleContentManageMode();
  void _selectTextContent(const QString& id);
  void _clearTextSelection();
  void _clearEditingState();
  void _selectCanvasContent(const QString& id);
  void _clearCanvasSelection();
  void _setTextDraft(const QString& id, StyledCharacterList draft) { _textDrafts[id] = std::move(draft); }
  QCoro::Task<void> _waitTextCommitQueueAsync();
  QCoro::Task<void> _waitCanvasAutoFitQueueAsync();
  // The pen at y millimetres from the canvas's top.
  void _expandCanvasDraftHeightForPointer(const QString& id, double y);
  QCoro::Task<void> _expandCanvasDraftHeightForElementsAsync(QString id);
  void _updateCanvasDraftSizeFromLayout(const QString& id, QSizeF size);
  static bool _isSameCanvasSize(QSizeF a, QSizeF b);

  // What the editor shows and holds, for the tests and the e2e.
  std::vector<std::shared_ptr<DocCardContentEx>> _displayedContents() const;
  const std::optional<QString>& selectedTextContentId() const { return _selectedTextContentId; }
  const std::optional<QString>& selectedCanvasContentId() const { return _selectedCanvasContentId; }
  std::optional<QSizeF> canvasDraftSize(const QString& id) const;
  const std::map<QString, StyledCharacterList>& textDrafts() const { return _textDrafts; }
  bool isPending(const QString& id) const { return _pendingTextContents.contains(id); }
  bool isContentBusy() const { return _isContentBusy; }
  bool isManageMode() const { return _isManageMode; }
  bool isClosedByItself() const { return _isClosed; }
  bool areToolSettingsLoaded() const { return _cardCanvasToolSettingsLoaded; }
  const std::shared_ptr<CardCanvasToolState>& toolState() const { return _cardCanvasToolState; }
  const std::optional<tk::SharedTask<void>>& toolSettingsLoad() const { return _cardCanvasToolSettingsLoadFuture; }
  const std::shared_ptr<TextEditorController>& richTextController() const { return _richTextController; }
  InfiniteCanvasView* canvasView(const QString& id) const;
  ToolPanelHost& toolPanelHost() const { return *_toolPanelHost; }
  CardCanvasToolbar& toolbar() const { return *_toolbar; }
  QScrollArea& body() const { return *_body; }
  bool isHistoryActionRunning() const { return _isHistoryActionRunning; }

  // Colours of the editor by theme.
  static QColor backgroundColor(bool dark);
  static QColor borderColor(bool dark);
  static QColor mutedTextColor(bool dark);
  static QColor separatorColor(bool dark);

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct _ContentView {
    QWidget* item = nullptr;
    // What the item was built for; a change builds it anew.
    QString shape;
  };

  bool _isShown() const;
  void _rebuild();
  void _rebuildBody();
  void _rebuildFooter();
  QWidget* _buildHeader();
  QWidget* _buildFooter();
  StyleToolbar* _buildStyleToolbar(QWidget* footer);
  QWidget* _buildContentItem(const std::shared_ptr<DocCardContentEx>& content);
  QWidget* _buildReadonlyContent(const QString& text);
  QWidget* _buildRectangleExtractItem(const DocCardContent& content);
  QWidget* _buildTextInputItem(const std::shared_ptr<DocCardContentEx>& content);
  QWidget* _buildCanvasItem(const std::shared_ptr<DocCardContentEx>& content);
  CardCanvasPlaceholder::Options _canvasBoxOptions(const std::shared_ptr<DocCardContentEx>& content);
  void _refreshCanvasItem(const std::shared_ptr<DocCardContentEx>& content, QWidget* item);
  QWidget* _buildManageableContentItem(const std::shared_ptr<DocCardContentEx>& content, int index);
  QString _shapeOf(const DocCardContentEx& content) const;
  void _showMessage(const QString& title, const QString& message);
  void _showTextCommitFailedMessage();
  void _showCanvasAutoFitFailedMessage();
  void _showContentManageFailedMessage(const QString& message);
  void _scrollBodyToEnd();
  bool _dark() const;
  void _applyThemeColours();

  // Drafts and commits.
  void _syncTextDrafts();
  void _ensureTextDraft(const DocCardContentEx& content);
  void _syncTextDraftsFromContents();
  void _queueTextContentCommit(const QString& id);
  QCoro::Task<bool> _commitTextContentChangeAsync(QString id);
  QCoro::Task<bool> _commitPendingTextContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                   std::optional<StyledCharacterList> draft);
  QCoro::Task<bool> _appendContentAsync(std::shared_ptr<DocCardContentEx> content);
  QCoro::Task<bool> _endEditAndCommitAllAsync();
  QCoro::Task<void> _runCardEditHistoryActionAsync(bool redo);
  QCoro::Task<void> _loadCardCanvasToolSettingsAsync();
  QCoro::Task<void> _resolveStudySetFolderAsync();

  // Contents.
  std::shared_ptr<DocCardContentEx> _findContentEx(const QString& id,
                                                   std::optional<EPickType> expectedType = std::nullopt) const;
  std::optional<QString> _firstCanvasContentId() const;
  bool _isCardContent(const QString& id) const;
  void _startContentDeleteQueue();
  QCoro::Task<void> _drainContentDeleteQueueAsync();
  QCoro::Task<bool> _performDeleteContentAsync(std::shared_ptr<DocCardContentEx> content);
  QCoro::Task<void> _flushDeferredEmptyContentsAsync();

  // Canvases.
  void _queueCanvasAutoFitCommit(const QString& id);
  QCoro::Task<void> _autoFitCanvasContentHeightAsync(QString id);
  QCoro::Task<bool> _isCanvasContentEmptyAsync(std::shared_ptr<DocCardContentEx> content);
  void _scheduleActiveCanvasAutoExpand();
  void _noteCanvasChanged(const QString& scope);
  void _rebindAfterStoreReload();
  QSizeF _shownCanvasSize(const DocCardContentEx& content) const;
  bool _handleCanvasPointerDown(const QString& id, QEvent* event);
  void _handleCanvasPointerMove(const QString& id, QEvent* event);
  void _handleCanvasPointerEnd(QEvent* event);
  void _setCanvasPointerActive(bool value);
  void _restoreCanvasScrollPosition();

  std::shared_ptr<DocCardWithDetail> _card;
  std::shared_ptr<PdfCardController> _pdfCardController;
  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<DrawObjectController> _drawObjectController;
  std::shared_ptr<TapeController> _tapeController;
  std::shared_ptr<CommandManager> _commandManager;
  std::shared_ptr<TextEditorController> _richTextController;
  std::shared_ptr<CardCanvasToolState> _cardCanvasToolState;
  std::optional<tk::SharedTask<void>> _cardCanvasToolSettingsLoadFuture;
  bool _cardCanvasToolSettingsLoaded = false;
  std::vector<tk::Subscription> _canvasAutoExpandWorkers;

  std::map<QString, StyledCharacterList> _textDrafts;
  LoadOrderedMap<QString, std::shared_ptr<DocCardContentEx>> _pendingTextContents;
  std::map<QString, QSizeF> _canvasDraftSizes;
  // Canvases written on, or grown, since their last fit: only these are
  // fitted, so opening and closing the editor changes no stored size.
  std::set<QString> _changedCanvasIds;
  tk::SerialQueue _textCommitQueue;
  tk::SerialQueue _canvasAutoFitQueue;
  struct _PendingCardContentDelete {
    std::shared_ptr<DocCardContentEx> content;
    std::shared_ptr<QPromise<bool>> completer;
  };
  std::vector<_PendingCardContentDelete> _contentDeleteQueue;
  std::map<QString, std::shared_ptr<QPromise<bool>>> _runningContentDeletes;
  bool _isDrainingDeleteQueue = false;
  std::set<QString> _deferredEmptyContentIds;
  std::optional<QString> _selectedTextContentId;
  std::optional<QString> _selectedCanvasContentId;
  bool _isContentBusy = false;
  bool _isHistoryActionRunning = false;
  bool _isAppendingContent = false;
  bool _isClosed = false;
  bool _isDisposed = false;
  bool _isManageMode = false;
  bool _isCanvasPointerActive = false;
  std::optional<int> _activeCanvasPointer;
  std::optional<int> _canvasPointerScrollOffset;
  bool _isAutoExpandScheduled = false;
  int _richTextRevision = 0;
  std::optional<QString> _studySetFolder;

  QWidget* _header = nullptr;
  CardCanvasToolbar* _toolbar = nullptr;
  QToolButton* _manageToggle = nullptr;
  QToolButton* _closeButton = nullptr;
  QScrollArea* _body = nullptr;
  QWidget* _bodyContent = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QWidget* _footer = nullptr;
  std::vector<QFrame*> _dividers;
  bool _themeColoursDark = false;
  QWidget* _styleBar = nullptr;
  StyleToolbar* _styleToolbar = nullptr;
  tk::Subscription _richTextStyleWatch;
  QToolButton* _appendTextButton = nullptr;
  QToolButton* _appendCanvasButton = nullptr;
  std::map<QString, _ContentView> _contentViews;
  std::map<QString, QPointer<InfiniteCanvasView>> _canvasViews;
  std::unique_ptr<ToolPanelHost> _toolPanelHost;
  tk::FrameScheduler _frames{this};
  bool _rebuilding = false;
};

// Opens the editor on the card as a modal dialog over parent and completes
// when it has closed; while it is open its drafts count among the
// selections that leaving the workspace stores first.
QCoro::Task<void> showCardEditDialogAsync(std::shared_ptr<DocCardWithDetail> card, QWidget* parent);
