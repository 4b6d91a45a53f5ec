#pragma once

#include "database/models/review_card.h"
#include "database/models/review_card_group.h"
#include "pages/study/cards/doc_card_menu.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CardViewTabController;
class DocumentController;
class PdfCardController;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ReviewCardItem;
class ReviewGroupSelector;
class ReviewController;
class StudyDetailVisualController;

// The side panel's review tab: the review groups of the open study set, a
// selector for one of them, and that group's review cards as previews of
// their study cards, which a held press drags into a new order and a tap
// opens a small menu on. Reloads are counted: only the newest one applies
// what it read and stores the current group, so a late older read never
// hides a newer group nor stands one group's cards under another.
class ReviewCardsTab : public QWidget {
 public:
  using GroupReader = std::function<QCoro::Task<std::vector<ReviewCardGroup>>(QString studySetId)>;
  using CardReader = std::function<QCoro::Task<std::vector<ReviewCard>>(QString groupId)>;

  explicit ReviewCardsTab(QWidget* parent);
  ~ReviewCardsTab() override;

  const std::vector<ReviewCardGroup>& groups() const { return _groups; }
  const std::vector<ReviewCard>& cards() const { return _cards; }
  const std::optional<QString>& selectedGroupId() const { return _selectedGroupId; }
  bool isLoadingGroups() const { return _isLoadingGroups; }
  bool isLoadingCards() const { return _isLoadingCards; }
  bool isSavingCardOrder() const { return _isSavingCardOrder; }
  // The review card ids in the order the list shows them.
  QStringList displayedCardIds() const;
  ReviewCardItem* itemOf(const QString& reviewCardId) const { return _items.value(reviewCardId); }
  QString subtitleText() const;
  DocCardMenu* openMenu() const { return _cardMenu; }

  QCoro::Task<void> reloadGroupsAndCardsAsync(std::optional<QString> preferredGroupId = std::nullopt);
  QCoro::Task<void> handleSelectGroupAsync(std::optional<QString> groupId);
  void showReviewCardMenu(ReviewCardItem& item);

  // The reads of the review controller; replaceable for tests.
  GroupReader _groupReader;
  CardReader _cardReader;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString _studySetId() const;
  std::optional<QString> _resolveNextSelectedGroupId(const std::vector<ReviewCardGroup>& groups,
                                                     const std::optional<QString>& preferredGroupId) const;
  QCoro::Task<void> _loadCardsForGroupAsync(QString groupId);
  void _resetReviewCardDragState();
  QCoro::Task<void> _createGroupAsync();
  QCoro::Task<void> _deleteSelectedGroupAsync();
  std::vector<ReviewCard> _cardsByPreviewIds(const QStringList& ids) const;
  void _startReviewCardDrag(const QString& id);
  void _updateReviewCardDragPreview(QPoint globalPointer);
  QCoro::Task<void> _finishReviewCardDragAsync(QString id);
  void _removeReviewCardMenuOverlay();
  QCoro::Task<void> _removeReviewCardFromCurrentGroupAsync(ReviewCard card);
  QCoro::Task<void> _focusReviewCardAsync(ReviewCard card);
  void _showReadFailure();
  void _notify(const QString& message);

  QWidget* _buildHeader();
  QWidget* _buildBody();
  // Shows the state: header texts, selector, body page, button states.
  void _refresh();
  void _fillSelector();
  // Builds the items of the loaded cards again, against the card store.
  void _rebuildItems();
  // Puts the items in display order and gives each its look.
  void _layItems();

  std::shared_ptr<ReviewController> _reviewController;
  std::shared_ptr<CardViewTabController> _tabController;
  std::shared_ptr<PdfCardController> _cardController;
  std::shared_ptr<DocumentController> _documentController;
  std::shared_ptr<StudyDetailVisualController> _visualController;
  tk::Subscription _tabWorker;
  tk::Subscription _reviewRuntimeListener;
  QPointer<DocCardMenu> _cardMenu;

  std::vector<ReviewCardGroup> _groups;
  std::vector<ReviewCard> _cards;
  std::optional<QStringList> _previewCardIds;
  std::optional<QString> _draggingCardId;
  std::optional<QString> _selectedGroupId;
  bool _isLoadingGroups = false;
  bool _isLoadingCards = false;
  bool _isCreatingGroup = false;
  bool _isDeletingGroup = false;
  bool _isSavingCardOrder = false;
  // Raised by every reload and every load of a group's cards; a read that
  // comes back under an older number changes nothing.
  quint64 _groupLoads = 0;
  quint64 _cardLoads = 0;

  QStackedWidget* _page = nullptr;
  QLabel* _subtitle = nullptr;
  QToolButton* _createButton = nullptr;
  QToolButton* _deleteButton = nullptr;
  QWidget* _selectorRow = nullptr;
  ReviewGroupSelector* _selector = nullptr;
  QStackedWidget* _body = nullptr;
  QLabel* _emptyCardsTitle = nullptr;
  QWidget* _emptyGroupsButton = nullptr;
  QWidget* _listColumn = nullptr;
  QVBoxLayout* _list = nullptr;
  QHash<QString, ReviewCardItem*> _items;
};
