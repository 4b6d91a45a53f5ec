/*
 * Lists tags as rows to search, select, delete, create and reorder, and returns the chosen names.
 * _visible holds the tags on show and _items their rows under the same indices; _rebuild replaces
 * both after a change of selection, query, order or theme. A drag runs through eventFilter, which
 * turns the pointer position into a gap, dropRowAsync, which turns the gap into an index, and
 * _reorderVisibleTagsAsync, which names the new neighbour to the library. The selection is shared
 * with chooseAsync, so it outlasts the dialog.
 */
#include "pages/home/tag_selection_dialog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "controllers/study_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/tag_selection_list_item.h"
#include "toolkit/async/detach.h"
#include "widgets/messager.h"

namespace {

constexpr int kMaxWidth = 680;
constexpr int kMaxHeight = 620;

}  // namespace

TagSelectionDialog::TagSelectionDialog(std::shared_ptr<StudyController> library, QStringList tagNames,
                                       CreateTag createTag)
    : HomeDialog(QStringLiteral("标签"), true, kMaxWidth),
      _library(std::move(library)),
      _selection(std::make_shared<QStringList>()),
      _createTag(std::move(createTag)) {
  for (const QString& name : tagNames) {
    // Of exact duplicates the first one stays: a, b, a becomes a, b.
    if (!_selection->contains(name)) _selection->append(name);
  }
  card()->setMaximumHeight(kMaxHeight);
  // chooseAsync only tests whether there is an answer, so the text "done" itself carries no
  // meaning.
  setHeaderActions(HomeDesign::textButton(QStringLiteral("取消")), [this] { close(std::nullopt); },
                   HomeDesign::textButton(QStringLiteral("完成")), [this] { close(QStringLiteral("done")); });

  _search = field(QStringLiteral("请输入名称搜索标签"));
  _search->addAction(HomeIcon::icon(HomeIcon::search, 18, HomeDesign::secondaryText(*this)), QLineEdit::LeadingPosition);
  connect(_search, &QLineEdit::textChanged, this, &TagSelectionDialog::setQuery);
  body()->addWidget(_search);

  auto* section = new QHBoxLayout;
  auto* headings = new QVBoxLayout;
  auto* heading = new QLabel(QStringLiteral("已有标签"));
  heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
  auto* hint = new QLabel(QStringLiteral("选择标签进行添加（左滑删除标签）"));
  hint->setObjectName(QStringLiteral("tag_section_hint"));
  headings->addWidget(heading);
  headings->addWidget(hint);
  section->addLayout(headings, 1);
  auto* create = HomeDesign::textButton(QStringLiteral("新建标签"));
  create->setIcon(HomeIcon::icon(HomeIcon::add, 18, QColor::fromRgba(HomeDesign::homeAccent)));
  connect(create, &QPushButton::clicked, this, [this] { tk::detach(_createAsync(), QStringLiteral("creating a tag")); });
  section->addWidget(create, 0, Qt::AlignRight | Qt::AlignVCenter);
  body()->addLayout(section);

  auto* panel = new QFrame;
  // The object names of the panel, the page and the rows are the selectors in _restyle's style
  // sheet; renaming one here means renaming it there.
  panel->setObjectName(QStringLiteral("tag_list_panel"));
  _panel = panel;
  panel->setMinimumHeight(300);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  // The rows sit on the border colour, which shows in the hairline between
  // them; the space under the last row is the panel's own.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tag_list_page"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  _rows = new QWidget;
  _rows->setObjectName(QStringLiteral("tag_list_rows"));
  _rowsLayout = new QVBoxLayout(_rows);
  _rowsLayout->setContentsMargins(0, 0, 0, 0);
  _rowsLayout->setSpacing(1);
  pageLayout->addWidget(_rows);
  pageLayout->addStretch();
  _scroll->setWidget(page);
  _empty = new QLabel(QStringLiteral("暂无匹配标签"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setStyleSheet(QStringLiteral("color: #9AA1AB;"));
  panelLayout->addWidget(_scroll);
  panelLayout->addWidget(_empty);
  body()->addWidget(panel, 1);
  _rebuild();
}

QCoro::Task<std::optional<QStringList>> TagSelectionDialog::chooseAsync(std::shared_ptr<StudyController> library,
                                                                       QStringList tagNames, CreateTag createTag) {
  auto* dialog = new TagSelectionDialog(std::move(library), std::move(tagNames), std::move(createTag));
  // Clicks edit this list at once. Cancelling simply drops it, and since the names were passed by
  // value the caller's own list stays as it was.
  const std::shared_ptr<QStringList> selection = dialog->_selection;
  const auto answer = co_await dialog->showAsync();
  if (!answer) co_return std::nullopt;
  co_return *selection;
}

// Puts the library's tags first, in their order, then the selected names the library lacks, so
// that those can still be seen and deselected. With Math and Art in the library and Math and Bio
// selected, the result is Math, Art, Bio; the query "b" leaves Bio. The query must already be in
// lower case, as setQuery makes it, because only the tag's name is lowered here.
std::vector<StudyTagDefinition> TagSelectionDialog::_buildVisibleTags(const std::vector<StudyTagDefinition>& library,
                                                                      const QStringList& selection,
                                                                      const QString& query) {
  std::vector<StudyTagDefinition> visible = library;
  for (const QString& name : selection) {
    const bool known = std::any_of(library.begin(), library.end(), [&](const auto& tag) {
      return StudyController::isSameTagName(tag.name, name);
    });
    if (!known) visible.push_back({name, unknownTagColor});
  }
  if (!query.isEmpty()) {
    std::erase_if(visible, [&](const auto& tag) { return !tag.name.toLower().contains(query); });
  }
  return visible;
}

bool TagSelectionDialog::_containsTagName(const QStringList& selection, const QString& name) {
  return std::any_of(selection.begin(), selection.end(),
                     [&](const QString& chosen) { return StudyController::isSameTagName(chosen, name); });
}

void TagSelectionDialog::_addTagName(QStringList& selection, const QString& name) {
  if (!_containsTagName(selection, name)) selection.append(name.trimmed());
}

void TagSelectionDialog::_removeTagName(QStringList& selection, const QString& name) {
  // Takes out every entry that counts as the same tag, not just the first, so _containsTagName is
  // false afterwards.
  selection.removeIf([&](const QString& chosen) { return StudyController::isSameTagName(chosen, name); });
}

// from is an index into _visible, to the index wanted once that row is taken out. The place is
// passed on as a neighbour's name, since a filtered list's indices do not match the library's. In
// A B C D, moving 0 to 2 leaves B C D and names D as next, for B C A D; moving 0 to 3 has no next
// and names D as previous. With a single row neither is set.
QCoro::Task<bool> TagSelectionDialog::_reorderVisibleTagsAsync(int from, int to) {
  const int count = int(_visible.size());
  if (from < 0 || from >= count || to < 0 || to > count) co_return false;
  std::vector<StudyTagDefinition> rest = _visible;
  const QString moved = rest[size_t(from)].name;
  rest.erase(rest.begin() + from);
  const int target = std::clamp(to, 0, int(rest.size()));
  std::optional<QString> previous;
  std::optional<QString> next;
  if (target < int(rest.size())) {
    next = rest[size_t(target)].name;
  } else if (target > 0) {
    previous = rest[size_t(target - 1)].name;
  }
  QPointer<TagSelectionDialog> self(this);
  const bool reordered = co_await _library->reorderTagDefinitionsAsync(previous, next, moved);
  // On failure the rows still match _visible, so there is nothing to rebuild.
  if (reordered && self) _rebuild();
  co_return reordered;
}

void TagSelectionDialog::setQuery(const QString& text) {
  _query = text.trimmed().toLower();
  _rebuild();
}

QCoro::Task<void> TagSelectionDialog::dropRowAsync(int from, int gap) {
  // A gap is counted with the moved row still in the list, so gaps after it shrink by one. In A B
  // C D, dropping A in gap 3, between C and D, gives index 2; dropping D in gap 1 stays 1.
  co_await _reorderVisibleTagsAsync(from, from < gap ? gap - 1 : gap);
}

void TagSelectionDialog::showEvent(QShowEvent* event) {
  HomeDialog::showEvent(event);
  _restyle();
}

void TagSelectionDialog::changeEvent(QEvent* event) {
  HomeDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) _restyle();
}

// The theme is known only once the dialog is shown in the window.
void TagSelectionDialog::_restyle() {
  _panel->setStyleSheet(QStringLiteral("#tag_list_panel { border: 1px solid %1; border-radius: 12px; background: %2; }"
                                       "#tag_list_page { background: %2; } #tag_list_rows { background: %1; }")
                            .arg(HomeDesign::border(*this).name(), HomeDesign::surface(*this).name()));
  _rebuild();
}

void TagSelectionDialog::_rebuild() {
  _visible = _buildVisibleTags(_library->tagDefinitions.value(), *_selection, _query);
  // _toggle is called from a row's own callback and ends up here, so the row must not be destroyed
  // before control returns to the event loop.
  for (TagSelectionListItem* item : _items) item->deleteLater();
  _items.clear();
  while (QLayoutItem* item = _rowsLayout->takeAt(0)) delete item;
  for (const StudyTagDefinition& tag : _visible) {
    // A copy, because the callbacks stay in use after the loop's reference into _visible has gone.
    const QString name = tag.name;
    auto* item = new TagSelectionListItem(
        tag, _containsTagName(*_selection, name), [this, name] { _toggle(name); },
        [self = QPointer<TagSelectionDialog>(this), name]() -> QCoro::Task<void> {
          if (self) co_await self->_deleteAsync(name);
        },
        _rows);
    // Sends the handle's mouse events to eventFilter, which finds the row by comparing handles.
    item->dragHandle()->installEventFilter(this);
    _rowsLayout->addWidget(item);
    _items.push_back(item);
  }
  _scroll->setVisible(!_visible.empty());
  _empty->setVisible(_visible.empty());
}

void TagSelectionDialog::_toggle(const QString& name) {
  if (_containsTagName(*_selection, name)) {
    _removeTagName(*_selection, name);
  } else {
    _addTagName(*_selection, name);
  }
  _rebuild();
}

// The name is taken by value so that it stays valid in the coroutine even if the row that asked is
// deleted during the wait.
QCoro::Task<void> TagSelectionDialog::_deleteAsync(QString name) {
  QPointer<TagSelectionDialog> self(this);
  const bool deleted = co_await _library->deleteTagDefinitionAsync(name);
  if (!self) co_return;
  if (!deleted) {
    Messager::warn(QStringLiteral("删除标签失败"));
    co_return;
  }
  // If the name stayed selected, _buildVisibleTags would bring the deleted tag back as one unknown
  // to the library.
  _removeTagName(*_selection, name);
  _rebuild();
}

QCoro::Task<void> TagSelectionDialog::_createAsync() {
  QPointer<TagSelectionDialog> self(this);
  const auto created = co_await _createTag();
  if (!self || !created) co_return;
  _addTagName(*_selection, created->name);
  // An old query could hide the new tag, so the search is reset. The blocker keeps clear() from
  // reaching setQuery through textChanged, which would rebuild the rows a second time.
  _query.clear();
  const QSignalBlocker quiet(_search);
  _search->clear();
  _rebuild();
}

bool TagSelectionDialog::eventFilter(QObject* watched, QEvent* event) {
  const auto found = std::find_if(_items.begin(), _items.end(),
                                  [&](const TagSelectionListItem* item) { return item->dragHandle() == watched; });
  if (found == _items.end()) return HomeDialog::eventFilter(watched, event);
  TagSelectionListItem* item = *found;
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
    return false;
  }
  // Measured in the coordinates of _rows, which stay put; the handle's own coordinates move along
  // with the dragged row.
  const double y = _rows->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).y();
  if (type == QEvent::MouseButtonPress) {
    _dragFrom = int(found - _items.begin());
    // The grip's distance from the top of the row, which stops it from jumping: pressed at 130 on
    // a row at 100 it is 30, so a pointer at 170 puts the row at 140.
    _dragGrab = y - item->y();
    item->raise();
  } else if (type == QEvent::MouseMove && _dragFrom) {
    item->move(item->x(), int(std::lround(y - _dragGrab)));
  } else if (type == QEvent::MouseButtonRelease && _dragFrom) {
    // Clearing _dragFrom ends the drag, so later moves without a new press leave the row alone.
    const int from = *std::exchange(_dragFrom, std::nullopt);
    // The row's own slot does not count while it is lifted out.
    int gap = 0;
    for (size_t index = 0; index < _items.size(); ++index) {
      if (int(index) != from && y > _items[index]->geometry().center().y()) ++gap;
    }
    // So far gap counts only the other rows; this adds the lifted row's slot, as dropRowAsync
    // expects. A dragged below C in A B C D passes B and C, so 2 becomes 3, which dropRowAsync
    // turns back into 2. Dropped on its own slot, a row keeps its index.
    if (gap >= from) ++gap;
    // The lifted row goes back to its slot until the list is rebuilt.
    _rowsLayout->invalidate();
    // activate() works only on a layout marked invalid, and the row was moved behind the layout's
    // back, so both calls are needed.
    _rowsLayout->activate();
    tk::detach(dropRowAsync(from, gap), QStringLiteral("reordering tags"));
  }
  return true;
}
