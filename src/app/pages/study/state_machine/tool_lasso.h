#pragma once

#include "database/models/study_document.h"
#include "pages/study/state_machine/lasso_hit_test.h"
#include "pages/study/state_machine/lasso_tool_data.h"
#include "pages/study/state_machine/tool_base.h"
#include "toolkit/rx/subscription.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class DocumentController;
class DocumentLayerController;
class DrawController;
class DrawObjectController;
class BeautifiedHandwritingController;
class LassoController;
class FloatingToolBar;
class LassoStylePanel;
class LassoStyleColorDialog;
class TextEditorController;
class TextEditorOverlay;
class PdfLayoutController;
class PdfPageLayout;
class PdfPasteHelper;
class TapeController;

// The lasso: selects any mix of strokes, text boxes, pictures and tapes on
// the pages of a document and moves, resizes, rotates, copies, deletes or
// locks them. Each viewport has its own gesture and selection. While items
// are selected the stored ones are hidden and the lasso paints copies of
// them where the frame puts them; the copies are stored when the selection
// is let go, as one undo step however many gestures changed them.
// Must be owned by a shared_ptr: its coroutines keep it alive.
class ToolLasso : public ToolBase, public std::enable_shared_from_this<ToolLasso> {
 public:
  using FoundItems = LassoStoredItems;
  // The buttons of the selection tool bar.
  static QStringList selectionToolbarLabels(const LassoDrawObject& selection);

  // Looks up the controllers of the workspace; the document, tape and
  // command stores may be absent.
  ToolLasso();
  ~ToolLasso() override;

  PageToolKind kind() const override { return PageToolKind::lasso; }
  void entry() override;
  void leave() override;

  void pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                   const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerMove(const DrawingPointerEvent& event, const QString& filePathName, PdfViewerController& controller,
                   int viewportIndex) override;
  void pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                 const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerCancel(const DrawingPointerEvent& event) override;

  void draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
            PdfViewerController& controller, int viewportIndex, bool invertCanvasColors = false,
            bool darkMode = false) const override;

  void clearSelectionState(PdfViewerController& controller, int viewportIndex) override;
  bool supportsInjectedSingleSelection() const override { return true; }
  void injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                             std::shared_ptr<TextOrPictureEx> object) override;

  bool hasSelectedTapeForViewport(int viewportIndex) const;
  // Selects the tape under a tap as the viewport's whole selection.
  bool selectSingleTapeFromTap(QWidget* context, const QString& filePathName, QPointF global, int viewportIndex,
                               PdfViewerController& controller);
  std::vector<QString> selectedImagePaths(int viewportIndex) const;
  std::map<QString, QSizeF> selectedImageSizes(int viewportIndex, double scale) const;

  // The viewport's state; null without one.
  const LassoToolData* toolData(int viewportIndex) const;
  // How often a stroke picture was recorded: a move records none.
  int strokePictureRecordings() const { return _strokePictureRecordings; }
  bool isToolbarShowing() const { return !_toolbar.isNull(); }
  bool isTextEditing() const;
  TextEditorOverlay* textEditor() const;
  FloatingToolBar* toolbar() const;

  // The tool-bar actions; each answers whether it changed anything.
  QCoro::Task<bool> deleteSelectionAsync(QString filePathName, PdfViewerController& controller, int viewportIndex);
  QCoro::Task<bool> lockSelectionAsync(PdfViewerController& controller, int viewportIndex);
  QCoro::Task<bool> flipSelectedTapeAsync(PdfViewerController& controller, int viewportIndex);
  QCoro::Task<bool> copySelectionAsync(PdfViewerController& controller, int viewportIndex);
  // The style panel of the viewport's handwriting selection. Opening
  // stores a moved selection first; confirming stores the restyle as one
  // undo step; cancelling brings the selection back as it was.
  QCoro::Task<bool> startStyleEditingAsync(QPointer<QWidget> context, PdfViewerController& controller,
                                           int viewportIndex);
  QCoro::Task<bool> confirmStyleEditingAsync(PdfViewerController& controller, int viewportIndex);
  void cancelStyleEditing(PdfViewerController& controller, int viewportIndex);
  void applySelectionStrokeWidth(int viewportIndex, PdfViewerController& controller, double width);
  void applySelectionColor(int viewportIndex, QRgb color, PdfViewerController& controller);
  // A tap on a colour slot: chooses it, or edits the colour of the chosen one.
  QCoro::Task<void> tapStyleColorSlotAsync(int viewportIndex, PdfViewerController& controller, int slot);
  LassoStylePanel* stylePanel() const;
  LassoStyleColorDialog* styleColorDialog() const;
  // Stores the viewport's changed selection; true when nothing needed it.
  QCoro::Task<bool> saveDirtySelectionAsync(int viewportIndex);

  // Items of the selection test, for the pointer handling and benchmarks.
  FoundItems getObjectsInLasso(const DrawPath& lasso, const PdfViewerController& controller,
                               const LassoToolData& data, const QString& filePathName) const;

 private:
  LassoToolData* _data(int viewportIndex);
  const LassoToolData* _data(int viewportIndex) const;
  void _inialToolData(const std::vector<std::optional<StudyDocument>>& documents);
  void _clearSelection(LassoToolData& data);
  void _resetSelection(LassoToolData& data);
  void _replaceSelection(LassoToolData& data, const FoundItems& found);
  // Hides the stored counterparts of every viewport's selection: a second
  // viewport's selection does not make the first one's items reappear.
  void _updateHiddenSets();
  void _repaint(PdfViewerController& controller) const;
  // The open study set's folder, where its pictures are; empty before it is known.
  QString _studySetFolder() const;

  // Pointers.
  bool _acceptsPointer(const LassoToolData& data, PointerKind kind) const;
  bool _isStylusMode() const;
  bool _checkIsClick(const DrawingPointerEvent& up) const;
  void _resetPointerTracking(LassoToolData& data);
  void _resetPointerTrackingIfNeeded(LassoToolData& data);
  void _cancelActiveGesture(LassoToolData& data);
  void _startLasso(LassoToolData& data, QPointF global, const StudySet& studySet, const QString& filePathName,
                   PdfViewerController& controller, bool panGesture);
  void _finishLasso(QWidget* context, const DrawingPointerEvent& up, const QString& filePathName,
                    PdfViewerController& controller, int viewportIndex);

  // Selection test and frames.
  std::optional<std::pair<int, QPointF>> _getPointInPdf(QPointF global, const PdfViewerController& controller) const;
  FoundItems _getSingleItemAtClick(QPointF global, const PdfViewerController& controller,
                                   const QString& filePathName, LassoToolData& data) const;
  // The shown glyphs of a page that a lasso or a tap may take.
  std::vector<BeautifiedHandwritingGlyph> _selectableGlyphs(const QString& filePathName, int pageNumber) const;
  std::optional<LassoHitTest::Corners> _tapeCornersInDocument(const Tape& tape, const PdfPageLayout& layout) const;
  void _updateSelectionBounds(const PdfViewerController& controller, LassoToolData& data) const;
  void _updateFrameForSelection(const PdfViewerController& controller, LassoToolData& data) const;
  bool _notifyLockedCurrentLayerOnce(LassoToolData& data, const QString& filePathName, const QString& layerId) const;
  bool _ensureSelectedObjectsEditable(LassoToolData& data) const;
  bool _isLayerVisible(const QString& layerId) const;

  // Transforms.
  void _handleResizingOrRotating(QPointF global, const PdfViewerController& controller, LassoToolData& data);
  void _applyTranslateResult(const PdfViewerController& controller, LassoToolData& data);
  void _applyResizeResult(const PdfViewerController& controller, LassoToolData& data, ResizeHandle handle);
  void _applyRotatResult(const PdfViewerController& controller, LassoToolData& data);
  void _applyAndRefresh(PdfViewerController& controller, LassoToolData& data,
                        const std::function<void(LassoToolData&)>& apply);
  void _retainTransformedStrokePreviews(LassoToolData& data, QPointF pivot, double angle, double scale);
  QCoro::Task<bool> _saveDirtySelection(LassoToolData* data);
  QCoro::Task<void> _finishSelectionWithPreviewAsync(LassoToolData* data, PdfViewerController* controller);
  void _handleUndoRedoRevision();

  // Tool bars.
  void _showSelectionToolbarIfNeeded(QWidget* context, QPointF pointer, const QString& filePathName,
                                     PdfViewerController& controller, int viewportIndex);
  void _hideToolbar();
  // Offers pasting at an empty tap, once the clipboard tells there is something.
  QCoro::Task<void> _offerPasteAsync(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                     PdfViewerController* controller);
  void _showEmptyClickToolbar(QWidget& context, QPointF tap, const QString& filePathName,
                              PdfViewerController& controller);
  QCoro::Task<void> _pasteAsync(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                PdfViewerController* controller);
  QCoro::Task<void> _runToolbarAction(QPointer<QWidget> context, QString label, QString filePathName,
                                      PdfViewerController* controller, int viewportIndex);

  // Style panel.
  void _showStylePanel(QWidget* context, PdfViewerController& controller, int viewportIndex);
  void _rebuildStylePanel(const LassoToolData& data);
  void _hideStylePanel();
  // The colour editor of the chosen slot, beside the panel; none when it
  // ends without a colour.
  QCoro::Task<std::optional<QColor>> _showStyleColorPickerDialogAsync(QColor color);
  void _hideStyleColorPicker();
  // The frame follows restyled strokes; the panel and the page show them.
  void _refreshStyledSelection(PdfViewerController& controller, LassoToolData& data);
  // Whether the running edit changed any stroke or glyph.
  static bool _hasStyleChanged(const LassoToolData& data);

  // Text editing of a selected text box.
  std::shared_ptr<TextOrPictureEx> _getSingleSelectedTextObject(const LassoToolData& data) const;
  // True when the tap is used up: the editor opened, or the store of a
  // move before it failed, or the view is gone.
  QCoro::Task<bool> _tryEnterSelectedTextEditing(QPointer<QWidget> context, QPointF tap, QString filePathName,
                                                 PdfViewerController* controller, int viewportIndex);
  void _showTextEditingOverlay(QWidget& context, const TextOrPictureInfo& record, QPointF topLeft, QPointF local,
                               double zoom, const QString& filePathName, PdfViewerController* controller,
                               int viewportIndex);
  void _finishTextEditing(const TextOrPictureInfo& record, const StyledCharacterList& characters,
                          std::optional<QSizeF> size, const QString& filePathName, PdfViewerController* controller,
                          int viewportIndex);
  // Closes an open editor as a tap outside it does: what was typed is kept.
  void _commitTextEditing();
  void _hideTextEditingView();
  QCoro::Task<void> _finishDragAsync(QPointer<QWidget> context, DrawingPointerEvent up, QString filePathName,
                                     PdfViewerController* controller, int viewportIndex);

  // Painting.
  void _drawStrokes(QPainter& canvas, const QRectF& pageRect, qint64 pageNumber, const PdfViewerController& controller,
                    const LassoToolData& data, bool invertCanvasColors, bool darkMode) const;
  void _drawObjects(QPainter& canvas, qint64 pageNumber, PdfViewerController& controller, const LassoToolData& data,
                    bool invertCanvasColors) const;
  void _drawTapes(QPainter& canvas, qint64 pageNumber, const PdfViewerController& controller,
                  const LassoToolData& data) const;
  void _drawGlyphs(QPainter& canvas, qint64 pageNumber, const PdfViewerController& controller,
                   const LassoToolData& data, bool invertCanvasColors) const;
  void _drawLassoLine(QPainter& canvas, const PdfViewerController& controller, const LassoToolData& data) const;
  void _drawFrame(QPainter& canvas, const PdfViewerController& controller, const LassoToolData& data) const;

  std::shared_ptr<DocumentController> _documentController;
  std::shared_ptr<DocumentLayerController> _layerController;
  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<DrawObjectController> _drawObjectController;
  std::shared_ptr<LassoController> _lassoController;
  std::shared_ptr<TapeController> _tapeController;
  // None: there are no glyphs to select.
  std::shared_ptr<BeautifiedHandwritingController> _glyphController;
  std::shared_ptr<CommandManager> _commandManager;
  std::shared_ptr<PdfLayoutController> _layoutController;
  std::shared_ptr<PdfPasteHelper> _pasteHelper;
  std::vector<tk::Subscription> _workers;
  QPointF _pointerDownPosition;
  std::chrono::microseconds _pointerDownTime{0};
  QPointer<FloatingToolBar> _toolbar;
  QPointer<LassoStylePanel> _stylePanelEntry;
  QPointer<LassoStyleColorDialog> _styleColorPickerEntry;
  // The viewport whose selection the panel restyles.
  int _stylePanelViewport = -1;
  QPointer<TextEditorOverlay> _textEditingEntry;
  std::shared_ptr<TextEditorController> _textEditorController;
  std::map<int, std::unique_ptr<LassoToolData>> _toolDataMap;
  mutable int _strokePictureRecordings = 0;
};
