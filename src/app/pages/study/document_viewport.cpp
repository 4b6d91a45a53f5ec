/*
 * Shows one document at a time from a stack of widgets: a placeholder, page views and canvases,
 * the latter two keyed by file path. The method sync brings in outside state: it stores it, drops
 * widgets of closed tabs, makes what is lacking and selects what to show. A canvas is made at
 * once, while a page view waits for a file lookup in a coroutine and joins the stack later. The
 * frame, close button, badge and drop overlay lie outside the layout and are placed by hand on
 * each sync and resize. User actions leave through hooks, which may be empty.
 */
#include "pages/study/document_viewport.h"

#include "controllers/document_controller.h"
#include "base/registered_controller.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/continuous_extract_stop_button.h"
#include "pages/study/document_zoom_badge.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_document_drag.h"
#include "toolkit/async/detach.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kActiveFrame = 0xFF2196F3;

// A label column centred in the viewport.
QWidget* centredMessage(const QString& name, const QString& title, const QString& line) {
  // The panel has no parent yet; it gets one when the caller adds it to the stack. The stretches
  // above and below the labels share the spare height and so keep them in the middle.
  auto* panel = new QWidget;
  panel->setObjectName(name);
  auto* column = new QVBoxLayout(panel);
  column->addStretch();
  auto* icon = new QLabel(panel);
  icon->setPixmap(studyDetailIcon(StudyDetailIcon::addDocument, QColor(QRgb(0xFF7A849D)), 64).pixmap(64, 64));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  auto* heading = new QLabel(title, panel);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600;"));
  column->addWidget(heading);
  auto* detail = new QLabel(line, panel);
  detail->setAlignment(Qt::AlignCenter);
  detail->setStyleSheet(QStringLiteral("font-size: 13pt;"));
  column->addWidget(detail);
  column->addStretch();
  return panel;
}

// Runs the action on a click anywhere on the widget.
class ClickArea : public QObject {
 public:
  // Being a child of its target, the filter is destroyed together with it, so nobody has to keep
  // the pointer.
  ClickArea(QWidget* target, std::function<void()> action) : QObject(target), _action(std::move(action)) {
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Acts on the release of whichever mouse button, and returns false so that the target still
    // handles the event itself.
    if (event->type() == QEvent::MouseButtonRelease && _action) _action();
    return false;
  }

 private:
  std::function<void()> _action;
};

}  // namespace

// The stack is the only widget in the layout. The others are plain children laid over it, so they
// have no useful geometry until _placeOverlays runs.
DocumentViewport::DocumentViewport(QWidget* parent, Hooks hooks) : QWidget(parent), _hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("document_viewport"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _stack = new QStackedWidget(this);
  layout->addWidget(_stack);
  _placeholder = _buildPlaceholder();
  _stack->addWidget(_placeholder);
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("document_viewport_frame"));
  // The frame covers the whole viewport when shown, so without this attribute it would take the
  // clicks meant for the document below.
  _frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  _frame->setStyleSheet(QStringLiteral("#document_viewport_frame { border: 1.5px solid #2196F3; background: transparent; }"));
  _frame->hide();
  _close = new QToolButton(this);
  _close->setObjectName(QStringLiteral("document_viewport_close"));
  _close->setToolTip(QStringLiteral("关闭视图"));
  _close->setAutoRaise(true);
  _close->setIcon(studyDetailIcon(StudyDetailIcon::close, QColor(kActiveFrame), 16));
  _close->hide();
  // The index is read at the time of the click, since sync may have given this viewport another
  // number after construction.
  connect(_close, &QToolButton::clicked, this, [this] {
    if (_hooks.close) _hooks.close(_index);
  });
  // The number 0 is a starting value; sync passes on the real index.
  _badge = new DocumentZoomBadge(this, 0);
  _continuousStop = new ContinuousExtractStopButton(this);
  _dropZone = new DocumentDropZoneOverlay(this);
  setAcceptDrops(true);
}

void DocumentViewport::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends move and drop events only after the enter event was accepted, so a drag without a
  // document path ends here.
  if (StudyDocumentDrag::filePathNameOf(*event->mimeData())) event->acceptProposedAction();
}

void DocumentViewport::dragMoveEvent(QDragMoveEvent* event) {
  if (!StudyDocumentDrag::filePathNameOf(*event->mimeData())) return;
  // Without the hook the viewports count as side by side.
  const bool stacked = _hooks.isStacked && _hooks.isStacked();
  _dropZone->show(documentDropZoneAt(event->position(), size(), _count, stacked), stacked);
  event->acceptProposedAction();
}

void DocumentViewport::dragLeaveEvent(QDragLeaveEvent*) { _dropZone->show(DocumentDropZone::none, false); }

void DocumentViewport::dropEvent(QDropEvent* event) {
  const auto key = StudyDocumentDrag::filePathNameOf(*event->mimeData());
  // The zone is read before the overlay is set back to none, because the drop goes to the zone
  // last shown to the user.
  const DocumentDropZone zone = _dropZone->zone();
  _dropZone->show(DocumentDropZone::none, false);
  if (!key || zone == DocumentDropZone::none) return;
  event->acceptProposedAction();
  if (_hooks.dropDocument) _hooks.dropDocument(_index, zone, *key);
}

QWidget* DocumentViewport::_buildPlaceholder() {
  QWidget* panel = centredMessage(QStringLiteral("document_placeholder"), QStringLiteral("当前还没有文档"),
                                  QStringLiteral("点击这里添加 PDF、空白pdf或zeri"));
  new ClickArea(panel, [this] {
    if (_hooks.addDocument) _hooks.addDocument();
  });
  return panel;
}

// Call this after each change of the tabs, the split or the active viewport. The members are set
// first because the steps below, and a page view still being created, read them instead of the
// arguments.
void DocumentViewport::sync(int index, int count, bool isActive, const std::vector<StudyDocument>& opened,
                            const std::optional<StudyDocument>& shown) {
  _index = index;
  _count = count;
  _isActive = isActive;
  _shown = shown;
  // Views of closed tabs go with their viewers.
  for (auto view = _views.begin(); view != _views.end();) {
    const bool open = std::any_of(opened.begin(), opened.end(),
                                  [&](const StudyDocument& d) { return d.filePathName == view->first; });
    if (open) {
      ++view;
      continue;
    }
    // The map entry goes at once, so no later lookup finds the view, while the object itself lives
    // on until the event loop deletes it.
    view->second->deleteLater();
    view = _views.erase(view);
  }
  for (auto& [key, view] : _views) {
    PdfViewSettings settings = view->settings();
    const bool visible = shown && shown->filePathName == key;
    // Views whose index and active state already fit are left alone, so a repeated sync passes
    // them no new settings.
    if (settings.viewportIndex == index && settings.isActive == visible) continue;
    settings.viewportIndex = index;
    settings.isActive = visible;
    view->setSettings(settings);
  }
  // _creating covers the time between the start of the lookup and the entry in _views. Two syncs
  // in quick succession for the same document therefore start one task, not two.
  if (shown && shown->type == DocumentType::pdf && !_views.contains(shown->filePathName) &&
      !_creating.contains(shown->filePathName)) {
    tk::detach(_createViewAsync(*shown), QStringLiteral("opening a page view"));
  }
  _syncCanvases(opened);
  _badge->setViewport(index);
  _showCurrent();
  _placeOverlays();
}

// The document is taken by value because the coroutine outlives the caller's reference. Everything
// after the wait must reckon with changed members or a destroyed viewport.
QCoro::Task<void> DocumentViewport::_createViewAsync(StudyDocument document) {
  QPointer<DocumentViewport> self(this);
  const QString key = document.filePathName;
  _creating.insert(key);
  const auto file = co_await document.pdfFileAsync();
  // The viewport may have been deleted during the wait; no member may be touched before this
  // check.
  if (!self) co_return;
  _creating.erase(key);
  const auto documents = registeredController<DocumentController>();
  if (!documents || _views.contains(key)) co_return;
  // The index and the shown document are read here, after the wait, so the view starts with the
  // latest state. If the lookup gave no file, the path is empty and the view is still made.
  PdfViewSettings settings{.filePath = file.value_or(QString()),
                           .kuotuLeft = int(document.kuotuLeft),
                           .kuotuRight = int(document.kuotuRight),
                           .kuotuTop = int(document.kuotuTop),
                           .kuotuBottom = int(document.kuotuBottom),
                           .pageOrder = document.pageOrder ? std::optional(std::vector<QString>(document.pageOrder->begin(),
                                                                                               document.pageOrder->end()))
                                                           : std::nullopt,
                           .pageMargins = document.pageMargins,
                           .viewportIndex = _index,
                           .isActive = _shown && _shown->filePathName == key,
                           .filePathName = key,
                           .studySet = documents->currentStudySet()};
  auto* view = new PdfView(settings, documents->getOrCreatePdfViewerController(key, _index),
                           _hooks.environmentFor ? _hooks.environmentFor(key) : PdfView::Environment{}, _stack);
  view->setObjectName(QStringLiteral("document_pdf_view"));
  _stack->addWidget(view);
  _views[key] = view;
  // Selects by _shown, not by the new view: if the user went to another document meanwhile, the
  // finished view stays hidden in the stack.
  _showCurrent();
}

void DocumentViewport::_syncCanvases(const std::vector<StudyDocument>& opened) {
  for (auto canvas = _canvases.begin(); canvas != _canvases.end();) {
    const bool open = std::any_of(opened.begin(), opened.end(),
                                  [&](const StudyDocument& d) { return d.filePathName == canvas->first; });
    // A canvas gets its viewport number at construction, so one with a different number is deleted
    // here and, if it is the shown document, built again below.
    if (open && canvas->second->params().viewportId == _index) {
      ++canvas;
      continue;
    }
    delete canvas->second;
    canvas = _canvases.erase(canvas);
  }
  if (!_shown || _shown->type != DocumentType::infiniteCanvas || _canvases.contains(_shown->filePathName)) return;
  auto* canvas = new InfiniteCanvasView({.filePathName = _shown->filePathName, .viewportId = _index}, _stack);
  _stack->addWidget(canvas);
  _canvases[_shown->filePathName] = canvas;
}

// Null without a shown document, and also when that document has no canvas, as with a PDF.
InfiniteCanvasView* DocumentViewport::shownCanvas() const {
  if (!_shown) return nullptr;
  const auto found = _canvases.find(_shown->filePathName);
  return found == _canvases.end() ? nullptr : found->second;
}

PdfView* DocumentViewport::shownView() const {
  if (!_shown) return nullptr;
  const auto found = _views.find(_shown->filePathName);
  return found == _views.end() ? nullptr : found->second;
}

bool DocumentViewport::showsPlaceholder() const { return _stack->currentWidget() == _placeholder; }

// While a page view is still being created neither lookup finds anything, and the stack keeps its
// current widget until _createViewAsync calls this again.
void DocumentViewport::_showCurrent() {
  if (!_shown) {
    _stack->setCurrentWidget(_placeholder);
  } else if (InfiniteCanvasView* canvas = shownCanvas()) {
    _stack->setCurrentWidget(canvas);
  } else if (PdfView* view = shownView()) {
    _stack->setCurrentWidget(view);
  }
}

// Frame and close button appear from two viewports on, the frame just for the active one. The
// button keeps 5 pixels from the top and right edges: at a width of 800 its left edge is 800 - 5 -
// 24 = 771.
void DocumentViewport::_placeOverlays() {
  const bool split = _count >= 2;
  _frame->setGeometry(rect());
  _dropZone->setGeometry(rect());
  _frame->setVisible(split && _isActive);
  _close->setGeometry(width() - 5 - 24, 5, 24, 24);
  _close->setVisible(split);
  // The order matters: the close button is raised after the frame so that it lies above it.
  _frame->raise();
  _close->raise();
  // The badge centres itself by the parent's width, so it has to be refreshed after a resize too.
  _badge->refresh();
  _continuousStop->place();
}

void DocumentViewport::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeOverlays();
}

void DocumentViewport::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(QRgb(0xFFF3F5F9)));
}
