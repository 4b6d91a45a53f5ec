/*
 * Builds up to three tabs from the controllers it finds and keeps the outline and bookmark views
 * on the active document. Each change of the document controller's state runs
 * _followActiveDocument, which passes the document on only when its file name differs from the
 * last one. A view whose controller is absent stays null, and the methods test for that before
 * they use it.
 */
#include "pages/study/study_document_side_panel.h"

#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/document_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/study_document_bookmark_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "controllers/text_search_controller.h"
#include "pages/command/command_manager.h"
#include "pages/command/registered_controller.h"
#include "pages/study/study_document_bookmark_view.h"
#include "pages/study/study_document_outline_view.h"
#include "pages/study/text_search_view.h"

#include <QTabWidget>
#include <QVBoxLayout>

StudyDocumentSidePanel::StudyDocumentSidePanel(QWidget* parent) : QWidget(parent), _tabs(new QTabWidget(this)) {
  setObjectName(QStringLiteral("study_document_side_panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _tabs->setObjectName(QStringLiteral("study_document_side_tabs"));
  _tabs->setDocumentMode(true);
  layout->addWidget(_tabs);
  const auto documents = registeredController<DocumentController>();
  const auto commands = registeredController<CommandManager>();
  if (const auto outlines = registeredController<StudyDocumentOutlineController>()) {
    _outline = new StudyDocumentOutlineView(_tabs, outlines, documents, commands);
    _tabs->addTab(_outline, QStringLiteral("大纲"));
  }
  if (const auto bookmarks = registeredController<StudyDocumentBookmarkController>()) {
    _bookmarks = new StudyDocumentBookmarkView(_tabs, bookmarks, documents, commands);
    _tabs->addTab(_bookmarks, QStringLiteral("书签"));
  }
  if (const auto search = registeredController<TextSearchController>()) {
    _search = new TextSearchView(_tabs, search, documents, registeredController<InfiniteCanvasController>(),
                                 registeredController<StudyDetailVisualController>(),
                                 registeredController<BeautifiedHandwritingRecognitionService>());
    _tabs->addTab(_search, QStringLiteral("搜索"));
  }
  if (documents) {
    _documentsChanged = documents->stateRevision.subscribe([this](qint64) { _followActiveDocument(); });
    // Called once directly so that a document already active at construction is shown without
    // waiting for the next state change.
    _followActiveDocument();
  }
}

void StudyDocumentSidePanel::_followActiveDocument() {
  const auto documents = registeredController<DocumentController>();
  const std::optional<StudyDocument> active = documents ? documents->activatedDocument() : std::nullopt;
  const std::optional<QString> name = active ? std::optional<QString>(active->filePathName) : std::nullopt;
  // State revisions also come for other reasons; without this test each would reload the outline.
  // Two empty names are equal too, so starting without a document passes nothing on.
  if (name == _shownFilePathName) return;
  _shownFilePathName = name;
  if (_outline) _outline->showDocument(active);
  // The search view is not told here; it was given the document controller itself.
  if (_bookmarks) _bookmarks->showDocument(active);
}

void StudyDocumentSidePanel::showTab(Tab tab) {
  // The casts give the three view types the common type that the conditional expression needs.
  QWidget* page = tab == Tab::outline ? static_cast<QWidget*>(_outline)
                  : tab == Tab::bookmarks ? static_cast<QWidget*>(_bookmarks)
                                          : static_cast<QWidget*>(_search);
  // Asking for an absent tab leaves the current one in place.
  if (page) _tabs->setCurrentWidget(page);
}

void StudyDocumentSidePanel::showSearch() {
  // The tab is brought to the front first, because a field on a hidden page cannot take the focus.
  showTab(Tab::search);
  if (_search) _search->focusSearchField();
}
