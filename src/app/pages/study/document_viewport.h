#pragma once

#include "database/models/study_document.h"
#include "pages/study/document_drop_zone.h"
#include "pages/study/pdf_view.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class ContinuousExtractStopButton;
class DocumentZoomBadge;
class InfiniteCanvasView;
class QStackedWidget;
class QToolButton;

// One split viewport of the document pane: a page view per open tab it has
// shown (kept while hidden, so that its view and page images stay), the
// placeholder of a viewport without a document or of a canvas, and, with
// two or more viewports, its close button and the frame of the active one.
class DocumentViewport : public QWidget {
 public:
  struct Hooks {
    std::function<PdfView::Environment(const QString& filePathName)> environmentFor;
    std::function<void(int viewport)> close;
    std::function<void()> addDocument;
    std::function<bool()> isStacked;
    // A document dragged from the tab strip was dropped on this viewport.
    std::function<void(int viewport, DocumentDropZone zone, const QString& filePathName)> dropDocument;
  };

  DocumentViewport(QWidget* parent, Hooks hooks);

  void sync(int index, int count, bool isActive, const std::vector<StudyDocument>& opened,
            const std::optional<StudyDocument>& shown);
  int index() const { return _index; }
  // The page view of the shown document, once its file was found.
  PdfView* shownView() const;
  // The canvas of the shown canvas document.
  InfiniteCanvasView* shownCanvas() const;
  bool showsPlaceholder() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QCoro::Task<void> _createViewAsync(StudyDocument document);
  QWidget* _buildPlaceholder();
  // A canvas per open canvas tab this viewport has shown; a canvas that
  // moved to another viewport index is made again for it.
  void _syncCanvases(const std::vector<StudyDocument>& opened);
  void _showCurrent();
  void _placeOverlays();

  Hooks _hooks;
  int _index = 0;
  int _count = 1;
  bool _isActive = false;
  std::optional<StudyDocument> _shown;
  QStackedWidget* _stack;
  QWidget* _placeholder;
  std::map<QString, PdfView*> _views;
  std::map<QString, InfiniteCanvasView*> _canvases;
  std::set<QString> _creating;
  QToolButton* _close;
  QWidget* _frame;
  DocumentZoomBadge* _badge;
  ContinuousExtractStopButton* _continuousStop;
  DocumentDropZoneOverlay* _dropZone;
};
