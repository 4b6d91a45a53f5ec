#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/state_machine/tool_base.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CanvasDrawObjectPainter;
class CommandManager;
class DocumentController;
class DocumentLayerController;
class DrawObjectController;
class FloatingToolBar;
class PdfLayoutController;
class TextEditorController;
class TextEditorOverlay;
class TextOrPictureInfo;

enum class SingleObjectTransformState { none, draggingDrawObjectOrEditing, resizingDrawObject, textEditing };
enum class SingleObjectClickType { none, drawObject, resize };
enum class SingleObjectSelectionHandle { topLeft, topRight, bottomLeft, bottomRight, rotate };

// The page tool that works on one text box or picture at a time: a tap
// selects the topmost object, a frame with corner and rotate handles and a
// floating tool bar appear; dragging moves, a corner scales uniformly about
// the opposite corner, the rotate handle turns; a tap on a selected text box
// edits it in place. Every finished change goes through the command manager.
// While selected, the stored object is hidden and a painter of a working
// copy is moved instead; the record changes only through the commands.
//
// The base of the tools that differ only in what an empty tap does (add
// text, add picture, add tape) and of the pen, which reaches the selection
// through a pen tap. Only objects placed on PDF pages are handled.
class ToolSingleDrawObjectTransform : public ToolBase, public std::enable_shared_from_this<ToolSingleDrawObjectTransform> {
 public:
  // The controllers are found in the container.
  ToolSingleDrawObjectTransform();
  ~ToolSingleDrawObjectTransform() override;

  PageToolKind kind() const override { return PageToolKind::singleObjectTransform; }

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

  // What a tap that hit no object does; selectionCleared tells that the tap
  // ended a selection.
  virtual void handleEmptyTap(QWidget* context, QPointF globalPoint, PdfViewerController& controller,
                              bool selectionCleared) {}

  void selectObject(std::shared_ptr<TextOrPictureEx> object, const StudySet& studySet, PdfViewerController& controller);
  void clearSelectedObject(PdfViewerController* controller = nullptr);
  // Sets activeHandle.
  SingleObjectClickType isPointDownOnDrawobjectSelected(QPointF globalPoint, PdfViewerController& controller);
  // The newest object under the point on a visible layer; null when none,
  // or when the first hit lies on a locked layer.
  std::shared_ptr<TextOrPictureEx> getSingleObjectAtClick(QPointF globalPoint, PdfViewerController& controller,
                                                          const QString& filePathName,
                                                          bool includeLockedPicture = false) const;
  struct PointInPdf {
    int pageNumber = 0;
    QString text;
    QPointF point;
  };
  // The stored page number under the point and the point in that page's
  // default coordinates; page 0 when no page is under it.
  PointInPdf getPointInPdf(QPointF globalPoint, PdfViewerController& controller) const;
  // The press that ends with this event was a tap.
  bool checkIsClick(const DrawingPointerEvent& up) const;
  // The object tool bar of a tapped picture.
  virtual void showSelectionToolbarIfNeeded(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                            PdfViewerController& controller);
  void hideTextEditingOverlay();
  // An empty text box whose top-left corner is the tapped point.
  void showAddTextView(QWidget* context, QPointF globalPoint, PdfViewerController& controller);
  std::shared_ptr<PdfViewerController> findSelectionPdfViewerController(const QString& filePathName) const;

  // Written through setTransformState only.
  SingleObjectTransformState transformState = SingleObjectTransformState::none;
  std::shared_ptr<TextOrPictureEx> selectedObject;
  std::shared_ptr<TextOrPictureEx> selectedObjectCopy;
  std::optional<SingleObjectSelectionHandle> activeHandle;
  std::optional<QPointF> selectionCenter;
  int selectionPageNumber = 0;
  double selectionWidth = 0;
  double selectionHeight = 0;
  double selectionRotation = 0;
  double textScale = 1;
  // The editor and the tool bar currently shown, for hosts and tests.
  TextEditorController* textEditorControllerForTest() const { return textEditorController.get(); }
  FloatingToolBar* toolbarForTest() const;
  // Puts the object's text on the system clipboard, or its picture's bytes,
  // and the object itself on the application's clipboard.
  QCoro::Task<void> copySelectedAsync(TextOrPictureInfo record);

 protected:
  void setTransformState(SingleObjectTransformState state);
  virtual void transformStateChanged() {}
  // A move, resize or text edit has been stored and the object selected
  // again as stored: shows the object tool bar.
  virtual void selectionSettled(QWidget* context, QPointF globalPoint, const QString& filePathName,
                                PdfViewerController& controller);

  std::shared_ptr<CommandManager> commandManager;
  std::shared_ptr<DocumentLayerController> layerController;
  std::shared_ptr<DocumentController> documentController;
  std::shared_ptr<DrawObjectController> drawObjectController;
  QPointF pointerDownPosition;
  qint64 pointerDownTime = 0;

 private:
  // Geometry of the stored record on the viewer's pages.
  std::optional<QPointF> getDrawObjectCenterInDocument(const TextOrPictureInfo& record,
                                                       const PdfViewerController& controller) const;
  std::optional<QPointF> getDrawObjectTopLeftGlobal(const TextOrPictureInfo& record,
                                                    const PdfViewerController& controller) const;
  std::optional<int> viewPositionOfStoredPage(const PdfViewerController& controller, qint64 pageNumber) const;
  QRectF selectionFrame() const;
  bool isPointInObjectObb(QPointF documentPoint, const TextOrPictureEx& object,
                          const PdfViewerController& controller) const;
  bool isPointInSelectionBound(QPointF globalPoint, const PdfViewerController& controller) const;
  std::optional<SingleObjectSelectionHandle> getHandleAtPoint(QPointF globalPoint,
                                                              const PdfViewerController& controller) const;
  std::optional<QPointF> handlePointInDocument(std::optional<SingleObjectSelectionHandle> handle, double zoom) const;

  void syncSelectionFromSelectedObject(const PdfViewerController& controller);
  void prepareTempPainterForSelected(PdfViewerController& controller);
  void disposeTempPainter();
  void hideSelectedObject(PdfViewerController& controller);
  void restoreSelectedVisible(PdfViewerController* controller);
  void clearSelectionBounds();
  void _releaseObjectTransformPan();
  bool _ensureLayerUnlocked(const QString& layerId);
  bool _ensureSelectedObjectEditable(PdfViewerController& controller);
  double resizeRatio() const;
  // A resize by factor: a text painter scales, a picture painter grows.
  void updateTempPainterScale(double factor);

  void cacheSelectionBoundsWhenTransformStart(double zoom);
  void handleResizingOrRotating(QPointF globalPoint, PdfViewerController& controller);
  QCoro::Task<void> applySelectionTransformAsync(QString filePathName, std::shared_ptr<PdfViewerController> controller);
  // The frame synced again from the stored record; false when it is gone.
  bool selectStoredObjectAgain(const QString& id, const QString& filePathName, PdfViewerController& controller);
  QCoro::Task<void> finishGestureAsync(QPointer<QWidget> context, QPointF globalPoint, QString filePathName,
                                       std::shared_ptr<PdfViewerController> controller);
  void drawSelectedObjectTransforming(QPainter& canvas, bool invertCanvasColors, double zoom) const;
  void handleUndoRedoRevision();
  std::shared_ptr<PdfViewerController> sharedViewer(PdfViewerController& controller, const QString& filePathName) const;

  // The object tool bar and text editing.
  void removeToolbar();
  // Closes an open editor so that what was typed is kept.
  void commitTextEditing();
  void showSelectedDrawObjectToolbar(QWidget* context, QPointF center, const QString& filePathName,
                                     PdfViewerController& controller, double width, double height);
  QCoro::Task<void> handleSelectedToolTap(QString label, QString filePathName,
                                          std::shared_ptr<PdfViewerController> controller);
  // Tells the user when the command fails.
  QCoro::Task<void> addTextBoxAsync(TextOrPictureInfo record);
  void openSelectedTextEditor(QWidget* context, const StudySet& studySet, const QString& filePathName,
                              QPointF globalPoint, PdfViewerController& controller);
  QCoro::Task<void> finishSelectedTextEditAsync(QPointer<QWidget> context, StudySet studySet, QString filePathName,
                                                QPointF globalPoint, std::shared_ptr<PdfViewerController> controller,
                                                StyledCharacterList characters, QSizeF size);
  using TextEditDone = std::function<void(StyledCharacterList characters, QSizeF size)>;
  void showTextEditingOverlay(QWidget* context, TextEditDone onDone, QSizeF size,
                              const StyledCharacterList& characters, double zoom, QPointF topLeft,
                              std::optional<QPointF> initialLocalPos = std::nullopt, double rotationRadians = 0);

  std::shared_ptr<PdfLayoutController> layoutController;
  PdfViewerController* transformPanController = nullptr;
  tk::Subscription undoRedoWorker;
  QPointer<TextEditorOverlay> textEditingEntry;
  QPointer<FloatingToolBar> toolbarEntry;
  std::shared_ptr<TextEditorController> textEditorController;
  bool isActive = false;
  std::unique_ptr<CanvasDrawObjectPainter> tempPainter;
  QPointF dragOffset;
  double startWidth = 0;
  double startHeight = 0;
  double startRotation = 0;
  std::optional<QPointF> startHandlePoint;
  std::optional<QPointF> startCenter;
};
