#pragma once

#include "database/models/tape.h"
#include "pages/study/state_machine/auto_extract_tool_data.h"
#include "pages/study/state_machine/rect_extract_image_helper.h"
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"
#include "pages/study/state_machine/tool_base.h"
#include "pages/study/state_machine/tool_single_draw_object_transform.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AutoExtractObjectTransform;
class AutoExtractStyleController;
class CommandManager;
class ContinuousExtractController;
class CustomMagnifier;
class DocumentController;
class DocumentLayerController;
class TapeController;
class ToolHyperLinkPreview;
class HyperLinkController;
class PdfCardController;
class PdfTextRenderBox3;
struct SelectionInfo;
struct DocCardContentEx;
struct HyperLink;
struct StudyDocument;

// The neutral tool of the document view, with which text and rectangles
// are cut out of PDF pages: a press on a character selects text across as
// many pages as the drag covers, a press off the text draws a rectangle cut
// into one piece per page, and the handles of a selected extract change its
// range. Mouse and stylus start at once, a finger after a still hold. Each
// viewport has its own gesture; while one runs there the viewport does not
// pan. The releases go to the extraction bars.
// Must be owned by a shared_ptr: its detached saves keep it alive.
class ToolAutoExtract : public ToolBase, public std::enable_shared_from_this<ToolAutoExtract> {
 public:
  using ToolbarMaker = std::function<std::shared_ptr<ToolAutoExtractToolbar>(ToolAutoExtract&)>;

  static constexpr int touchHoldMs = 500;
  // A touch press that moves farther than this before the hold ends pans.
  static constexpr double touchSlop = 10;
  // Handles of a text extract are hit this near, in page units.
  static constexpr double textHandleTolerance = 10;
  static constexpr double rectHandleSide = 16;
  static constexpr double markerLength = 40;
  static constexpr QRgb handleColor = 0xFF3949AB;
  static constexpr QRgb rubberBandColor = 0xFF90CAF9;

  // Looks up the controllers of the workspace; any may be absent. Without
  // a maker the tool makes its own bars.
  explicit ToolAutoExtract(ToolbarMaker makeToolbar = {});
  ~ToolAutoExtract() override;

  PageToolKind kind() const override { return PageToolKind::extraction; }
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
  void drawUnderText(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
                     PdfViewerController& controller, int viewportIndex, QPainter::CompositionMode blendMode,
                     bool darkMode) const override;

  void clearSelectionState(PdfViewerController& controller, int viewportIndex) override;
  bool supportsInjectedSingleSelection() const override { return true; }
  void injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                             std::shared_ptr<TextOrPictureEx> object) override;
  bool blocksPan(int viewportIndex) const override { return shouldBlockPdfPan(viewportIndex); }
  bool shouldBlockPdfPan(int viewportIndex) const;
  void cancelActiveInteraction() override;
  // Without a controller the viewer's pan switch stays as it is, except
  // that a return to none always lets the data's viewer pan again.
  void setCurrentState(ToolData& data, AutoExtractState state, PdfViewerController* controller = nullptr);

  // The picture of a rectangle extract's pieces; replaceable for tests.
  std::function<QCoro::Task<std::optional<QByteArray>>(PdfViewerController&, std::vector<RectExtractData>)>
      renderRectExtractJpg = &RectExtractImageHelper::renderRectExtractJpgBytes;

  ToolData* toolData(int viewportIndex);
  // Whether the data is still one of the viewports'.
  bool holdsToolData(const ToolData* data) const;
  const ToolData* toolData(int viewportIndex) const;
  // The selected text box or picture of every viewport: one at a time, as
  // the object store hides one.
  AutoExtractObjectTransform& objectTransform() const { return *_objects; }
  std::shared_ptr<TextOrPictureEx> selectedDrawObject() const;
  void _clearSelectedDrawObject(PdfViewerController* controller = nullptr);
  ToolAutoExtractToolbar& toolbar() const { return *_toolBarControl; }
  bool isMagnifierShowing() const;
  tk::Rx<std::optional<QPointF>> magnifierPosition;

  // Geometry, for the bars and the tests.
  // The part of the pages the viewer shows, as one document rectangle;
  // the zero rectangle when it shows none.
  QRectF _getVisablePdfRect(const PdfViewerController& controller) const;
  // The rectangle of rectStart and rectEnd cut into one piece per page.
  std::vector<RectExtractData> _getRectExtractData(const PdfViewerController& controller,
                                                   const ToolData& data) const;
  // The text selected on the viewer's pages, in page order, as stored pieces.
  static std::vector<TextExtractData> _selectedTextExtractData(const PdfViewerController& controller);
  static bool _isSameRectExtractData(const std::vector<RectExtractData>& a, const std::vector<RectExtractData>& b);
  ToolAutoExtractToolbar::Anchors _caculateSelectedBarPos(const PdfViewerController& controller,
                                                          const DocCardContent& content) const;
  std::optional<ToolAutoExtractToolbar::Anchors> _calculateRectExtractToolbarPos(
      const PdfViewerController& controller, const DocCardContent& content) const;
  std::vector<std::shared_ptr<HyperLink>> _calLinkInCardContent(const QString& filePathName,
                                                                const std::vector<TextExtractData>& extractData,
                                                                const QString& extractText) const;
  void _hightLightCard(const DocCardContent& content, QPainter& canvas, const QRectF& pageRect,
                       const PageInfo& page, const PdfViewerController& controller, bool darkMode,
                       std::optional<QPainter::CompositionMode> blendMode = std::nullopt, bool drawHandles = true,
                       bool drawHighlight = true, bool drawRectSelectionFrame = false) const;

 private:
  using Boxes = std::vector<std::shared_ptr<PdfTextRenderBox3>>;

  // Workers and viewports.
  void _inialToolData(const std::vector<std::optional<StudyDocument>>& documents);
  void _handleUndoRedoRevision();
  void _clearTextSelection(const PdfViewerController& controller);
  void _clearAllTextSelection();
  void _clearRectExtractEditState(ToolData& data);
  void _cancelTouchTimer(ToolData& data);
  void _repaint(PdfViewerController& controller) const;
  bool _hasContinuousTarget() const;
  bool _isPageExiting() const;

  // Presses.
  bool _startObjectGesture(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                           const QString& filePathName, PdfViewerController& controller, int viewportIndex,
                           ToolData& data);
  bool _isClickDrawObject(const StudySet& studySet, const QString& filePathName, QPointF global,
                          PdfViewerController& controller, const ToolData& data);
  void _followObjectState(SingleObjectTransformState state);
  std::optional<int> _viewportOf(const ToolData& data) const;
  void _startExtracting(QWidget* context, ToolData& data, QPointF global, PdfViewerController& controller,
                        bool showMagnifier);
  bool _checkIsClick(const DrawingPointerEvent& up, const ToolData& data) const;
  void _handleClick(QWidget* context, const StudySet& studySet, const QString& filePathName, QPointF global,
                    PdfViewerController& controller, ToolData& data);
  std::optional<Tape> _isClickTape(const PdfViewerController& controller, QPointF global,
                                   const QString& filePathName) const;
  QCoro::Task<void> _toggleTapeAsync(Tape tape, std::shared_ptr<PdfViewerController> viewer);
  QCoro::Task<void> _offerPasteAsync(QPointer<QWidget> context, QPointF global, QString filePathName,
                                     std::shared_ptr<PdfViewerController> viewer);

  // Magnifier.
  void _showMagnifier(QWidget* context);
  void _hideMagnifier();

  // Text.
  static Boxes _boxesOf(const PdfViewerController& controller);
  static std::shared_ptr<PdfTextRenderBox3> _boxAt(const PdfViewerController& controller, QPointF global);
  static std::shared_ptr<PdfTextRenderBox3> _boxOfPage(const PdfViewerController& controller, int pageNumber);
  static TextExtractData _toTextExtractData(const SelectionInfo& info, const PageInfo& page);
  void _extendTextSelection(const ToolData& data, QPointF global, const PdfViewerController& controller);
  void _finishTextSelection(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                            const QString& filePathName, PdfViewerController& controller, ToolData& data);
  // Only a selected extract of this viewer's document has handles here.
  bool _isOnSelectionStart(QPointF global, const PdfViewerController& controller, const QString& filePathName) const;
  bool _isOnSelectionEnd(QPointF global, const PdfViewerController& controller, const QString& filePathName) const;
  bool _isOnTextHandle(QPointF global, const PdfViewerController& controller, const QString& filePathName,
                       bool start) const;
  void _startTextHandleDrag(ToolData& data, bool startHandle);
  void _dragTextHandle(ToolData& data, QPointF global, PdfViewerController& controller);
  void _finishTextHandleDrag(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                             const QString& filePathName, PdfViewerController& controller, ToolData& data);

  // Rectangles.
  std::optional<QPointF> _clampedDocumentPoint(QPointF global, const PdfViewerController& controller) const;
  void _finishRect(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                   const QString& filePathName, PdfViewerController& controller, ToolData& data);
  std::shared_ptr<DocCardWithDetail> _buildPendingCard(const StudySet& studySet, const QString& filePathName,
                                                       const PdfViewerController& controller,
                                                       std::vector<RectExtractData> pieces) const;
  bool _tryStartRectExtractHandleDrag(QPointF global, const PdfViewerController& controller, ToolData& data,
                                      const QString& filePathName);
  std::optional<SelectionHandle> _getRectExtractHandleAtPoint(QPointF global, const PdfViewerController& controller,
                                                              const QRectF& rect) const;
  static void _assignRectExtractDragPoints(ToolData& data, const QRectF& rect, QPointF moving);
  void _updateRectExtractDragPreview(ToolData& data, QPointF point, const PdfViewerController& controller);
  void _finishRectHandleDrag(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                             const QString& filePathName, PdfViewerController& controller, ToolData& data);
  struct RectEditSave;
  QCoro::Task<void> _saveRectHandleDragAsync(RectEditSave save);
  void _showSelectedCardToolbarForRect(QWidget* context, QPointF global, const StudySet& studySet,
                                       const QString& filePathName, PdfViewerController& controller,
                                       const DocCardContent& content);

  // Painting.
  void _drawTextPreview(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                        const PdfViewerController& controller, const ToolData& data, bool darkMode) const;

  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<CommandManager> _commands;
  std::shared_ptr<HyperLinkController> _links;
  std::shared_ptr<AutoExtractStyleController> _styles;
  std::shared_ptr<ContinuousExtractController> _continuous;
  std::shared_ptr<TapeController> _tapes;
  std::shared_ptr<DocumentLayerController> _layers;
  std::shared_ptr<ToolAutoExtractToolbar> _toolBarControl;
  std::unique_ptr<ToolHyperLinkPreview> _hyperLinkPreview;
  std::shared_ptr<AutoExtractObjectTransform> _objects;
  // The viewport whose gesture the object selection follows.
  int _objectViewport = -1;

  QPointer<CustomMagnifier> _magnifier;
  tk::Subscription _magnifierFollower;
  tk::Subscription _flagWorker;
  tk::Subscription _undoRedoWorker;
  tk::Subscription _continuousWorker;
  tk::Subscription _continuousSessionWorker;
  std::map<int, std::unique_ptr<ToolData>> toolDataByViewport;
};
