#pragma once

#include <QWidget>

#include <memory>

#include "pages/home/study_set_action_coordinator.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;
class StudyController;
class TrashRow;

// Home tab 3: the trashed study sets, most recently trashed first, with the
// note that the trash keeps them for 30 days, and per set "恢复" and
// "彻底删除" through the action coordinator.
class TrashView : public QWidget {
 public:
  static constexpr int compactWidthBelow = 600;

  explicit TrashView(std::shared_ptr<StudyController> controller, StudySetActionCoordinator coordinator = StudySetActionCoordinator(),
                     QWidget* parent = nullptr);

  std::vector<TrashRow*> rows() const;
  QLabel* emptyText() const { return _empty; }
  QLabel* title() const { return _title; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildNotice();
  void _rebuildRows();

  std::shared_ptr<StudyController> _controller;
  StudySetActionCoordinator _coordinator;
  QString _studySetsDirectory;
  QLabel* _title;
  QLabel* _empty;
  QScrollArea* _scroll;
  QWidget* _list;
  QVBoxLayout* _rows;
};
