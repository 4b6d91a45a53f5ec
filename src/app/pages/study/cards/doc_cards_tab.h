#pragma once

#include "database/models/review_card_group.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/doc_card_menu.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CardMindNodeAdder;
class DocCardTile;
struct DocCardWithDetail;
class LazyTileColumn;
class MindMapControllerImpl;
class PdfCardController;
class ReviewController;
class QLabel;
class QStackedWidget;

// The side panel's study-card list: a header with the number of cards over
// the tiles of the store's cards in the store's order, or the empty state
// when there are none. Only the tiles in and near the view are built;
// they are matched to cards by id, so that a card added or removed builds
// or drops only its own tile.
class DocCardsTab : public QWidget {
 public:
  DocCardsTab(QWidget* parent, std::shared_ptr<PdfCardController> cards);

  // The tiles built now, and the tile of a card when it is built.
  int tileCount() const;
  DocCardTile* tileOf(const QString& cardId) const;
  QString countText() const;
  // The menu of the card whose tile was tapped last, while it is open.
  DocCardMenu* openMenu() const { return _menu; }
  void openMenuOf(DocCardTile& tile);
  // Management mode: taps select cards, the bar adds them to review.
  bool isManaging() const { return _isManaging; }
  void setManaging(bool managing);
  const QSet<QString>& selectedCardIds() const { return _selectedCardIds; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* _buildStudyHeader();
  QWidget* _buildEmptyPanelState();
  QWidget* _buildStudyCard(QWidget* parent, int index);
  QWidget* _buildManagementBar();
  void _refreshManagementBar();
  void _handleTileTap(DocCardTile& tile);
  void _toggleSelectAll();
  QCoro::Task<void> _handleBatchAddToReviewAsync();
  void _followCardList();
  // Badges follow the membership cache and the set's current group.
  void _watchReviewMembership();
  bool _isInCurrentReviewGroup(const DocCardWithDetail& card) const;
  void _refreshReviewMembership();
  void _closeMenu();
  void _unhighlightMenuCard();
  // The current review group of the set, or one named by the user when
  // the set has none; none when cancelled or when it cannot be made.
  QCoro::Task<std::optional<ReviewCardGroup>> _resolveReviewGroupAsync(QString studySetId);
  QCoro::Task<void> _handleAddToReviewAsync(std::shared_ptr<DocCardWithDetail> card);
  // Naming a first group stops when the tab is gone or hidden.
  std::function<bool()> _stillShown();
  QCoro::Task<void> _deleteStudyCardAsync(QString cardId);
  void _notify(const QString& message);

  std::shared_ptr<PdfCardController> _cards;
  std::shared_ptr<MindMapControllerImpl> _mindMaps;
  std::shared_ptr<CardMindNodeAdder> _mindNodeAdder;
  std::shared_ptr<ReviewController> _reviews;
  std::vector<tk::Subscription> _reviewWatch;
  QLabel* _count = nullptr;
  QStackedWidget* _body = nullptr;
  LazyTileColumn* _list = nullptr;
  QPointer<DocCardMenu> _menu;
  // The card whose menu is open; its tile shows highlighted whenever built.
  std::optional<QString> _menuCardId;
  bool _isManaging = false;
  QSet<QString> _selectedCardIds;
  QWidget* _manageButton = nullptr;
  QWidget* _managingRow = nullptr;
  cards_view_parts::SelectionToggle* _selectAll = nullptr;
  QWidget* _batchAddButton = nullptr;
};
