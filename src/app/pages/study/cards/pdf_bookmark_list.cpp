/*
 * Turns the bookmark controller's values into either rows or a single state widget, the two kinds
 * of page in the stacked body. The four subscriptions and setQuery all lead to _rebuild, which
 * fills _shown, passes its ids to the lazy column and picks the page to show. The column later
 * asks _buildRow for a tile by index into _shown, so both must hold the same order. Editing and
 * deleting run as detached coroutines that go through the controller or the command manager and
 * leave the rows alone.
 */
#include "pages/study/cards/pdf_bookmark_list.h"

#include "controllers/study_document_bookmark_controller.h"
#include "folira/pdfium/pdf_document.h"
#include "pages/command/command_manager.h"
#include "pages/study/cards/delete_confirm_dialog.h"
#include "pages/study/cards/list_state_view.h"
#include "pages/study/cards/pdf_bookmark_item_tile.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "pages/study/pdf_bookmark_description_dialog.h"
#include "pages/widgets/lazy_tile_column.h"
#include "toolkit/async/detach.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

// Members are initialised in the order the class declares them: _entries reads _pdf, and _list
// takes _body as its parent, so those pairs must keep their order there.
PdfBookmarkList::PdfBookmarkList(QWidget* parent, std::shared_ptr<PdfDocument> pdf, Entries entries,
                                 StudyDocument document, std::shared_ptr<StudyDocumentBookmarkController> bookmarks,
                                 std::shared_ptr<CommandManager> commands, std::function<void(int)> goToPage)
    : QWidget(parent),
      _pdf(std::move(pdf)),
      _entries(PdfThumbnailList::resolvePageInfos(std::move(entries), _pdf.get())),
      _document(std::move(document)),
      _bookmarks(std::move(bookmarks)),
      _commands(std::move(commands)),
      _goToPage(std::move(goToPage)),
      _body(new QStackedWidget(this)),
      _list(new LazyTileColumn(_body, QMargins(0, 0, 0, 10), 8,
                               [this](QWidget* parent, int index) { return _buildRow(parent, index); })) {
  setObjectName(QStringLiteral("pdf_bookmark_list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_body);
  _list->setObjectName(QStringLiteral("pdf_bookmark_rows"));
  _body->addWidget(_list);
  const auto rebuild = [this] { _rebuild(); };
  _subscriptions.push_back(_bookmarks->bookmarkRevision.subscribe([rebuild](qint64) { rebuild(); }));
  _subscriptions.push_back(_bookmarks->isLoading.subscribe([rebuild](bool) { rebuild(); }));
  _subscriptions.push_back(_bookmarks->currentStudySetId.subscribe([rebuild](const QString&) { rebuild(); }));
  _subscriptions.push_back(_bookmarks->currentFilePathName.subscribe([rebuild](const QString&) { rebuild(); }));
  // Shows the values the controller holds already, without waiting for a change.
  _rebuild();
}

void PdfBookmarkList::setQuery(const QString& query) {
  _query = query;
  _rebuild();
}

// Both parts have to match: the same path in another study set counts as another document.
bool PdfBookmarkList::_holdsOtherDocument() const {
  return _bookmarks->currentStudySetId.value() != _document.studysetId ||
         _bookmarks->currentFilePathName.value() != _document.filePathName;
}

void PdfBookmarkList::_rebuild() {
  // Another document's bookmarks count as loading, so they are not shown against this PDF's pages.
  const bool loading = _bookmarks->isLoading.value() || _holdsOtherDocument();
  _shown = loading || _entries.empty() ? std::vector<StudyDocumentBookmark>() : _bookmarks->visibleBookmarks(_query);
  // A description or a page may have changed under the same id: every row
  // is made afresh.
  for (const QString& id : _list->builtTiles().keys()) _list->discard(id);
  // The ids keep the order of _shown, since _buildRow is given only an index. _shown is therefore
  // filled before the keys are set.
  std::vector<QString> ids;
  for (const auto& bookmark : _shown) ids.push_back(bookmark.id);
  _list->setKeys(std::move(ids));
  // The order of the cases matters: loading hides the others, and a PDF without pages is told
  // before an empty result. A query of blanks alone counts as no query, so an empty list then
  // reads as having no bookmarks.
  if (loading) {
    _showState(QStringLiteral("⌛"), QStringLiteral("正在读取书签"), QStringLiteral("书签会按页码自动排序显示。"), true);
  } else if (_entries.empty()) {
    _showState(QStringLiteral("🗎"), QStringLiteral("PDF 暂无页面"),
               QStringLiteral("当前 PDF 没有可显示的页面，暂时无法展示书签缩略图。"), false);
  } else if (_shown.empty() && !_query.trimmed().isEmpty()) {
    _showState(QStringLiteral("⊘"), QStringLiteral("没有匹配的书签"), QStringLiteral("请尝试搜索其他页码或描述内容。"),
               false);
  } else if (_shown.empty()) {
    _showState(QStringLiteral("★"), QStringLiteral("暂无书签"),
               QStringLiteral("在 PDF 文本摘录或框选摘录工具条点击“书签”，即可收藏当前页。"), false);
  } else {
    _body->setCurrentWidget(_list);
  }
}

// The title alone decides whether the present state widget is kept, so two states that differ in
// message or glyph need different titles. Keeping it spares the busy bar a restart on repeated
// rebuilds. At first _state is null, which gives an empty title and so leads to a build.
void PdfBookmarkList::_showState(const QString& glyph, const QString& title, const QString& message, bool loading) {
  if (list_state_view::titleOf(_state) == title) {
    _body->setCurrentWidget(_state);
    return;
  }
  delete _state;
  _state = list_state_view::build(_body, QStringLiteral("pdf_bookmark_state"), glyph, title, message, loading);
  _body->addWidget(_state);
  _body->setCurrentWidget(_state);
}

QString PdfBookmarkList::stateTitle() const {
  // An old state widget stays in the stack after rows have come back, so its title counts only
  // while it is the current page.
  return _body->currentWidget() == _state ? list_state_view::titleOf(_state) : QString();
}

PdfBookmarkItemTile* PdfBookmarkList::tileOf(const QString& bookmarkId) const {
  // The cast holds because _buildRow makes nothing but PdfBookmarkItemTile.
  return static_cast<PdfBookmarkItemTile*>(_list->tileOf(bookmarkId));
}

QWidget* PdfBookmarkList::_buildRow(QWidget* parent, int index) {
  // The edit and delete callbacks capture a copy of the bookmark, although this is a reference, so
  // they stay valid when a rebuild replaces _shown.
  const StudyDocumentBookmark& bookmark = _shown[std::size_t(index)];
  const QPointer<PdfBookmarkList> self(this);
  PdfBookmarkItemTile::Actions actions{
      .tap = [self, page = int(bookmark.pageNumber)] { if (self) self->_goToPage(page); },
      .edit =
          [self, bookmark] {
            if (self) tk::detach(self->_editAsync(bookmark), QStringLiteral("editing a bookmark"));
          },
      .remove =
          [self, bookmark] {
            if (self) tk::detach(self->_confirmDeleteAsync(bookmark), QStringLiteral("deleting a bookmark"));
          }};
  return new PdfBookmarkItemTile(parent, bookmark, _pdf, PdfThumbnailList::entryOf(_entries, int(bookmark.pageNumber)),
                                 std::move(actions));
}

// Takes the bookmark by value: a rebuild while the dialog is open may discard the tile whose
// callback started this, and the coroutine needs its own copy.
QCoro::Task<void> PdfBookmarkList::_editAsync(StudyDocumentBookmark bookmark) {
  const QPointer<PdfBookmarkList> self(this);
  // A shared pointer of its own keeps the controller alive during the update, even if the list
  // goes away meanwhile.
  const auto bookmarks = _bookmarks;
  auto* dialog = new PdfBookmarkDescriptionDialog(window(), QStringLiteral("编辑书签描述"), QStringLiteral("保存"),
                                                  bookmark.description, int(bookmark.pageNumber));
  const auto result = co_await PdfBookmarkDescriptionDialog::askAsync(dialog);
  // Nothing is saved when the dialog gives no result or the list has gone while it was open.
  if (!self || !result) co_return;
  co_await bookmarks->updateDescriptionAsync(bookmark.id, result->description);
}

QCoro::Task<void> PdfBookmarkList::_confirmDeleteAsync(StudyDocumentBookmark bookmark) {
  if (!_commands) co_return;
  // Copied before the question is asked, so that the code after the wait uses only locals and not
  // the list.
  const auto commands = _commands;
  const bool yes = co_await delete_confirm_dialog::askAsync(
      *this, QStringLiteral("bookmark_delete"), QStringLiteral("删除书签"),
      QStringLiteral("确定删除第 %1 页的书签吗？").arg(bookmark.pageNumber));
  if (yes) co_await commands->commandDeleteStudyDocumentBookmarkAsync(bookmark);
}
