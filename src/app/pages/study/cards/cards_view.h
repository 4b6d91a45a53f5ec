#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <memory>

class CardViewTabController;
class CardsViewTabBar;
class DocCardsTab;
class PdfThumbnailsTab;
class QStackedWidget;
class ReviewCardsTab;
class TextSearchView;

// The workspace's card side panel: the bar of its five tab titles over the
// current tab. Every tab stays alive while another is shown, so each keeps
// its lists, scroll positions and query; the translation slot is built
// only once the translation tab is first shown.
class CardsView : public QWidget {
 public:
  explicit CardsView(QWidget* parent);

  CardsViewTabBar* tabBar() const { return _bar; }
  QWidget* currentTabContent() const;
  DocCardsTab* cardsTab() const { return _cardsTab; }
  ReviewCardsTab* reviewTab() const { return _reviewTab; }
  TextSearchView* searchView() const { return _search; }
  PdfThumbnailsTab* navigatorTab() const { return _navigator; }
  bool isTranslationTabActivated() const { return _translationTabActivated; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _changeTab(int index);
  void _handleTabChanged(int index);
  void _activateTranslationTab();

  std::shared_ptr<CardViewTabController> _tabs;
  CardsViewTabBar* _bar;
  QStackedWidget* _stack;
  DocCardsTab* _cardsTab = nullptr;
  ReviewCardsTab* _reviewTab = nullptr;
  TextSearchView* _search = nullptr;
  QWidget* _translationSlot = nullptr;
  PdfThumbnailsTab* _navigator = nullptr;
  bool _translationTabActivated = false;
  tk::Subscription _tabWorker;
};
