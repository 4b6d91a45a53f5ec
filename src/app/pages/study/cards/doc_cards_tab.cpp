/*
 * Shows a study set's cards as a lazily built column of tiles, or a placeholder when there are
 * none, with a count above and a management bar below. Each change of the card list runs through
 * _followCardList, which brings selection, open menu, tiles, count and bar back in step.
 * Selection, management mode and the id of the menu's card live in the tab and not in the tiles,
 * since tiles come and go and are dressed from this state when built. Menu and bar actions run as
 * detached coroutines that check a QPointer to the tab after waiting, before they touch it again.
 */
#include "pages/study/cards/doc_cards_tab.h"

#include "pages/review/current_review_group_membership.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/command/command_manager.h"
#include "models/card_list_model.h"
#include "base/registered_controller.h"
#include "pages/study/card_mind_node_adder.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/doc_card_menu.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/study_detail_locate_helper.h"
#include "pages/study/study_detail_notice.h"
#include "pages/widgets/lazy_tile_column.h"
#include "toolkit/async/detach.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using cards_view_parts::Badge;
using cards_view_parts::styledLabel;

// _mindMaps is declared before _mindNodeAdder, so it is already set when the adder takes it. The
// header, stack and bar must all exist before the first _followCardList, which writes to the count
// label, the list, the page index and the buttons.
DocCardsTab::DocCardsTab(QWidget* parent, std::shared_ptr<PdfCardController> cards)
    : QWidget(parent),
      _cards(std::move(cards)),
      _mindMaps(std::dynamic_pointer_cast<MindMapControllerImpl>(registeredController<MindMapController>())),
      _mindNodeAdder(std::make_shared<CardMindNodeAdder>(_mindMaps, registeredController<CommandManager>(),
                                                         registeredController<StudyDetailVisualController>())) {
  setObjectName(QStringLiteral("doc_cards_tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_buildStudyHeader());
  _body = new QStackedWidget(this);
  _list = new LazyTileColumn(_body, QMargins(10, 10, 10, 24), 10,
                             [this](QWidget* parent, int index) { return _buildStudyCard(parent, index); });
  _list->setObjectName(QStringLiteral("doc_cards_list"));
  _body->addWidget(_list);
  // Added second, so it is page 1 of the stack; _followCardList picks the page by that number.
  _body->addWidget(_buildEmptyPanelState());
  layout->addWidget(_body, 1);
  layout->addWidget(_buildManagementBar());
  // Later changes come through the callback; the direct call below fills the tab the first time,
  // and also shows the empty page when there is no card controller.
  if (_cards) cards_view_parts::followCardList(_cards->cardList(), *this, [this] { _followCardList(); });
  _followCardList();
  cards_view_parts::applyTextColours(*this);
}

QWidget* DocCardsTab::_buildStudyHeader() {
  auto* band = new cards_view_parts::HeaderBand(this);
  band->setObjectName(QStringLiteral("study_cards_header"));
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(new Badge(band, 34, 12, QStringLiteral("▤"), true));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(styledLabel(band, QStringLiteral("学习卡片"), 17, 800, true));
  // Left blank here; _followCardList writes the text once the list is known.
  _count = styledLabel(band, QString(), 11, 400, false);
  texts->addWidget(_count);
  row->addLayout(texts, 1);
  return band;
}

QWidget* DocCardsTab::_buildEmptyPanelState() {
  return cards_view_parts::emptyState(_body, QStringLiteral("study_cards_empty_state"), QStringLiteral("✎"),
                                      QStringLiteral("还没有学习卡片"),
                                      QStringLiteral("在文档中摘录文字或图片后，卡片会出现在这里。"));
}

QString DocCardsTab::countText() const {
  const int count = _cards ? _cards->cardList().rowCount() : 0;
  return QString::number(count) + QStringLiteral(" 张摘录卡片");
}

int DocCardsTab::tileCount() const { return int(_list->builtTiles().size()); }

// The cast holds because the list's tiles all come from _buildStudyCard. Callers must expect null
// for a card whose tile is not built.
DocCardTile* DocCardsTab::tileOf(const QString& cardId) const {
  return static_cast<DocCardTile*>(_list->tileOf(cardId));
}

// Called by the lazy column whenever it needs a tile, so index must match the order of the keys
// last given to setKeys, which is the card list's order. The links controller is captured by value
// and kept alive by the tile's lookup.
QWidget* DocCardsTab::_buildStudyCard(QWidget* parent, int index) {
  const auto& card = _cards->cardList().cards()[std::size_t(index)];
  const auto links = registeredController<HyperLinkController>();
  const auto layout = registeredController<PdfLayoutController>();
  auto* tile = new DocCardTile(
      parent, card, [links](const QString& id) { return links ? links->getHyperLink(id) : nullptr; },
      layout ? layout->directory() : std::nullopt, [this](DocCardTile& tapped) { _handleTileTap(tapped); });
  // A tile built while its card's menu is open starts highlighted. With no menu open the optional
  // is empty, compares unequal to any id, and the tile starts normal.
  tile->setHighlighted(_menuCardId == card->card.id);
  if (_isManaging) tile->setSelection(_selectedCardIds.contains(card->card.id));
  return tile;
}

// Brings the tab in line with the card list. Tiles are keyed by id alone, so a tile that still
// holds a replaced card object has to be discarded before setKeys, or it would be kept under the
// unchanged id and go on showing the old card.
void DocCardsTab::_followCardList() {
  const std::vector<std::shared_ptr<DocCardWithDetail>> none;
  const auto& cards = _cards ? _cards->cardList().cards() : none;
  std::vector<QString> ids;
  ids.reserve(cards.size());
  QSet<QString> present;
  for (const auto& card : cards) {
    // Another object under the same id is another card.
    if (const DocCardTile* tile = tileOf(card->card.id); tile && tile->card() != card) _list->discard(card->card.id);
    ids.push_back(card->card.id);
    present.insert(card->card.id);
  }
  // Drops selected ids whose cards have left. With {a, b, c} selected and b gone, {a, c} remains,
  // so the comparison of counts in _refreshManagementBar stays right.
  _selectedCardIds.intersect(present);
  // Done while the old keys still stand; a menu left open would offer actions on a card that is no
  // longer listed.
  if (_menuCardId && !present.contains(*_menuCardId)) _closeMenu();
  _list->setKeys(std::move(ids));
  _count->setText(countText());
  _body->setCurrentIndex(cards.empty() ? 1 : 0);
  _refreshManagementBar();
}

QWidget* DocCardsTab::_buildManagementBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("study_cards_management_bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 2, 14, 8);
  row->setSpacing(10);
  _managingRow = new QWidget(bar);
  auto* managing = new QHBoxLayout(_managingRow);
  managing->setContentsMargins(0, 0, 0, 0);
  managing->setSpacing(10);
  _selectAll = new cards_view_parts::SelectionToggle(_managingRow, QStringLiteral("全选"), [this] { _toggleSelectAll(); });
  _selectAll->setObjectName(QStringLiteral("study_cards_select_all"));
  managing->addWidget(_selectAll);
  auto* add = new QPushButton(QStringLiteral("加入复习"), _managingRow);
  add->setObjectName(QStringLiteral("study_cards_add_to_review"));
  connect(add, &QPushButton::clicked, this,
          [this] { tk::detach(_handleBatchAddToReviewAsync(), QStringLiteral("adding cards to review")); });
  _batchAddButton = add;
  managing->addWidget(add);
  auto* done = new QPushButton(QStringLiteral("完成"), _managingRow);
  done->setObjectName(QStringLiteral("study_cards_done"));
  connect(done, &QPushButton::clicked, this, [this] { setManaging(false); });
  managing->addStretch(1);
  managing->addWidget(done);
  row->addWidget(_managingRow, 1);
  auto* manage = new QPushButton(QStringLiteral("管理"), bar);
  manage->setObjectName(QStringLiteral("study_cards_manage"));
  connect(manage, &QPushButton::clicked, this, [this] { setManaging(true); });
  _manageButton = manage;
  // One of the two shows, across the whole bar.
  row->addWidget(manage, 1, Qt::AlignRight);
  return bar;
}

// Applies mode and selection to the bar and to the tiles built now. Tiles built later get the same
// state in _buildStudyCard, so a change to one of the two places needs the other as well.
void DocCardsTab::_refreshManagementBar() {
  _managingRow->setVisible(_isManaging);
  _manageButton->setVisible(!_isManaging);
  const int count = _cards ? _cards->cardList().rowCount() : 0;
  // Ids of cards that left are dropped with them, so equal counts mean all.
  _selectAll->setState(count > 0 && _selectedCardIds.size() == count, count > 0);
  _batchAddButton->setEnabled(!_selectedCardIds.isEmpty());
  const auto& tiles = _list->builtTiles();
  // Outside management mode a tile gets nullopt, which removes its selection control; false would
  // show the control unselected.
  for (auto it = tiles.begin(); it != tiles.end(); ++it)
    static_cast<DocCardTile*>(it.value())
        ->setSelection(_isManaging ? std::optional<bool>(_selectedCardIds.contains(it.key())) : std::nullopt);
}

// Both entering and leaving start from an empty selection and close the menu, so no earlier choice
// carries over. Setting the mode it already has returns early and keeps the selection.
void DocCardsTab::setManaging(bool managing) {
  if (_isManaging == managing) return;
  _isManaging = managing;
  _selectedCardIds.clear();
  _closeMenu();
  _refreshManagementBar();
}

void DocCardsTab::_handleTileTap(DocCardTile& tile) {
  if (!_isManaging) {
    openMenuOf(tile);
    return;
  }
  const QString id = tile.card()->card.id;
  // remove returns false when the id was not selected, and only then is it inserted, so each tap
  // flips the card's state.
  if (!_selectedCardIds.remove(id)) _selectedCardIds.insert(id);
  _refreshManagementBar();
}

void DocCardsTab::_toggleSelectAll() {
  if (_selectAll->isOn()) {
    _selectedCardIds.clear();
  } else {
    // Goes through the card list and not the built tiles, so cards far out of view are selected
    // too.
    for (const auto& card : _cards->cardList().cards()) _selectedCardIds.insert(card->card.id);
  }
  _refreshManagementBar();
}

// Adds the selected cards one after another to a single group. The cards are copied first, in list
// order, because the selection and the list may change while the coroutine waits.
QCoro::Task<void> DocCardsTab::_handleBatchAddToReviewAsync() {
  std::vector<std::shared_ptr<DocCardWithDetail>> selected;
  if (_cards)
    for (const auto& card : _cards->cardList().cards())
      if (_selectedCardIds.contains(card->card.id)) selected.push_back(card);
  const auto reviews = registeredController<ReviewController>();
  if (selected.empty() || !reviews) co_return;
  const QPointer<DocCardsTab> self(this);
  // The first card's set id is used for the group and for the membership checks of all selected
  // cards.
  const QString setId = selected.front()->card.studysetId;
  const auto group = co_await _resolveReviewGroupAsync(setId);
  if (!self || !group) co_return;
  // Members are told apart by the membership cache, which may not be read yet.
  co_await reviews->loadStudySetMembershipStatusAsync(setId);
  if (!self) co_return;
  int added = 0;
  int skipped = 0;
  // Uses only locals, so adding goes on even if the tab is destroyed meanwhile; only the notice is
  // then left out. Of five cards with two already in the group and one failed add, added ends at 2
  // and skipped at 2, as a failure counts in neither.
  for (const auto& card : selected) {
    if (reviews->hasStudyCardReviewMembershipInGroup(group->id, card->card.id, setId)) {
      ++skipped;
    } else if (co_await reviews->addStudyCardToReviewGroupAsync(group->id, card->card.id, setId)) {
      ++added;
    }
  }
  if (!self) co_return;
  if (added == 0)
    _notify(skipped > 0 ? QStringLiteral("所选卡片已全部加入复习") : QStringLiteral("加入复习失败"));
  else if (skipped > 0)
    _notify(QStringLiteral("已加入 %1 张卡片，跳过 %2 张已加入卡片").arg(added).arg(skipped));
  else
    _notify(QStringLiteral("已加入 %1 张卡片到复习").arg(added));
}

// Opens the menu for one tile, closing any other first so that only one tile is highlighted. The
// actions hold the card by shared pointer or id and the tab by QPointer, so they can still be run
// after the list has dropped the card or the tab is gone.
void DocCardsTab::openMenuOf(DocCardTile& tile) {
  _closeMenu();
  const auto card = tile.card();
  const auto reviews = registeredController<ReviewController>();
  const QString setId = card->card.studysetId;
  const bool canAdd = !reviews || CurrentReviewGroupMembership::canAdd(*reviews, card->card.id, setId);
  const CardsViewPalette& palette = CardsViewPalette::of(*this);
  std::vector<DocCardMenu::Item> items;
  const QPointer<DocCardsTab> self(this);
  items.push_back({"study_card_menu_locate", palette.accent, QStringLiteral("定位"), QStringLiteral("跳转到摘录对应位置"),
                   [self, card] {
                     if (self) tk::detach(StudyDetailLocateHelper::focusFirstContentAsync(
                                            registeredController<StudyDetailVisualController>(), self->_cards, card),
                                        QStringLiteral("locating a card"));
                   }});
  if (canAdd)
    items.push_back({"study_card_menu_review", palette.success, QStringLiteral("加入复习组"),
                     QStringLiteral("直接加入当前复习组"), [self, card] {
                       if (self)
                         tk::detach(self->_handleAddToReviewAsync(card), QStringLiteral("adding a card to review"));
                     }});
  items.push_back({"study_card_menu_delete", palette.danger, QStringLiteral("删除卡片"),
                   QStringLiteral("从当前学习集彻底删除"), [self, id = card->card.id] {
                     if (self) tk::detach(self->_deleteStudyCardAsync(id), QStringLiteral("deleting a card"));
                   }});
  // Offered only while the mind map has no node for the card, judged when the menu opens.
  if (_mindMaps && !_mindMaps->containsCardNode(card->card.id))
    items.push_back({"study_card_menu_mind_map", QColor::fromRgba(0xFFE67E22), QStringLiteral("添加到脑图"),
                     QStringLiteral("自动创建并定位到新节点"), [self, card] {
                       if (self)
                         tk::detach(self->_mindNodeAdder->addAsync(self.data(), card),
                                    QStringLiteral("adding a card to the mind map"));
                     }});
  QWidget& host = *window();
  _menuCardId = card->card.id;
  tile.setHighlighted(true);
  // The menu is a child of the window and may reach beyond the tab, so the tile's rectangle is
  // mapped to window coordinates. The callback only takes the highlight away.
  _menu = new DocCardMenu(host, QRect(tile.mapTo(&host, QPoint()), tile.size()), std::move(items), [self] {
    if (self) self->_unhighlightMenuCard();
  });
}

// The tile may have been discarded or never built, so the id is cleared whether or not one is
// found; otherwise the next tile built for that card would start highlighted.
void DocCardsTab::_unhighlightMenuCard() {
  if (DocCardTile* tile = _menuCardId ? tileOf(*_menuCardId) : nullptr) tile->setHighlighted(false);
  _menuCardId.reset();
}

// deleteLater keeps the menu object valid until control is back in the event loop, so this may run
// from one of its own handlers. The pointer is cleared at once, so openMenu() no longer gives the
// closing menu.
void DocCardsTab::_closeMenu() {
  _unhighlightMenuCard();
  if (_menu) _menu->deleteLater();
  _menu = nullptr;
}

void DocCardsTab::_notify(const QString& message) { StudyDetailNotice::show(*window(), message); }

QCoro::Task<std::optional<ReviewCardGroup>> DocCardsTab::_resolveReviewGroupAsync(QString studySetId) {
  const auto reviews = registeredController<ReviewController>();
  if (!reviews) co_return std::nullopt;
  const QPointer<DocCardsTab> self(this);
  auto resolution = co_await CurrentReviewGroupMembership::resolveGroupAsync(reviews, studySetId, _stillShown());
  using Membership = CurrentReviewGroupMembership;
  // Only a failed creation is announced. An empty group without that flag passes silently, and the
  // caller simply stops.
  if (self && resolution.creationFailed) _notify(*Membership::noticeOf(Membership::Result::groupNotCreated));
  co_return resolution.group;
}

QCoro::Task<void> DocCardsTab::_handleAddToReviewAsync(std::shared_ptr<DocCardWithDetail> card) {
  const auto reviews = registeredController<ReviewController>();
  if (!reviews) co_return;
  const QPointer<DocCardsTab> self(this);
  const auto result = co_await CurrentReviewGroupMembership::addAsync(reviews, card->card.id, card->card.studysetId,
                                                                      _stillShown());
  if (!self) co_return;
  if (const auto notice = CurrentReviewGroupMembership::noticeOf(result)) _notify(*notice);
}

// The callable asks anew at each call and may outlive the tab: the QPointer then turns null and
// the answer is false.
std::function<bool()> DocCardsTab::_stillShown() {
  return [self = QPointer<DocCardsTab>(this)] { return self && self->isVisible(); };
}

// A missing command manager counts as a failed deletion and gives the same notice. Success is
// silent, and the tile is not touched here; it goes when _followCardList finds the card absent
// from the list.
QCoro::Task<void> DocCardsTab::_deleteStudyCardAsync(QString cardId) {
  const auto commands = registeredController<CommandManager>();
  const QPointer<DocCardsTab> self(this);
  const bool deleted = commands && co_await commands->commandDeleteCardAsync({cardId});
  if (self && !deleted) _notify(QStringLiteral("删除卡片失败"));
}

// Text colours are set on the labels and must be applied again for a new palette, while paintEvent
// looks up the background at each paint.
void DocCardsTab::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) cards_view_parts::applyTextColours(*this);
  QWidget::changeEvent(event);
}

void DocCardsTab::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), CardsViewPalette::of(*this).background);
}
