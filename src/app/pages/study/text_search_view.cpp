/*
 * Lays out the search panel: a header with field, scope chips and summary above a stack of two
 * empty states and the result list. Typing and chips write to the search controller, whose signals
 * and row model then refresh the summary, the visible page and the tiles. Picking a hit marks it
 * as the current match and starts a coroutine that opens its document and scrolls to the place.
 * Colours follow the theme root, which the view watches from its first showing on.
 */
#include "pages/study/text_search_view.h"

#include "controllers/document_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/text_search_controller.h"
#include "folira/pdfium/rect_extensions.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/search_field_handwriting.h"
#include "pages/study/search_result_tile_delegate.h"
#include "pages/study/study_detail_locate_helper.h"
#include "pages/study/text_search_empty_state.h"
#include "pages/study/text_search_palette.h"
#include "pages/study/text_search_result_model.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "widgets/stylus/native_stylus_search_text_field.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Scopes, labels and the _chips array belong together by index: entry 0 of each is the chip for
// the opened documents. Reordering one means reordering the other.
constexpr SearchType kChipScopes[] = {SearchType::opendDocument, SearchType::currentDocument, SearchType::allDocument};
const QString kChipLabels[] = {QStringLiteral("已打开"), QStringLiteral("当前"), QStringLiteral("全部")};

// The union of the hit's character rectangles.
QRectF unionOf(const std::vector<QRectF>& rects) {
  // An empty list gives a null rectangle, and the first rectangle is taken as it is rather than
  // joined with the origin.
  QRectF united;
  for (const QRectF& rect : rects) united = united.isNull() ? rect : united.united(rect);
  return united;
}

// Sends presses anywhere in the hit area to a callback; the press goes on
// to the list.
class PressWatcher : public QObject {
 public:
  PressWatcher(QObject* parent, std::function<void()> onPress) : QObject(parent), _onPress(std::move(onPress)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    const auto type = event->type();
    // Touch and pen presses are checked too, as they may arrive without a mouse press before them.
    if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::TabletPress) _onPress();
    return false;
  }

 private:
  std::function<void()> _onPress;
};

}  // namespace

// The order of construction matters. The header comes first because it makes the field and the
// summary, and the list and model must exist before the field gets its text, since that runs
// _searchTextUpdated(), which uses them all.
TextSearchView::TextSearchView(QWidget* parent, std::shared_ptr<TextSearchController> search,
                               std::shared_ptr<DocumentController> documents,
                               std::shared_ptr<InfiniteCanvasController> canvas,
                               std::shared_ptr<StudyDetailVisualController> visual,
                               std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition)
    : QWidget(parent),
      _search(std::move(search)),
      _documents(std::move(documents)),
      _canvas(std::move(canvas)),
      _visual(std::move(visual)) {
  setObjectName(QStringLiteral("text_search_view"));
  // Lets the style sheet paint a background on a plain QWidget, which it otherwise would not do
  // for a subclass.
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _buildSearchHeader(std::move(recognition));
  layout->addWidget(_header);

  _area = new QStackedWidget(this);
  _emptyQuery = new TextSearchEmptyState(_area, QStringLiteral("✦"), QStringLiteral("从关键词开始"),
                                         QStringLiteral("搜索结果会按照文档和页码分组，点击任意结果即可定位到原文。"));
  _emptyQuery->setObjectName(QStringLiteral("text_search_empty_query"));
  _noHits = new TextSearchEmptyState(_area, QStringLiteral("⌀"), QStringLiteral("没有匹配内容"),
                                     QStringLiteral("换一个关键词，或切换到“全部”范围再试一次。"));
  _noHits->setObjectName(QStringLiteral("text_search_no_hits"));
  _list = new QListView(_area);
  _list->setObjectName(QStringLiteral("text_search_results"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The view's own selection stays off because the delegate marks the picked hit by comparing it
  // with the controller's currentMatch.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setLayoutMode(QListView::Batched);
  // Tiles wrap their snippets to the width: a new width lays them out anew.
  _list->setResizeMode(QListView::Adjust);
  // A batch of rows laid out in one turn of the loop. The list lays out all
  // its rows anew at each insertion, most of them measured before; a
  // snippet not measured before costs a text layout of some 20 µs, so that
  // a batch stays well within a frame.
  _list->setBatchSize(256);
  _list->setMouseTracking(true);
  _model = new TextSearchResultModel(_search, _list);
  _list->setModel(_model);
  _list->setItemDelegate(new SearchResultTileDelegate(
      *_model, [search = _search](const TextMatchInfo& hit) { return search->currentMatch.value() == hit; }, _list));
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { pickResult(index.row()); });
  _area->addWidget(_emptyQuery);
  _area->addWidget(_noHits);
  _area->addWidget(_list);
  _area->installEventFilter(new PressWatcher(_area, [this] { _clearSearchInputFocus(); }));
  // An event filter sees only the events of the object it is installed on. Presses on tiles go to
  // the list's viewport, so it needs a watcher beside the one on the stack.
  _list->viewport()->installEventFilter(new PressWatcher(_list, [this] { _clearSearchInputFocus(); }));
  layout->addWidget(_area, 1);

  // Brings back the text of an earlier search. A text that is not empty triggers textChanged and
  // with it a full update; an empty one triggers nothing, so the refresh calls at the end are
  // needed for that case.
  _field->setText(_search->searchText());
  // The page shown follows the controller's results directly, not the rows of the model, which can
  // come later.
  _subscriptions.push_back(_search->searchResultsRevision.subscribe([this](qint64) { _refreshResultArea(); }));
  // The count follows the rows listed, which come a page of hits after
  // another at most every insertIntervalMs: a label set anew for each page
  // would be laid out and painted a thousand times in a long search.
  connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { _refreshSummary(); });
  connect(_model, &QAbstractItemModel::modelReset, this, [this] { _refreshSummary(); });
  _subscriptions.push_back(_search->progress.subscribe([this](TextSearchProgress) { _refreshSummary(); }));
  // The tiles have no signal for a new current hit, so the viewport is repainted and the delegate
  // asks again for each tile it draws.
  _subscriptions.push_back(
      _search->currentMatch.subscribe([this](const std::optional<TextMatchInfo>&) { _list->viewport()->update(); }));
  _refreshChips();
  _refreshSummary();
  _refreshResultArea();
  _applyPalette();
}

// Creates the field, the notice and the summary that other methods use without null checks, so it
// has to run before any of them.
void TextSearchView::_buildSearchHeader(std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition) {
  _header = new QWidget(this);
  _header->setObjectName(QStringLiteral("text_search_header"));
  _header->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(_header);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(QStringLiteral("⌕"), _header);
  icon->setObjectName(QStringLiteral("text_search_icon"));
  _field = new NativeStylusSearchTextField(_header);
  _field->setObjectName(QStringLiteral("text_search_field"));
  _field->setPlaceholderText(QStringLiteral("搜索当前学习集"));
  _field->setFrame(false);
  _field->setFixedHeight(46);
  _clear = new QToolButton(_header);
  _clear->setObjectName(QStringLiteral("text_search_clear"));
  _clear->setToolTip(QStringLiteral("清空搜索"));
  _clear->setText(QStringLiteral("✕"));
  _clear->setAutoRaise(true);
  row->addWidget(icon);
  row->addWidget(_field, 1);
  row->addWidget(_clear);
  layout->addLayout(row);
  // The callback looks up _notice when it runs, as the label is made only on the next line.
  new SearchFieldHandwriting(*_field, std::move(recognition), [this](const QString& text) { _showNotice(text); });
  _notice = new QLabel(_header);
  _notice->setObjectName(QStringLiteral("text_search_notice"));
  _notice->hide();
  _noticeTimer = new QTimer(this);
  _noticeTimer->setSingleShot(true);
  _noticeTimer->setInterval(noticeMs);
  // The timer is single-shot, so one timeout hides the notice and nothing more happens until the
  // next one.
  connect(_noticeTimer, &QTimer::timeout, _notice, &QWidget::hide);
  layout->addWidget(_notice);
  layout->addWidget(_buildScopeSelector());
  _summary = new QLabel(_header);
  _summary->setObjectName(QStringLiteral("text_search_summary"));
  layout->addWidget(_summary);
  connect(_field, &QLineEdit::textChanged, this, [this] { _searchTextUpdated(); });
  connect(_clear, &QToolButton::clicked, this, [this] {
    _field->clear();
    // Clearing an already empty field sends no textChanged, so the update is called here as well.
    // It also scrolls the list to the top.
    _searchTextUpdated();
    _field->setFocus();
  });
}

QWidget* TextSearchView::_buildScopeSelector() {
  auto* bar = new QWidget(_header);
  bar->setObjectName(QStringLiteral("text_search_scope_bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  for (size_t i = 0; i < _chips.size(); ++i) {
    auto* chip = _chips[i] = new QPushButton(kChipLabels[i], bar);
    chip->setObjectName(QStringLiteral("text_search_scope_%1").arg(i));
    chip->setCheckable(true);
    chip->setFlat(true);
    layout->addWidget(chip, 1);
    // A checkable button flips itself when clicked, so a click on the active chip would leave none
    // checked. _refreshChips() sets the three from the controller's scope again.
    connect(chip, &QPushButton::clicked, this, [this, i] {
      _search->setSearchType(kChipScopes[i]);
      _refreshChips();
      _refreshSummary();
    });
  }
  return bar;
}

QString TextSearchView::_scopeLabel(SearchType scope) {
  switch (scope) {
    case SearchType::currentDocument:
      return QStringLiteral("当前文档");
    case SearchType::opendDocument:
      return QStringLiteral("已打开文档");
    case SearchType::allDocument:
      return QStringLiteral("全部文档");
  }
  // Reached only by a value outside the enumerators listed; the summary then starts without a
  // scope name.
  return {};
}

void TextSearchView::focusSearchField() { _field->setFocus(); }

void TextSearchView::_searchTextUpdated() {
  // The controller gets the text first, because the lines below and the methods they call read it
  // back from there and not from the field.
  _search->setSearchText(_field->text());
  _clear->setEnabled(!_search->searchText().isEmpty());
  // A changed field text starts the list afresh at the top.
  _list->scrollToTop();
  _refreshSummary();
  _refreshResultArea();
}

void TextSearchView::_showNotice(const QString& text) {
  _notice->setText(text);
  _notice->show();
  // Starting a running timer begins its interval anew, so a second notice stays for the full
  // noticeMs and is not hidden by the first one's timeout.
  _noticeTimer->start();
}

void TextSearchView::_refreshChips() {
  // Checks the one chip whose scope is the controller's. setChecked() does not emit clicked, so
  // this cannot set off another change of scope.
  for (size_t i = 0; i < _chips.size(); ++i) _chips[i]->setChecked(kChipScopes[i] == _search->searchType());
  _clear->setEnabled(!_search->searchText().isEmpty());
}

// Without a search text only the prompt is shown, whatever the last run left behind. Otherwise
// twelve listed rows in the current document read “当前文档 中找到 12 个结果”.
void TextSearchView::_refreshSummary() {
  if (_search->searchText().isEmpty()) {
    _summary->setText(QStringLiteral("输入关键词后开始搜索"));
    return;
  }
  QString text = _scopeLabel(_search->searchType()) + QStringLiteral(" 中找到 ") +
                 QString::number(_model->rowCount()) + QStringLiteral(" 个结果");
  // A run that failed half-way shows only what it found before.
  if (_search->progress.value() == TextSearchProgress::failed) text += QStringLiteral("（搜索中断，结果不完整）");
  _summary->setText(text);
}

void TextSearchView::_refreshResultArea() {
  // The query is tested before the results: an empty text always leads to the opening page, even
  // if hits were still present.
  if (_search->searchText().isEmpty()) {
    _area->setCurrentWidget(_emptyQuery);
  } else if (_search->searchResults().empty()) {
    _area->setCurrentWidget(_noHits);
  } else {
    _area->setCurrentWidget(_list);
  }
}

// The theme root is looked up at each showing, since the view may have been moved under another
// one. The filter goes from the old root to the new, so that palette changes of the old one no
// longer reach this view.
void TextSearchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QWidget* root = &AppTheme::themeRoot(*this); _watchedThemeRoot != root) {
    if (_watchedThemeRoot) _watchedThemeRoot->removeEventFilter(this);
    _watchedThemeRoot = root;
    _watchedThemeRoot->installEventFilter(this);
  }
  // Catches up with a change of theme that happened before the filter was in place.
  _applyPalette();
}

// Only watches: the event goes on to the base class and is not consumed.
bool TextSearchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedThemeRoot && event->type() == QEvent::PaletteChange) _applyPalette();
  return QWidget::eventFilter(watched, event);
}

void TextSearchView::_applyPalette() {
  const TextSearchPalette& palette = TextSearchPalette::of(*this);
  // The view keeps the palette it inherits (its style sheet only styles
  // its children), and restyles only between light and dark.
  if (&palette == _appliedPalette) return;
  _appliedPalette = &palette;
  // The eight names fill %1 to %8 in the order of the arguments: %1 is the panel, %2 and %3 the
  // header gradient, %8 the checked chip. A new colour belongs at the end, or the existing numbers
  // shift.
  setStyleSheet(QStringLiteral(
                    "#text_search_header { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3);"
                    " border-bottom: 1px solid %4; }"
                    "#text_search_field { background: transparent; color: %5; font-size: 14px; }"
                    "#text_search_icon { color: %6; font-size: 18px; }"
                    "#text_search_clear { color: %6; }"
                    "#text_search_scope_bar { background: %7; border-radius: 10px; }"
                    "#text_search_scope_bar QPushButton { border: none; border-radius: 8px; padding: 5px;"
                    " color: %6; font-size: 13px; }"
                    "#text_search_scope_bar QPushButton:checked { background: %8; color: %5; font-weight: 800; }"
                    "#text_search_summary { color: %6; font-size: 12px; }"
                    "#text_search_notice { color: %5; font-size: 12px; }"
                    "#text_search_results { background: %1; }"
                    // The empty states scroll: their frame, viewport and page.
                    "#text_search_view QScrollArea, #text_search_view QScrollArea > QWidget,"
                    " #text_search_view QScrollArea > QWidget > QWidget { background: %1; border: none; }")
                    .arg(palette.panel.name(), palette.headerTop.name(), palette.headerBottom.name(),
                         palette.border.name(), palette.text.name(), palette.secondaryText.name(),
                         palette.chipBar.name(), palette.chipSelected.name()));
  // The empty states set style sheets of their own on their labels, which the one above does not
  // change, so they have to be told.
  _emptyQuery->applyPalette();
  _noHits->applyPalette();
}

void TextSearchView::_clearSearchInputFocus() {
  // The focus may sit on a chip or the clear button, so whatever holds it within this view gives
  // it up, and then the field does. There may be no focus widget at all.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  _field->clearFocus();
}

// The row is checked against the controller's results, which are also what it indexes. A row
// outside them is ignored.
void TextSearchView::pickResult(int row) {
  if (row < 0 || row >= static_cast<int>(_search->searchResults().size())) return;
  _clearSearchInputFocus();
  // A copy, because the result list may be cleared or grow while the coroutine below is still
  // running.
  const TextMatchInfo hit = _search->searchResults()[row];
  // Set before the positioning starts, so the tile is marked at once and not only after the
  // document has opened.
  _search->currentMatch.set(hit);
  tk::detach(_handlePositioningAsync(hit), QStringLiteral("showing a search hit"));
}

// Takes the hit by value and copies the controllers into locals before the first await, because
// the view may be destroyed while the coroutine is suspended. From then on no member is read.
QCoro::Task<void> TextSearchView::_handlePositioningAsync(TextMatchInfo hit) {
  const QPointer<TextSearchView> self(this);
  const auto documents = _documents;
  const auto canvas = _canvas;
  const auto search = _search;
  // Without a document controller there is nothing to open or scroll; the hit stays marked as
  // current.
  if (!documents) co_return;
  co_await StudyDetailLocateHelper::ensureDocumentViewVisibleAsync(_visual);
  // The view may have gone during the await; then the navigation is given up.
  if (!self) co_return;
  // The whole jump runs inside the function handed over here. It captures copies of the shared
  // pointers and the hit, not the view, so closing the panel half-way does not pull anything from
  // under it.
  co_await documents->recordViewNavigationAsync([documents, canvas, search, hit]() -> QCoro::Task<void> {
    const std::optional<StudyDocument> active = documents->activatedDocument();
    // A document that is already active is not opened again; the jump goes straight on to the
    // position.
    if (!active || active->filePathName != hit.filePathName) {
      const auto& all = documents->documents();
      const auto found = std::find_if(all.begin(), all.end(), [&](const StudyDocument& document) {
        return document.filePathName == hit.filePathName;
      });
      // A hit of a document that left the study set goes nowhere.
      if (found == all.end()) co_return;
      co_await documents->openDocumentAsync(*found);
    }
    // Asked again, because opening a document above may have changed which one is active.
    const std::optional<StudyDocument> shown = documents->activatedDocument();
    // Only a canvas hit with bounds is handled here. The canvas is centred on the place first and
    // the highlight is shown after that.
    if (shown && shown->type == DocumentType::infiniteCanvas && hit.bounds) {
      if (!canvas) co_return;
      co_await canvas->centerOnCanvasRectAsync(hit.filePathName, *hit.bounds, documents->activeViewportIndex());
      canvas->showSearchHighlight(*hit.bounds, hit.filePathName);
      co_return;
    }
    // After a document has just been opened its viewer may not be there yet, so it is waited for;
    // without one the jump ends here.
    const std::shared_ptr<PdfViewerController> viewer =
        co_await StudyDetailLocateHelper::waitForActivePdfViewerControllerAsync(documents);
    if (!viewer) co_return;
    const PdfPageLayout& layout = viewer->layout();
    // A hit found before pages were removed may name a page that is gone:
    // nothing to scroll to, and the search is run again on what is there.
    if (hit.pageNumber < 1 || hit.pageNumber > static_cast<int>(layout.pageRects.size())) {
      co_await search->refreshSearchAsync();
      co_return;
    }
    // Page numbers count from 1 and the rectangles from 0, so page 3 uses entry 2. The range check
    // above makes this index valid.
    const QRectF page = layout.pageRects[hit.pageNumber - 1];
    // The character rectangles are joined into one and converted to the page's present layout,
    // which takes the layout's side values and the page's top expansion into account.
    const QRectF inLayout = RectExtensions::defaultToCurrentLayout(
        unionOf(hit.rects), layout.kuotuLeft, layout.kuotuRight,
        {.layout = page, .topExpand = layout.topForPage(hit.pageNumber)});
    // The converted rectangle is relative to its page, so the page's corner is added: (10, 20) on
    // a page that starts at (0, 1600) becomes (10, 1620) in the whole layout.
    co_await viewer->ensureVisible(inLayout.translated(page.topLeft()));
  });
}
