#pragma once

#include "database/models/review_card_group.h"
#include "pages/study/cards/cards_view_parts.h"
#include "pages/study/cards/doc_card_menu.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class DocCardTile;
struct DocCardWithDetail;
class PdfCardController;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The side panel's study-card list: a header with the number of cards over
// the tiles of the store's cards in the store's order, or the empty state
// when there are none. Tiles are matched to cards by id, so that a card
// added or removed builds or drops only its own tile.
class DocCardsTab : public QWidget {
 public:
  DocCardsTab(QWidget* parent, std::shared_ptr<PdfCardController> cards);

  int tileCount() const { return int(_tiles.size()); }
  DocCardTile* tileOf(const QString& cardId) const { return _tiles.value(cardId); }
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
  QWidget* _buildManagementBar();
  void _refreshManagementBar();
  void _handleTileTap(DocCardTile& tile);
  void _toggleSelectAll();
  QCoro::Task<void> _handleBatchAddToReviewAsync();
  void _followCardList();
  void _closeMenu();
  // The current review group of the set, or one named by the user when
  // the set has none; none when cancelled or when it cannot be made.
  QCoro::Task<std::optional<ReviewCardGroup>> _resolveReviewGroupAsync(QString studySetId);
  QCoro::Task<void> _handleAddToReviewAsync(std::shared_ptr<DocCardWithDetail> card);
  QCoro::Task<void> _deleteStudyCardAsync(QString cardId);
  void _notify(const QString& message);

  std::shared_ptr<PdfCardController> _cards;
  QLabel* _count = nullptr;
  QStackedWidget* _body = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _list = nullptr;
  QHash<QString, DocCardTile*> _tiles;
  QPointer<DocCardMenu> _menu;
  QPointer<DocCardTile> _menuTile;
  bool _isManaging = false;
  QSet<QString> _selectedCardIds;
  QWidget* _manageButton = nullptr;
  QWidget* _managingRow = nullptr;
  cards_view_parts::SelectionToggle* _selectAll = nullptr;
  QWidget* _batchAddButton = nullptr;
};
