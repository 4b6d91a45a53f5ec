/*
 * Shows the review groups of the current study set and the cards of the selected group, and lets
 * the user create, delete and choose groups and reorder, locate or remove cards. A reload reads
 * the groups, settles which one is selected, stores that choice and then reads its cards. State
 * lives in plain members. _refresh derives the header and the visible page from them, while
 * _rebuildItems and _layItems bring the card widgets in line. The slow steps are coroutines, so
 * after each wait they check that the tab still exists, and the reads also check that no newer
 * read has begun.
 */
#include "pages/study/cards/review_cards_tab.h"

#include "controllers/card_view_tab_controller.h"
#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "models/card_list_model.h"
#include "base/registered_controller.h"
#include "pages/review/review_group_name_dialog.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/delete_confirm_dialog.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/review_card_item.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_locate_helper.h"
#include "pages/study/study_detail_notice.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using cards_view_parts::Badge;
using cards_view_parts::styledLabel;

namespace {

// The tab index at which this tab counts as being in front, which decides whether outside changes
// cause a reload.
constexpr int reviewTab = 1;
constexpr int selectorMenuRows = 8;

// The values of both enums are indexes into the stacked widgets, so they must keep the order in
// which the constructor and _buildBody add the pages.
enum Page { loadingPage, contentPage };
enum BodyPage { noGroupsPage, loadingCardsPage, noCardsPage, listPage };

QStringList idsOf(const std::vector<ReviewCard>& cards) {
  QStringList ids;
  for (const ReviewCard& card : cards) ids << card.id;
  return ids;
}

QWidget* progressIndicator(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QVBoxLayout(holder);
  auto* bar = new QProgressBar(holder);
  // An empty range makes Qt show a busy bar with no measured progress.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 6);
  layout->addStretch(1);
  layout->addWidget(bar, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return holder;
}

QToolButton* headerIconButton(QWidget* parent, const QString& objectName, const QString& tooltip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setToolTip(tooltip);
  button->setFixedSize(34, 34);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QIcon trashIcon(const QColor& colour) {
  return drawnLineIcon(colour, 18, [](QPainter& painter) {
    painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    painter.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 4), QPointF(15, 4), QPointF(15, 6.5)}));
    painter.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6.5)}));
    painter.drawLine(QPointF(10, 10), QPointF(10, 16.5));
    painter.drawLine(QPointF(14, 10), QPointF(14, 16.5));
  });
}

enum class HeaderIcon { create, remove };

// Enabled: surface and accent; disabled: muted surface and muted glyph; a
// busy button shows an ellipsis in place of its icon.
void styleHeaderIconButton(QToolButton& button, const CardsViewPalette& palette, bool enabled, bool busy,
                           HeaderIcon icon) {
  button.setEnabled(enabled);
  const QColor colour = enabled ? palette.accent : palette.textMuted;
  button.setText(busy ? QStringLiteral("…") : QString());
  button.setIcon(busy ? QIcon() : icon == HeaderIcon::create ? studyDetailIcon(StudyDetailIcon::plus, colour, 18)
                                                            : trashIcon(colour));
  button.setIconSize(QSize(18, 18));
  button.setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                                      " border-radius: 10px; font-size: 16px; }")
                           .arg((enabled ? palette.surface : palette.mutedSurface).name(), colour.name(),
                                palette.border.name()));
}

}  // namespace

// The header and body are built before the first _refresh, which writes to their widgets. The
// first reload comes last, because it refreshes the page before its first wait.
ReviewCardsTab::ReviewCardsTab(QWidget* parent)
    : QWidget(parent),
      _cardController(registeredController<PdfCardController>()),
      _documentController(registeredController<DocumentController>()),
      _visualController(registeredController<StudyDetailVisualController>()) {
  setObjectName(QStringLiteral("review_cards_tab"));
  _reviewController = registeredController<ReviewController>();
  // When no review controller is registered, the new one is put in the container, so that later
  // lookups there share it with this tab.
  if (!_reviewController)
    _reviewController = tk::Container::instance().put<ReviewController>(std::make_shared<ReviewController>());
  _tabController = registeredController<CardViewTabController>();
  // Both readers capture the shared controller and not the tab, so a read still under way does not
  // depend on the tab's lifetime.
  _groupReader = [reviews = _reviewController](QString studySetId) {
    return reviews->getReviewGroupsByStudySetAsync(std::move(studySetId));
  };
  _cardReader = [reviews = _reviewController](QString groupId) {
    return reviews->getReviewCardsByGroupAsync(std::move(groupId));
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _page = new QStackedWidget(this);
  _page->addWidget(progressIndicator(_page));
  auto* content = new QWidget(_page);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildHeader());
  column->addWidget(_buildBody(), 1);
  _page->addWidget(content);
  layout->addWidget(_page);

  // The subscriptions may call back after the tab is gone, so they hold a guarded pointer that
  // turns null with it.
  const QPointer<ReviewCardsTab> self(this);
  const auto reload = [self] {
    if (self) tk::detach(self->reloadGroupsAndCardsAsync(), QStringLiteral("reloading the review tab"));
  };
  if (_tabController)
    _tabWorker = _tabController->tabIndex.subscribe([reload](int index) {
      if (index == reviewTab) reload();
    });
  // A change of the review data matters at once only while this tab is in front. Otherwise the
  // reload waits until the index switches to it.
  _reviewRuntimeListener = _reviewController->runtimeRevision.subscribe([self, reload](qint64) {
    if (self && self->_tabController && self->_tabController->tabIndex.value() == reviewTab) reload();
  });
  // Items hold the study card objects they were built from, so a change of the card list has to be
  // compared with them again.
  if (_cardController)
    cards_view_parts::followCardList(_cardController->cardList(), *this, [this] { _rebuildItems(); });
  _refresh();
  cards_view_parts::applyTextColours(*this);
  reload();
}

// The menu is placed on the window, so it has to be removed explicitly when the tab goes.
ReviewCardsTab::~ReviewCardsTab() { _removeReviewCardMenuOverlay(); }

// Without a document controller the id is empty, and the calls that take it are still made with
// that empty id.
QString ReviewCardsTab::_studySetId() const {
  return _documentController ? _documentController->currentStudySet().id : QString();
}

QWidget* ReviewCardsTab::_buildHeader() {
  auto* band = new cards_view_parts::HeaderBand(this);
  band->setObjectName(QStringLiteral("review_cards_header"));
  auto* rows = new QVBoxLayout(band);
  rows->setContentsMargins(14, 12, 14, 12);
  rows->setSpacing(10);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  first->addWidget(new Badge(band, 34, 12, QStringLiteral("☑"), true));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(styledLabel(band, QStringLiteral("复习卡片"), 17, 800, true));
  _subtitle = styledLabel(band, QString(), 11, 400, false);
  _subtitle->setObjectName(QStringLiteral("review_cards_subtitle"));
  texts->addWidget(_subtitle);
  first->addLayout(texts, 1);
  _createButton = headerIconButton(band, QStringLiteral("review_group_create"), QStringLiteral("新增复习组"));
  connect(_createButton, &QToolButton::clicked, this,
          [this] { tk::detach(_createGroupAsync(), QStringLiteral("creating a review group")); });
  first->addWidget(_createButton);
  _deleteButton =
      headerIconButton(band, QStringLiteral("review_group_delete"), QStringLiteral("删除当前复习组"));
  connect(_deleteButton, &QToolButton::clicked, this,
          [this] { tk::detach(_deleteSelectedGroupAsync(), QStringLiteral("deleting a review group")); });
  first->addWidget(_deleteButton);
  rows->addLayout(first);

  _selectorRow = new QWidget(band);
  auto* second = new QHBoxLayout(_selectorRow);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(8);
  second->addWidget(new Badge(_selectorRow, 30, 10, QStringLiteral("▭"), false));
  _selector = new QComboBox(_selectorRow);
  _selector->setObjectName(QStringLiteral("review_group_selector"));
  _selector->setPlaceholderText(QStringLiteral("选择复习组"));
  _selector->setMaxVisibleItems(selectorMenuRows);
  _selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  _selector->setMinimumContentsLength(8);
  // Qt emits activated for a choice made by the user and not when code sets the index, so filling
  // the selector does not load a group. The item data carries the group id, since the visible text
  // is a name with a count.
  connect(_selector, &QComboBox::activated, this, [this](int index) {
    tk::detach(handleSelectGroupAsync(_selector->itemData(index).toString()),
               QStringLiteral("choosing a review group"));
  });
  second->addWidget(_selector, 1);
  rows->addWidget(_selectorRow);
  return band;
}

QWidget* ReviewCardsTab::_buildBody() {
  _body = new QStackedWidget(this);
  auto* create = new QPushButton(QStringLiteral("＋ 新增复习组"));
  create->setObjectName(QStringLiteral("review_empty_create"));
  create->setCursor(Qt::PointingHandCursor);
  connect(create, &QPushButton::clicked, this,
          [this] { tk::detach(_createGroupAsync(), QStringLiteral("creating a review group")); });
  _emptyGroupsButton = create;
  _body->addWidget(cards_view_parts::emptyState(_body, QStringLiteral("review_no_groups"), QStringLiteral("☰"),
                                                QStringLiteral("还没有复习组"),
                                                QStringLiteral("创建复习组后，可以把学习卡片加入进来集中复习。"), create));
  _body->addWidget(progressIndicator(_body));
  QWidget* noCards = cards_view_parts::emptyState(
      _body, QStringLiteral("review_no_cards"), QStringLiteral("☑"), QString(),
      QStringLiteral("在学习卡片的操作菜单中选择“加入复习组”，这里就会显示待复习内容。"));
  // The title is kept because its wording depends on the selected group. _refresh allows for it
  // not being found.
  _emptyCardsTitle = noCards->findChild<QLabel*>(QStringLiteral("review_no_cards_title"));
  _body->addWidget(noCards);
  auto* scroll = new QScrollArea(_body);
  scroll->setObjectName(QStringLiteral("review_cards_list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  _listColumn = new QWidget(scroll);
  _list = new QVBoxLayout(_listColumn);
  _list->setContentsMargins(10, 10, 10, 24);
  _list->setSpacing(10);
  // The stretch stays behind the cards, which are inserted by index in front of it, and so keeps a
  // short list at the top.
  _list->addStretch(1);
  scroll->setWidget(_listColumn);
  // setWidget fills it; the panel's background shows instead.
  _listColumn->setAutoFillBackground(false);
  _body->addWidget(scroll);
  return _body;
}

// The card count covers the selected group and not the whole study set: three groups with 12 cards
// in the chosen one give "3 个复习组 · 12 张卡片".
QString ReviewCardsTab::subtitleText() const {
  if (_groups.empty()) return QStringLiteral("当前学习集暂无复习组");
  return QStringLiteral("%1 个复习组 · %2 张卡片").arg(_groups.size()).arg(_cards.size());
}

// Sets every state-dependent part of the header and the page choice from the members, so callers
// change the members first and then call this. It does not touch the card items, which
// _rebuildItems and _layItems handle.
void ReviewCardsTab::_refresh() {
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  _page->setCurrentIndex(_isLoadingGroups ? loadingPage : contentPage);
  _subtitle->setText(subtitleText());
  styleHeaderIconButton(*_createButton, palette, !_isCreatingGroup, _isCreatingGroup, HeaderIcon::create);
  styleHeaderIconButton(*_deleteButton, palette, !_groups.empty() && !_isDeletingGroup, _isDeletingGroup,
                        HeaderIcon::remove);
  _emptyGroupsButton->setEnabled(!_isCreatingGroup);
  _selectorRow->setVisible(!_groups.empty());
  _selector->setEnabled(!_isLoadingCards);
  _fillSelector();
  const ReviewCardGroup* selected = nullptr;
  for (const ReviewCardGroup& group : _groups)
    if (group.id == _selectedGroupId) selected = &group;
  if (_emptyCardsTitle)
    _emptyCardsTitle->setText(selected ? QStringLiteral("“%1”中还没有卡片").arg(selected->name)
                                       : QStringLiteral("请选择复习组"));
  // The order of the tests matters: having no groups wins over loading, and loading wins over an
  // empty list, so the empty message does not appear while cards are still being read.
  _body->setCurrentIndex(_groups.empty()    ? noGroupsPage
                         : _isLoadingCards ? loadingCardsPage
                         : _cards.empty()  ? noCardsPage
                                           : listPage);
}

void ReviewCardsTab::_fillSelector() {
  // Clearing and refilling change the current index several times, and the blocker keeps those
  // steps from being signalled.
  const QSignalBlocker quiet(_selector);
  _selector->clear();
  // With no match the index stays -1, and the selector shows its placeholder text.
  int current = -1;
  for (const ReviewCardGroup& group : _groups) {
    if (group.id == _selectedGroupId) current = _selector->count();
    _selector->addItem(QStringLiteral("%1 · %2 张").arg(group.name).arg(group.cardCount), group.id);
  }
  _selector->setCurrentIndex(current);
}

// Tries the caller's wish, then the stored choice, then the present selection, and falls back to
// the first group. An id counts only if it is among the groups just read: with groups A and B, a
// preferred C that no longer exists and a stored B, the result is B.
std::optional<QString> ReviewCardsTab::_resolveNextSelectedGroupId(
    const std::vector<ReviewCardGroup>& groups, const std::optional<QString>& preferredGroupId) const {
  if (groups.empty()) return std::nullopt;
  const auto among = [&](const std::optional<QString>& id) {
    return id && std::any_of(groups.begin(), groups.end(), [&](const ReviewCardGroup& g) { return g.id == *id; });
  };
  if (among(preferredGroupId)) return preferredGroupId;
  if (const auto stored = _reviewController->getCurrentReviewGroupIdForStudySet(_studySetId()); among(stored))
    return stored;
  if (among(_selectedGroupId)) return _selectedGroupId;
  return groups.front().id;
}

// The latest reload wins. If load 4 is still waiting when load 5 begins, 4 finds the counter at 5
// on its return and leaves without changing the tab or reporting a failure.
QCoro::Task<void> ReviewCardsTab::reloadGroupsAndCardsAsync(std::optional<QString> preferredGroupId) {
  const QPointer<ReviewCardsTab> self(this);
  const quint64 load = ++_groupLoads;
  // This local copy keeps the controller alive across the waits even if the tab is destroyed
  // meanwhile.
  const auto reviews = _reviewController;
  const QString studySetId = _studySetId();
  _isLoadingGroups = true;
  _refresh();
  std::vector<ReviewCardGroup> groups;
  try {
    groups = co_await _groupReader(studySetId);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("读取复习组失败: ") + tk::ErrorRouter::describe(std::current_exception());
    if (self && load == self->_groupLoads) self->_showReadFailure();
    co_return;
  }
  // The guarded pointer must be tested first, since reading the counter of a destroyed tab would
  // be invalid.
  if (!self || load != _groupLoads) co_return;
  const std::optional<QString> next = _resolveNextSelectedGroupId(groups, preferredGroupId);
  if (next) co_await reviews->setCurrentReviewGroupForStudySetAsync(*next, studySetId);
  // Storing the choice was another wait, so the tab may be gone or a newer reload begun since the
  // last check.
  if (!self || load != _groupLoads) co_return;
  _groups = std::move(groups);
  _selectedGroupId = next;
  _isLoadingGroups = false;
  // New groups end any pending order preview, whose ids belong to the cards shown before.
  _resetReviewCardDragState();
  if (!next) {
    // Raising the counter makes a card read that is still running stale. Without it, its result
    // would later fill the list although no group is selected.
    ++_cardLoads;
    _isLoadingCards = false;
    _cards.clear();
    _rebuildItems();
    _refresh();
    co_return;
  }
  _refresh();
  co_await _loadCardsForGroupAsync(*next);
}

// Numbers its reads separately from the group reads, so choosing another group discards an older
// card read without cancelling a reload of the groups. The former cards stay in the members until
// the new ones arrive, hidden behind the loading page.
QCoro::Task<void> ReviewCardsTab::_loadCardsForGroupAsync(QString groupId) {
  const QPointer<ReviewCardsTab> self(this);
  const quint64 load = ++_cardLoads;
  _isLoadingCards = true;
  _refresh();
  std::vector<ReviewCard> cards;
  try {
    cards = co_await _cardReader(groupId);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("读取复习卡片失败: ") + tk::ErrorRouter::describe(std::current_exception());
    if (self && load == self->_cardLoads) self->_showReadFailure();
    co_return;
  }
  if (!self || load != _cardLoads) co_return;
  _cards = std::move(cards);
  _isLoadingCards = false;
  // The preview must go before the items are rebuilt, because the rebuild lays them out in the
  // preview order when there is one.
  _resetReviewCardDragState();
  _rebuildItems();
  _refresh();
}

// Leaves the groups and cards last read in place and clears both loading flags, so that no
// progress page stays up after a failed read.
void ReviewCardsTab::_showReadFailure() {
  _isLoadingGroups = false;
  _isLoadingCards = false;
  _resetReviewCardDragState();
  _layItems();
  _refresh();
  _notify(QStringLiteral("读取复习数据失败"));
}

void ReviewCardsTab::_resetReviewCardDragState() {
  _previewCardIds.reset();
  _draggingCardId.reset();
  _isSavingCardOrder = false;
}

QCoro::Task<void> ReviewCardsTab::handleSelectGroupAsync(std::optional<QString> groupId) {
  // Choosing the group already selected does nothing, which saves a store and a read.
  if (!groupId || groupId == _selectedGroupId) co_return;
  const QPointer<ReviewCardsTab> self(this);
  // The selection changes before the wait, so the selector and the empty message name the new
  // group at once.
  _selectedGroupId = groupId;
  _refresh();
  co_await _reviewController->setCurrentReviewGroupForStudySetAsync(*groupId, _studySetId());
  if (!self) co_return;
  co_await _loadCardsForGroupAsync(*groupId);
}

QCoro::Task<void> ReviewCardsTab::_createGroupAsync() {
  if (_isCreatingGroup) co_return;
  const QPointer<ReviewCardsTab> self(this);
  const std::optional<QString> answer = co_await ReviewGroupNameDialog::askAsync();
  const QString name = answer.value_or(QString()).trimmed();
  // The flag is tested again because it is not yet set while the dialog is open, and a second
  // request could have passed the first test meanwhile. A cancelled dialog and a name of blanks
  // both end here as an empty name.
  if (!self || name.isEmpty() || _isCreatingGroup) co_return;
  const auto reviews = _reviewController;
  _isCreatingGroup = true;
  _refresh();
  const auto group = co_await reviews->createReviewGroupAsync(name, qint64(_groups.size()), _studySetId());
  if (!self) co_return;
  // Cleared before the outcome is looked at, so that the button works again after a failure too.
  _isCreatingGroup = false;
  _refresh();
  if (!group) {
    _notify(QStringLiteral("创建复习组失败"));
    co_return;
  }
  // Passing the new id as the preferred one selects the new group ahead of the stored choice.
  co_await reloadGroupsAndCardsAsync(group->id);
}

QCoro::Task<void> ReviewCardsTab::_deleteSelectedGroupAsync() {
  const auto found = std::find_if(_groups.begin(), _groups.end(),
                                  [&](const ReviewCardGroup& group) { return group.id == _selectedGroupId; });
  if (found == _groups.end() || _isDeletingGroup) co_return;
  // A copy is needed, because a reload during the dialog can replace the groups and leave the
  // iterator dangling. It also ties the deletion to the group named in the question, even if the
  // selection changes meanwhile.
  const ReviewCardGroup group = *found;
  const QPointer<ReviewCardsTab> self(this);
  const bool yes = co_await delete_confirm_dialog::askAsync(*this, QStringLiteral("review_group_delete"),
                                                          QStringLiteral("删除复习组"),
                                                          QStringLiteral("确定删除“%1”吗？").arg(group.name));
  if (!self || !yes || _isDeletingGroup) co_return;
  const auto reviews = _reviewController;
  _isDeletingGroup = true;
  _refresh();
  const bool deleted = co_await reviews->deleteReviewGroupAsync(group.id, _studySetId());
  if (!self) co_return;
  _isDeletingGroup = false;
  _refresh();
  if (!deleted) {
    _notify(QStringLiteral("删除复习组失败"));
    co_return;
  }
  // With no preferred id the stored choice, the selection and the first group are tried in turn,
  // and an id missing from the fresh groups is passed over.
  co_await reloadGroupsAndCardsAsync();
}

// Orders the cards by the given ids, drops ids that match no card and appends the cards not named.
// With cards a, b, c the ids c, x, a give c, a, b.
std::vector<ReviewCard> ReviewCardsTab::_cardsByPreviewIds(const QStringList& ids) const {
  std::vector<ReviewCard> ordered;
  for (const QString& id : ids)
    for (const ReviewCard& card : _cards)
      if (card.id == id) ordered.push_back(card);
  for (const ReviewCard& card : _cards)
    if (!ids.contains(card.id)) ordered.push_back(card);
  return ordered;
}

QStringList ReviewCardsTab::displayedCardIds() const {
  return idsOf(_cardsByPreviewIds(_previewCardIds.value_or(idsOf(_cards))));
}

// Matches the widgets to the cards and reuses those whose data is unchanged, so a reload does not
// rebuild each tile. It must run whenever the cards or the study card objects change; for a mere
// change of order _layItems is enough.
void ReviewCardsTab::_rebuildItems() {
  QHash<QString, std::shared_ptr<DocCardWithDetail>> studyCards;
  if (_cardController)
    for (const auto& card : _cardController->cardList().cards()) studyCards.insert(card->card.id, card);
  const auto layout = registeredController<PdfLayoutController>();
  const std::optional<QString> directory = layout ? layout->directory() : std::nullopt;
  const QPointer<ReviewCardsTab> self(this);
  const ReviewCardItem::Handlers handlers{
      .onTap = [self](ReviewCardItem& item) { if (self) self->showReviewCardMenu(item); },
      .onDragStart = [self](const QString& id) { if (self) self->_startReviewCardDrag(id); },
      .onDragMove = [self](QPoint pointer) { if (self) self->_updateReviewCardDragPreview(pointer); },
      .onDragEnd =
          [self](const QString& id) {
            if (self) tk::detach(self->_finishReviewCardDragAsync(id), QStringLiteral("saving the review order"));
          }};
  QHash<QString, ReviewCardItem*> kept;
  for (const ReviewCard& card : _cards) {
    ReviewCardItem* item = _items.take(card.id);
    // A card whose study card is not in the list gets a null pointer here, and its item shows the
    // missing-card row.
    const auto studyCard = studyCards.value(card.studyCardId);
    // An item of another study card object, or another row, is built anew.
    if (item && (item->studyCard() != studyCard || !(item->card() == card))) {
      delete item;
      item = nullptr;
    }
    if (!item) item = new ReviewCardItem(_listColumn, card, studyCard, directory, handlers);
    kept.insert(card.id, item);
  }
  // Items still wanted were taken out above, so what is left belongs to cards no longer in the
  // group.
  qDeleteAll(_items);
  _items = kept;
  _layItems();
}

// Puts the items into the displayed order and gives each its muted or normal look. Going from the
// front, it moves just those out of place: for the order b, a over a layout a, b it moves b to 0,
// after which a already stands at 1.
void ReviewCardsTab::_layItems() {
  const QStringList order = displayedCardIds();
  for (int index = 0; index < order.size(); ++index) {
    ReviewCardItem* item = _items.value(order[index]);
    if (!item) continue;
    if (_list->indexOf(item) != index) {
      _list->removeWidget(item);
      _list->insertWidget(index, item);
    }
    // While an order is being saved every item is muted, which also keeps them from taking taps.
    item->setDragging(_draggingCardId == order[index] || _isSavingCardOrder);
    item->show();
  }
}

void ReviewCardsTab::_startReviewCardDrag(const QString& id) {
  _removeReviewCardMenuOverlay();
  // During a save the drag is not recorded, so the moves and the release that follow find no
  // matching id and change nothing.
  if (_isSavingCardOrder) return;
  _draggingCardId = id;
  // The preview starts as the stored order, so a drag released where it began counts as unchanged.
  _previewCardIds = idsOf(_cards);
  _layItems();
}

// Takes the dragged card out and puts it back before the first other card whose vertical centre
// lies below the pointer. With the others centred at 100, 200 and 300, a pointer at 210 gives
// index 2, between the second and the third; a pointer below them all gives the end.
void ReviewCardsTab::_updateReviewCardDragPreview(QPoint globalPointer) {
  if (!_draggingCardId || _isSavingCardOrder) return;
  const QStringList current = _previewCardIds.value_or(idsOf(_cards));
  QStringList others = current;
  others.removeAll(*_draggingCardId);
  qsizetype index = others.size();
  for (qsizetype i = 0; i < others.size(); ++i) {
    const ReviewCardItem* item = _items.value(others[i]);
    if (!item || !item->isVisible()) continue;
    const double centre = item->mapToGlobal(QPoint()).y() + item->height() / 2.0;
    if (globalPointer.y() < centre) {
      index = i;
      break;
    }
  }
  QStringList candidate = others;
  candidate.insert(index, *_draggingCardId);
  // Most moves leave the order as it is, and this spares the layout work for them.
  if (candidate == current) return;
  _previewCardIds = candidate;
  _layItems();
}

// Shows the new order at once and saves it afterwards. The saving flag blocks further drags until
// the answer arrives, and on failure the old order comes back from the copy taken here.
QCoro::Task<void> ReviewCardsTab::_finishReviewCardDragAsync(QString id) {
  const std::optional<QString> groupId = _selectedGroupId;
  if (_draggingCardId != id || _isSavingCardOrder) co_return;
  const std::vector<ReviewCard> before = _cards;
  const QStringList order = _previewCardIds.value_or(idsOf(_cards));
  const bool changed = order != idsOf(before);
  std::vector<ReviewCard> reordered = _cardsByPreviewIds(order);
  // Nothing is saved for an unchanged order or without a group. The size test catches repeated
  // ids, which would list a card more than once: two cards sharing one id would come out as four.
  if (!changed || !groupId || groupId->isEmpty() || reordered.size() != before.size()) {
    _draggingCardId.reset();
    _previewCardIds.reset();
    _layItems();
    co_return;
  }
  const QPointer<ReviewCardsTab> self(this);
  const auto reviews = _reviewController;
  _cards = std::move(reordered);
  _draggingCardId.reset();
  _previewCardIds.reset();
  _isSavingCardOrder = true;
  _layItems();
  const bool saved = co_await reviews->reorderReviewCardsInGroupAsync(*groupId, idsOf(_cards));
  if (!self) co_return;
  // Must be cleared before the items are laid out again, or they would stay muted.
  _isSavingCardOrder = false;
  if (saved) {
    _layItems();
    co_return;
  }
  _cards = before;
  _layItems();
  _notify(QStringLiteral("保存复习卡片顺序失败"));
  // The stored order is uncertain after a failure, so the group is read again.
  co_await reloadGroupsAndCardsAsync(groupId);
}

// Closes an open menu first, so at most one is up. An item that is not visible gets none, as the
// menu is placed by the item's rectangle in the window.
void ReviewCardsTab::showReviewCardMenu(ReviewCardItem& item) {
  _removeReviewCardMenuOverlay();
  if (!item.isVisible()) return;
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  const QPointer<ReviewCardsTab> self(this);
  // The actions keep a copy of the card, because a reload may delete the item while the menu is
  // open.
  const ReviewCard card = item.card();
  std::vector<DocCardMenu::Item> items;
  items.push_back({"review_card_menu_locate", palette.accent, QStringLiteral("定位"), QStringLiteral("跳转到摘录位置"),
                   [self, card] {
                     if (self) tk::detach(self->_focusReviewCardAsync(card), QStringLiteral("locating a review card"));
                   }});
  items.push_back({"review_card_menu_delete", palette.danger, QStringLiteral("删除"), QStringLiteral("从当前复习组移除"),
                   [self, card] {
                     if (self)
                       tk::detach(self->_removeReviewCardFromCurrentGroupAsync(card),
                                  QStringLiteral("removing a review card"));
                   }});
  QWidget& host = *window();
  _cardMenu = new DocCardMenu(host, QRect(item.mapTo(&host, QPoint()), item.size()), std::move(items), nullptr,
                              false);
}

void ReviewCardsTab::_removeReviewCardMenuOverlay() {
  // Deferred deletion lets the menu finish an event it may still be handling.
  if (_cardMenu) _cardMenu->deleteLater();
  _cardMenu = nullptr;
}

// Looks the study card up again when the action runs, and does nothing if it has gone since the
// menu opened.
QCoro::Task<void> ReviewCardsTab::_focusReviewCardAsync(ReviewCard card) {
  if (!_cardController) co_return;
  for (const auto& studyCard : _cardController->cardList().cards())
    if (studyCard->card.id == card.studyCardId) {
      co_await StudyDetailLocateHelper::focusFirstContentAsync(_visualController, _cardController, studyCard);
      // Leaving right after the wait matters, since the list being looped over may have changed
      // during it.
      co_return;
    }
}

QCoro::Task<void> ReviewCardsTab::_removeReviewCardFromCurrentGroupAsync(ReviewCard card) {
  // The group is fixed before the wait, so the reload afterwards asks for the group the card was
  // removed from.
  const std::optional<QString> groupId = _selectedGroupId;
  if (!groupId || groupId->isEmpty()) co_return;
  const QPointer<ReviewCardsTab> self(this);
  const bool removed =
      co_await _reviewController->removeStudyCardFromReviewGroupAsync(*groupId, card.studyCardId, _studySetId());
  if (!self) co_return;
  if (removed)
    co_await reloadGroupsAndCardsAsync(groupId);
  else
    _notify(QStringLiteral("删除复习卡片失败"));
}

void ReviewCardsTab::_notify(const QString& message) {
  StudyDetailNotice::show(*window(), QStringLiteral("提示：") + message);
}

void ReviewCardsTab::changeEvent(QEvent* event) {
  // The colours sit in style sheets and drawn icons, which do not follow the palette by themselves
  // and have to be made anew.
  if (event->type() == QEvent::PaletteChange) {
    cards_view_parts::applyTextColours(*this);
    _refresh();
  }
  QWidget::changeEvent(event);
}

void ReviewCardsTab::paintEvent(QPaintEvent*) {
  // The list's viewport and column do not fill their own background, so this colour shows between
  // the cards.
  QPainter(this).fillRect(rect(), CardsViewPalette::of(*this).background);
}
