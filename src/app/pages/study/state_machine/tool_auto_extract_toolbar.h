#pragma once

#include "database/models/study_set.h"
#include "database/models/tape.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/toolbar_command.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/tool_bar_helper.h"
#include "services/diagnostics/performance_trace_span.h"
#include "toolkit/ui/context_frame_scheduler.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AutoExtractStyleController;
class CardMindNodeAdder;
class CardViewTabController;
class CommandManager;
class ContinuousExtractController;
class DocumentController;
class DocumentLayerController;
class HyperLinkController;
class MindMapControllerImpl;
class PdfCardController;
class PdfPasteHelper;
class PdfViewerController;
class QWidget;
class StudyDetailVisualController;
class StudyDocumentOutlineController;
class TapeController;
class TextOrPictureInfo;
class ToolAutoExtract;
class WebViewSearchController;
struct DocCard;
struct DocCardContent;
struct DocCardContentEx;
struct DocCardWithDetail;
struct HyperLink;
struct ToolData;

// The floating bars of the extraction tool, one at a time: the one over a
// fresh text selection, the one over a fresh rectangle, the one of a
// selected card extract and the paste bar. Anchors are global points with
// the height of the marker they belong to; the end anchor is the side at
// which the pointer ended. A quick colour makes a card of the extract;
// during continuous extraction the extract goes to the target card at once
// and no bar shows. Must be owned by a shared_ptr: detached actions keep it.
class ToolAutoExtractToolbar : public std::enable_shared_from_this<ToolAutoExtractToolbar> {
 public:
  struct Anchors {
    std::optional<QPointF> startGlobalPos;
    double startHeight = 0;
    std::optional<QPointF> endGlobalPos;
    double endHeight = 0;

    bool isComplete() const { return startGlobalPos && endGlobalPos; }
  };

  static constexpr int quickColorCount = 4;
  static constexpr double barHeight = 30;
  static constexpr double objectBarHeight = 35;
  // The gap of the selected-card bar after an extraction, at zoom 1.
  static constexpr double extractedCardBarGap = 16.5;
  static constexpr int warningMs = StudyDetailNotice::warningMs;
  static constexpr int successMs = 2000;
  static constexpr int outlineTitleLength = 40;

  // Looks up the controllers of the workspace; any may be absent. Without a
  // tool, the steps that reset the tool are skipped.
  explicit ToolAutoExtractToolbar(ToolAutoExtract* tool = nullptr);
  virtual ~ToolAutoExtractToolbar();

  virtual bool isShowing() const;
  virtual void hideToolbar();
  virtual void showTextExtractingToolbar(QWidget* context, const StudySet& studySet, const QString& filePathName,
                                         PdfViewerController& controller, QPointF endGlobalPos, double endHeight,
                                         QPointF startGlobalPos, double startHeight);
  virtual void showRectExtractingToolbar(QWidget* context, const StudySet& studySet, ToolData& data,
                                         const QString& filePathName, PdfViewerController& controller,
                                         QPointF endGlobalPos, double endHeight, QPointF startGlobalPos,
                                         double startHeight);
  virtual void showSelectedCardToolbar(QWidget* context, QPointF globalPoint, const StudySet& studySet,
                                       const QString& filePathName, PdfViewerController& controller,
                                       const Anchors& anchors);
  void showSeletedHyperLinkToolbar(std::shared_ptr<HyperLink> link, QWidget* context, QRectF linkGlobalRect,
                                   PdfViewerController& controller);
  // The bar of the tool's selected text box or picture.
  virtual void showSelectedDrawObjectToolbar(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                             PdfViewerController& controller);
  virtual void showPasteToolbar(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                PdfViewerController& controller);

  // The tool is going away before its bars.
  void forgetTool() { _tool = nullptr; }
  ContinuousExtractController* continuous() const { return _continuous.get(); }
  PdfPasteHelper& pasteHelper() const { return *_pasteHelper; }
  const std::vector<QRgb>& toolbarQuickColors();
  void _moveToolbarColorToFront(QRgb color);
  CommandToolbarOverlay* currentBar() const { return _bar.data(); }
  // A text or rectangle extraction was let go: the trace times it to the
  // bar it brings.
  void markExtractionReleased() { _releaseToBar.start(); }

  // The entries of the bars, for the bars and the tests.
  std::vector<ToolbarCommand> textBarCommands();
  std::vector<ToolbarCommand> rectBarCommands();
  std::vector<ToolbarCommand> selectedCardBarCommands(bool mayAddToMindMap);
  static const std::set<QString>& selectedCardIconNames();
  std::vector<ToolbarCommand> drawObjectBarCommands(const TextOrPictureInfo& object) const;

  // The selection's text pieces, in page order, merged per line: a piece
  // whose top and bottom each lie within a point of the last one's, on the
  // same page, widens it.
  struct PageRect {
    int pageNumber = 0;
    QRectF rect;
  };
  static void mergeLineRect(std::vector<PageRect>& rects, const PageRect& next);
  static QString _buildOutlineTitleFromSelection(const PdfViewerController& controller);

 private:
  using TapAction = std::function<void(const ToolbarCommand&)>;

  void _showBar(QWidget& context, std::vector<ToolbarCommand> commands, const std::set<QString>& iconNames,
                double height, const std::function<ToolBarHelper::Placement(const QRectF& screen, QSizeF size)>& place, TapAction onTap,
                std::function<void()> onBarrierTap);
  void _notice(QWidget* context, const QString& message, int durationMs) const;
  std::shared_ptr<PdfViewerController> _shared(const QString& filePathName, const PdfViewerController& viewer) const;
  void _clearTextSelection(const PdfViewerController& controller) const;
  void _resetRectState(ToolData& data, PdfViewerController& controller) const;

  // Text bar.
  QCoro::Task<void> _handdleTextExtractingToolTapAsync(QPointer<QWidget> context, StudySet studySet,
                                                       QString filePathName, std::shared_ptr<PdfViewerController> viewer,
                                                       ToolbarCommand command, Anchors anchors);
  QCoro::Task<void> _copyTextAsync(QString text);
  QCoro::Task<void> _copyImageAsync(QByteArray bytes);
  void _translate(const QString& text);
  QCoro::Task<void> _addTapesAsync(QString filePathName, std::vector<PageRect> rects);
  Tape _buildTape(const QString& filePathName, const QString& layerId, const PageRect& item) const;
  // The text extracts of the store that hold the linked text where it lies.
  std::vector<DocCardContent> _calContainerCardOfLink(const QString& text, const std::vector<PageRect>& rects) const;
  QCoro::Task<void> _addHyperLinkAsync(QPointer<QWidget> context, StudySet studySet, QString filePathName,
                                       QString text, std::vector<PageRect> rects);

  // Rectangle bar.
  QCoro::Task<void> _handdleRectExtractingToolTapAsync(QPointer<QWidget> context, StudySet studySet,
                                                       QString filePathName, std::shared_ptr<PdfViewerController> viewer,
                                                       ToolData* data, ToolbarCommand command, Anchors anchors);
  void _appendContinuousRect(QWidget* context, StudySet studySet, QString filePathName, PdfViewerController& viewer,
                             ToolData& data, Anchors anchors);
  std::optional<PageRect> _rectTapeRect(const PdfViewerController& viewer, const ToolData& data) const;
  QCoro::Task<std::optional<QByteArray>> _renderJpgAsync(std::shared_ptr<PdfViewerController> viewer,
                                                         std::shared_ptr<DocCardContentEx> content) const;

  // Outline and bookmarks.
  QCoro::Task<void> _addOutlineAsync(QPointer<QWidget> context, QString title,
                                     std::shared_ptr<PdfViewerController> viewer);
  QCoro::Task<void> _addBookmarkAsync(QPointer<QWidget> context, std::shared_ptr<PdfViewerController> viewer);

  // Making cards.
  QCoro::Task<void> _addTextExtractAsync(QPointer<QWidget> context, StudySet studySet, QRgb color,
                                         QString filePathName, Anchors anchors,
                                         std::shared_ptr<PdfViewerController> viewer);
  QCoro::Task<bool> _addRectExtractAndFocusAsync(std::shared_ptr<DocCardWithDetail> card,
                                                 std::shared_ptr<PdfViewerController> viewer);
  using PicturePreparer = std::function<QCoro::Task<std::optional<QByteArray>>()>;
  QCoro::Task<void> _appendContinuousAsync(QPointer<QWidget> context, std::shared_ptr<DocCardContentEx> content,
                                           std::shared_ptr<PdfViewerController> viewer,
                                           std::function<void()> afterAppend, PicturePreparer preparePicture);
  std::function<void()> _selectedCardBarAfterExtract(QPointer<QWidget> context, StudySet studySet,
                                                     QString filePathName, std::shared_ptr<PdfViewerController> viewer,
                                                     Anchors anchors);
  bool _isInteractionCurrent(qint64 token) const;
  qint64 _interactionToken() const;

  // Selected card bar.
  QCoro::Task<void> _handdleCardSelectedToolTap(QPointer<QWidget> context, std::shared_ptr<PdfViewerController> viewer,
                                                ToolbarCommand command);
  QCoro::Task<void> _copyCardContentAsync(std::shared_ptr<PdfViewerController> viewer,
                                          std::shared_ptr<DocCardContentEx> content);

  QCoro::Task<void> _deleteHyperLinkAsync(std::shared_ptr<HyperLink> link,
                                          std::shared_ptr<PdfViewerController> viewer);

  // Object bar.
  QCoro::Task<void> _handdleDrawObjectedSelectedToolTap(QString filePathName,
                                                        std::shared_ptr<PdfViewerController> viewer,
                                                        ToolbarCommand command);

  // Paste bar.
  QCoro::Task<void> _pasteAsync(QPointer<QWidget> context, QPointF globalPoint, QString filePathName,
                                std::shared_ptr<PdfViewerController> viewer);

  ToolAutoExtract* _tool;
  std::shared_ptr<CommandManager> _commands;
  std::shared_ptr<TapeController> _tapes;
  std::shared_ptr<AutoExtractStyleController> _styles;
  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<MindMapControllerImpl> _mindMaps;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<DocumentLayerController> _layers;
  std::shared_ptr<HyperLinkController> _links;
  std::shared_ptr<StudyDetailVisualController> _visuals;
  std::shared_ptr<StudyDocumentOutlineController> _outlines;
  std::shared_ptr<ContinuousExtractController> _continuous;
  std::shared_ptr<CardViewTabController> _cardTabs;
  std::shared_ptr<WebViewSearchController> _webSearches;
  std::unique_ptr<PdfPasteHelper> _pasteHelper;

  QPointer<CommandToolbarOverlay> _bar;
  PerformanceTraceSpan _releaseToBar;
  std::optional<std::vector<QRgb>> _toolbarQuickColors;
  std::shared_ptr<CardMindNodeAdder> _mindNodeAdder;
  tk::ContextFrameScheduler _frames;
};
