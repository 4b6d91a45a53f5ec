#pragma once

#include <QWidget>

#include <memory>

#include "pages/home/study_set_action_coordinator.h"
#include "pages/home/study_set_sort_options.h"

class HomeSearchField;
class HomeSquareButton;
class QLabel;
class StudyController;
class StudySetCollectionView;

// The first home tab: the active study sets as cards or rows, with the
// search field, the view-mode switch and the sort menu. It shows what the
// library controller holds and follows its changes; every action on a set
// goes through the action coordinator.
class StudyView : public QWidget {
 public:
  static constexpr int compactWidthBelow = 600;

  explicit StudyView(std::shared_ptr<StudyController> controller, StudySetActionCoordinator coordinator = StudySetActionCoordinator(),
                     QWidget* parent = nullptr);

  StudySetCollectionView* collection() const { return _collection; }
  HomeSearchField* searchField() const { return _search; }
  HomeSquareButton* viewModeButton() const { return _viewMode; }
  HomeSortMenuButton<StudySetSortOption>* sortButton() const { return _sort; }
  QLabel* title() const { return _title; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildHeader();
  QWidget* _buildSearchAndSortBar();
  void _refresh();
  void _showViewMode();
  void _openActionMenu(const StudySet& studySet, QRect anchor, bool centred);

  std::shared_ptr<StudyController> _controller;
  StudySetActionCoordinator _coordinator;
  QLabel* _title = nullptr;
  HomeSearchField* _search = nullptr;
  HomeSquareButton* _viewMode = nullptr;
  HomeSortMenuButton<StudySetSortOption>* _sort = nullptr;
  StudySetCollectionView* _collection = nullptr;
};
