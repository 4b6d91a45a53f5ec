#pragma once

#include "database/models/study_set.h"
#include "utils/drawing_pointer_event.h"

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class PageInfo;
class PdfViewerController;
class QWidget;
struct Tape;
struct TextOrPictureEx;

// What the page view needs to know of a tool besides the operations below:
// the pan gate and the cursor differ by kind.
// pen stands for the drawing tool of every drawing tool type, erasers
// included.
enum class PageToolKind { other, singleObjectTransform, pen, lasso, laserPointer, tape, extraction, addText, addPicture };

// A page tool: turns the pointer events of the document pages into
// selections and edits and paints its own transient state on the pages.
// One tool serves every page view of the workspace at once, so every call
// that concerns a view names its document and viewport; tools keep their
// per-view state by viewport index.
//
// Calling order a tool can rely on:
// - The host calls leave on the old tool, makes the new one current, calls
//   its entry and then the tool-change listeners; setting the same tool
//   again repeats leave and entry.
// - Per view and pointer: pointerDown, any number of pointerMove, then one
//   pointerUp or pointerCancel. Ruler pointers and pointers of a shortcut
//   gesture never arrive (a suppressed down arrives as a cancel of the same
//   pointer); a press on a locked picture arrives late, only once it moved
//   more than 10 pixels; after a native PDF link took a tap a cancel with
//   pointer id 0 replaces the up; moves and ups of pointers the tool never
//   saw go down can arrive and are to be ignored.
// - draw runs inside every paint of every visible page and must not change
//   what the tool shows.
// - A selection hand-over asks supportsInjectedSingleSelection, then calls
//   clearSelectionState and injectSingleSelection.
//
// Every operation has an empty default: a tool overrides what it needs.
class ToolBase {
 public:
  virtual ~ToolBase() = default;

  virtual PageToolKind kind() const { return PageToolKind::other; }

  virtual void entry() {}
  virtual void leave() {}

  // context is the overlay widget of the view that sends the event.
  virtual void pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                           const QString& filePathName, PdfViewerController& controller, int viewportIndex) {}
  virtual void pointerMove(const DrawingPointerEvent& event, const QString& filePathName,
                           PdfViewerController& controller, int viewportIndex) {}
  virtual void pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                         const QString& filePathName, PdfViewerController& controller, int viewportIndex) {}
  virtual void pointerCancel(const DrawingPointerEvent& event) {}
  // A key event on the view's keyboard focus.
  virtual void keyEvent() {}

  virtual void draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
                    PdfViewerController& controller, int viewportIndex, bool invertCanvasColors = false,
                    bool darkMode = false) const {}
  virtual void drawUnderText(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                             const QString& filePathName, PdfViewerController& controller, int viewportIndex,
                             QPainter::CompositionMode blendMode, bool darkMode) const {}
  // In viewport coordinates, over the whole view.
  virtual void drawViewportOverlay(QPainter& canvas, QSizeF viewportSize, const QString& filePathName,
                                   PdfViewerController& controller, int viewportIndex, bool darkMode,
                                   bool invertCanvasColors) const {}

  virtual void clearSelectionState(PdfViewerController& controller, int viewportIndex) {}
  virtual bool supportsInjectedSingleSelection() const { return false; }
  virtual void injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                                     std::shared_ptr<TextOrPictureEx> object) {}

  // The tapes the page shows while the tool is current, when they differ
  // from the stored ones (an eraser cutting them): true with tapes filled.
  virtual bool previewTapesForPage(const QString& filePathName, qint64 pageNumber, int viewportIndex,
                                   std::vector<Tape>& tapes) const {
    return false;
  }

  // The extraction tool blocks panning of a viewport while it works there.
  virtual bool blocksPan(int viewportIndex) const { return false; }
  // The extraction tool cancels what it does when a native link takes a tap.
  virtual void cancelActiveInteraction() {}
};
