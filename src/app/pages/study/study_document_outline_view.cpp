/*
 * Lists the entries of a document outline as rows and turns the user's gestures into calls on the
 * outline controller or the command manager. Controller signals, a new query and a newly shown
 * document all end in _rebuild, which fills _parents and _rows, hands the row ids to the lazy list
 * and chooses between the list and a state widget. _buildRow reads both members by index later, so
 * they must be filled before the list gets its keys. The coroutines that wait for a dialog hold a
 * QPointer to the view and test it before they go on.
 */
#include "pages/study/study_document_outline_view.h"

#include "controllers/document_controller.h"
#include "controllers/study_document_outline_controller.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/cards/list_state_view.h"
#include "pages/study/cards/delete_confirm_dialog.h"
#include "pages/study/cards/pdf_outline_item_tile.h"
#include "pages/study/pdf_outline_add_dialog.h"
#include "pages/study/side_panel_action_button.h"
#include "pages/study/single_input_dialog.h"
#include "pages/study/study_detail_locate_helper.h"
#include "pages/widgets/lazy_tile_column.h"
#include "toolkit/async/detach.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

// _body is declared before _list in the class, so the stack already exists when the list is
// created as its child. Swapping the two declarations would pass on an uninitialized pointer.
StudyDocumentOutlineView::StudyDocumentOutlineView(QWidget* parent,
                                                   std::shared_ptr<StudyDocumentOutlineController> outlines,
                                                   std::shared_ptr<DocumentController> documents,
                                                   std::shared_ptr<CommandManager> commands)
    : QWidget(parent),
      _outlines(std::move(outlines)),
      _documents(std::move(documents)),
      _commands(std::move(commands)),
      _body(new QStackedWidget(this)),
      _list(new LazyTileColumn(_body, QMargins(0, 0, 0, 10), 0,
                               [this](QWidget* parent, int index) { return _buildRow(parent, index); })) {
  setObjectName(QStringLiteral("study_document_outline_view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* add = sidePanelActionButton(this, QStringLiteral("outline_add"), QStringLiteral("添加大纲"));
  layout->addLayout(sidePanelActionRow({add}));
  _list->setObjectName(QStringLiteral("outline_list"));
  _body->addWidget(_list);
  layout->addWidget(_body, 1);

  connect(add, &QToolButton::clicked, this, [this] { tk::detach(addEntryAsync(), QStringLiteral("adding an outline entry")); });
  // isLoading, currentStudySetId and currentFilePathName each feed the loading test in _rebuild,
  // so a change in one of them can swap the loading state for the rows or back. The revision
  // covers changes to the entries themselves.
  const auto rebuild = [this] { _rebuild(); };
  _subscriptions.push_back(_outlines->outlineRevision.subscribe([rebuild](qint64) { rebuild(); }));
  _subscriptions.push_back(_outlines->isLoading.subscribe([rebuild](bool) { rebuild(); }));
  _subscriptions.push_back(_outlines->currentStudySetId.subscribe([rebuild](const QString&) { rebuild(); }));
  _subscriptions.push_back(_outlines->currentFilePathName.subscribe([rebuild](const QString&) { rebuild(); }));
  // Shows what the controller already holds. With no document set yet, _holdsOtherDocument is
  // false and only isLoading can hide the rows.
  _rebuild();
}

std::vector<StudyDocumentOutlineTreeItem> StudyDocumentOutlineView::visibleOutlineItems(
    const StudyDocumentOutlineController& outlines) {
  std::vector<StudyDocumentOutlineTreeItem> rows;
  // Rows come depth first: everything deeper than a folded entry, up to
  // the next row at its depth or above, lies under it.
  std::optional<int> foldedDepth;
  for (auto& row : outlines.visibleTreeItems(QString())) {
    // A skipped row never reaches the next line, so a folded entry inside a folded branch cannot
    // replace the outer, shallower depth.
    if (foldedDepth && row.depth > *foldedDepth) continue;
    // Each kept row sets the depth anew. With A at depth 0, B folded at 1, C at 2 and D unfolded
    // at 1, B sets 1, C is skipped because 2 > 1, and D is kept and clears it. The id is read here
    // because the next line moves the row away.
    foldedDepth = outlines.collapsedIds().contains(row.outline.id) ? std::optional<int>(row.depth) : std::nullopt;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The text is kept as typed and trimmed only in _rebuild, so a query of blanks shows the folded
// tree just as an empty one does.
void StudyDocumentOutlineView::setQuery(const QString& query) {
  _query = query;
  _rebuild();
}

void StudyDocumentOutlineView::showDocument(const std::optional<StudyDocument>& document) {
  // Set before the load starts, because signals fired during the load rebuild the view and compare
  // the controller's document with this one.
  _document = document;
  if (document) tk::detach(_loadAsync(*document), QStringLiteral("loading an outline"));
  // Does not wait for the load: until the controller holds the new document's names, this shows
  // the loading state instead of the former document's rows.
  _rebuild();
}

// The document is taken by value because the coroutine runs on after showDocument has returned.
QCoro::Task<void> StudyDocumentOutlineView::_loadAsync(StudyDocument document) {
  const QPointer<StudyDocumentOutlineView> self(this);
  // This copy keeps the controller alive if the view is destroyed during a wait. Past the first
  // co_await only locals are used, no members.
  const auto outlines = _outlines;
  // Another document type, or no document controller to find the directory with, leaves no PDF to
  // pass on.
  if (document.type != DocumentType::pdf || !_documents) {
    co_await outlines->loadForDocumentAsync(document);
    co_return;
  }
  const StudySet studySet = _documents->currentStudySet();
  const QString directory = co_await studySet.directoryAsync();
  // The viewer's loaded document is shared; the PDF's own outline is read
  // from it when the document has no entries yet.
  const auto listenable =
      std::make_shared<PdfDocumentRefFile>(QDir(directory).filePath(document.filePathName))->resolveListenable();
  // The lambda borrows outlines and document by reference, which relies on this coroutine's frame
  // staying suspended until useDocument ends.
  const std::optional<bool> loaded =
      co_await listenable->useDocument([&](std::shared_ptr<PdfDocument> pdf) -> QCoro::Task<bool> {
        co_await outlines->loadForDocumentAsync(document, std::move(pdf));
        co_return true;
      });
  // The callback returns true when it finishes, so an empty result means it gave none; the outline
  // is then loaded without the PDF.
  if (!loaded) co_await outlines->loadForDocumentAsync(document);
}

// Both the study set and the file name count, so a file of the same name in another set is another
// document. With no shown document the answer is false.
bool StudyDocumentOutlineView::_holdsOtherDocument() const {
  return _document && (_outlines->currentStudySetId.value() != _document->studysetId ||
                       _outlines->currentFilePathName.value() != _document->filePathName);
}

void StudyDocumentOutlineView::_rebuild() {
  const QString query = _query.trimmed();
  _parents.clear();
  for (const auto& entry : _outlines->outlines())
    if (entry.parentId) _parents.insert(*entry.parentId);
  const bool loading = _outlines->isLoading.value() || _holdsOtherDocument();
  // Only the empty query goes through visibleOutlineItems; with a query the controller's matches
  // are taken as they come, whatever is folded.
  _rows = loading ? std::vector<StudyDocumentOutlineTreeItem>()
          : query.isEmpty() ? visibleOutlineItems(*_outlines)
                            : _outlines->visibleTreeItems(query);
  // Depth and folds come with the rows: every row is made afresh.
  for (const QString& id : _list->builtTiles().keys()) _list->discard(id);
  std::vector<QString> ids;
  for (const auto& row : _rows) ids.push_back(row.outline.id);
  // _rows must hold the new rows by now, since the list asks _buildRow for a tile by the position
  // of its key.
  _list->setKeys(std::move(ids));
  // The order of the tests matters: _rows is also empty while loading, and an empty list under a
  // query needs another message than an outline without entries.
  if (loading) {
    _showState(QStringLiteral("⌛"), QStringLiteral("正在读取大纲"),
               QStringLiteral("首次打开会从 PDF 内置目录导入，之后使用本地可编辑目录。"), true);
  } else if (_rows.empty() && !query.isEmpty()) {
    _showState(QStringLiteral("⌕"), QStringLiteral("没有匹配的大纲"), QStringLiteral("请尝试搜索其他目录名称或页码。"),
               false);
  } else if (_rows.empty()) {
    _showState(QStringLiteral("☰"), QStringLiteral("暂无大纲"),
               QStringLiteral("这个 PDF 没有内置目录，也还没有手动添加目录项。"), false);
  } else {
    _body->setCurrentWidget(_list);
  }
}

void StudyDocumentOutlineView::_showState(const QString& glyph, const QString& title, const QString& message,
                                          bool loading) {
  // The title identifies a state, so repeated rebuilds with the same outcome keep the widget. Two
  // states with different messages therefore need different titles.
  if (list_state_view::titleOf(_state) == title) {
    _body->setCurrentWidget(_state);
    return;
  }
  // Deleting the old state also removes it from the stack, so at most one state page stands beside
  // the list. The first time the pointer is null and delete does nothing.
  delete _state;
  _state = list_state_view::build(_body, QStringLiteral("outline_state"), glyph, title, message, loading);
  _body->addWidget(_state);
  _body->setCurrentWidget(_state);
}

QString StudyDocumentOutlineView::stateTitle() const {
  // _state outlives the moment it is shown, so the page on top of the stack decides, not whether
  // the pointer is set.
  return _body->currentWidget() == _state ? list_state_view::titleOf(_state) : QString();
}

PdfOutlineItemTile* StudyDocumentOutlineView::tileOf(const QString& entryId) const {
  // The cast relies on _buildRow creating nothing but PdfOutlineItemTile for this list.
  return static_cast<PdfOutlineItemTile*>(_list->tileOf(entryId));
}

QWidget* StudyDocumentOutlineView::_buildRow(QWidget* parent, int index) {
  const StudyDocumentOutlineTreeItem& row = _rows[std::size_t(index)];
  // The actions below capture copies of id, title and page, because the row reference ends with
  // the next assignment to _rows.
  const QString id = row.outline.id;
  const QString title = row.outline.title;
  const int page = int(row.outline.pageNumber);
  const QPointer<StudyDocumentOutlineView> self(this);
  // Indenting and outdenting go straight to the controller; renaming and deleting ask in a dialog
  // first, and a deletion then runs through the command manager.
  PdfOutlineItemTile::Actions actions{
      .tap =
          [self, page] {
            if (self)
              tk::detach(StudyDetailLocateHelper::openPageAsync(self->_documents, page),
                         QStringLiteral("opening an outline page"));
          },
      .toggleFold = [self, id] { if (self) self->_toggleOutlineExpanded(id); },
      .rename =
          [self, id, title] {
            if (self) tk::detach(self->_renameAsync(id, title), QStringLiteral("renaming an outline entry"));
          },
      .indent =
          [self, id] {
            if (self) tk::detach(self->_outlines->indentAsync(id), QStringLiteral("indenting an outline entry"));
          },
      .outdent =
          [self, id] {
            if (self) tk::detach(self->_outlines->outdentAsync(id), QStringLiteral("outdenting an outline entry"));
          },
      .remove =
          [self, id] {
            if (self) tk::detach(self->_confirmDeleteAsync(id), QStringLiteral("deleting an outline entry"));
          }};
  // The two flags say whether the entry has sub-entries and whether it is unfolded. Under a query
  // an entry whose sub-entries are filtered out still counts as a parent.
  return new PdfOutlineItemTile(parent, row, _parents.contains(id), !_outlines->collapsedIds().contains(id),
                                std::move(actions));
}

// A folded entry unfolds and an unfolded one folds; the list follows the
// controller's folded set once the state is stored.
void StudyDocumentOutlineView::_toggleOutlineExpanded(const QString& entryId) {
  // The wanted expanded state equals the present folded state: a folded id is in the set, so true
  // is passed and the entry unfolds.
  tk::detach(_outlines->setExpandedAsync(entryId, _outlines->collapsedIds().contains(entryId)),
             QStringLiteral("storing an outline branch state"));
}

QCoro::Task<void> StudyDocumentOutlineView::addEntryAsync() {
  const QPointer<StudyDocumentOutlineView> self(this);
  if (!_documents || !_commands) co_return;
  const std::optional<StudyDocument> active = _documents->activatedDocument();
  if (!active || active->type != DocumentType::pdf) co_return;
  // The entry belongs to the active document: its outline is the one held.
  if (_outlines->currentFilePathName.value() != active->filePathName) co_await _loadAsync(*active);
  // The view may have gone during the load, and the lines below read its members and its window.
  if (!self) co_return;
  // Without a ready viewer the dialog starts at page 1 of 1.
  int page = 1;
  int pageCount = 1;
  if (const auto viewer = _documents->getActivatePdfViewerController(); viewer && viewer->isReady()) {
    page = viewer->pageNumber().value_or(1);
    pageCount = viewer->pageCount();
  }
  auto* dialog = new PdfOutlineAddDialog(window(), {}, page, pageCount, _outlines->outlines());
  const std::optional<PdfOutlineAddResult> result = co_await PdfOutlineAddDialog::askAsync(dialog);
  if (!self || !result) co_return;
  const QDateTime now = QDateTime::currentDateTime();
  // The ids come from the copy of the active document taken before the dialog opened, so the entry
  // goes to that document even if another one has become active since.
  co_await _commands->commandAddStudyDocumentOutlineAsync(
      {.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
       .studySetId = active->studysetId,
       .filePathName = active->filePathName,
       .parentId = result->parentId,
       .sortIndex = 0,
       .title = result->title,
       .pageNumber = result->pageNumber,
       .sourceType = StudyDocumentOutlineSourceType::userCreated,
       .creationTime = now,
       .lastUpdateTime = now});
}

// Id and title are passed by value: they come from a tile's closure, and a rebuild can discard
// that tile while the dialog is open.
QCoro::Task<void> StudyDocumentOutlineView::_renameAsync(QString entryId, QString title) {
  const QPointer<StudyDocumentOutlineView> self(this);
  const auto outlines = _outlines;
  // The typed title is read as the dialog closes, before it deletes itself.
  const std::optional<QString> typed = co_await SingleInputDialog::askAsync(
      new SingleInputDialog(window(), QStringLiteral("重命名大纲"), QStringLiteral("请输入大纲名称"), title));
  if (!self || !typed) co_return;
  co_await outlines->renameAsync(entryId, *typed);
}

QCoro::Task<void> StudyDocumentOutlineView::_confirmDeleteAsync(QString entryId) {
  const auto found = std::find_if(_outlines->outlines().begin(), _outlines->outlines().end(),
                                  [&](const StudyDocumentOutline& entry) { return entry.id == entryId; });
  // The entry may have disappeared since its row was built; then nothing is asked.
  if (!_commands || found == _outlines->outlines().end()) co_return;
  // Copied because a change to the outline during the dialog could invalidate the iterator.
  const StudyDocumentOutline entry = *found;
  const QPointer<StudyDocumentOutlineView> self(this);
  const bool yes = co_await delete_confirm_dialog::askAsync(
      *this, QStringLiteral("outline_delete"), QStringLiteral("删除大纲"),
      QStringLiteral("确定删除“%1”及其所有子目录吗？").arg(entry.title));
  if (!self || !yes) co_return;
  co_await _commands->commandDeleteStudyDocumentOutlineAsync(entry);
}
